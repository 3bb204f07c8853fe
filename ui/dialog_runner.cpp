/*
 * Prepares dialogs' foreground colour and holds the swappable function that runs them.
 */
#include "ui/dialog_runner.h"

#include "ui/colours.h"

DialogRunner runDialog = popup_dialog;

void paintDialogWhite(DIALOG* dialog) {
    const int white = colours::make(colours::WHITE);
    // The array must end with a null proc.
    for (DIALOG* entry = dialog; entry->proc != nullptr; ++entry) {
        entry->fg = white;
    }
}
