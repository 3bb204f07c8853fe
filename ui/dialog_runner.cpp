#include "ui/dialog_runner.h"

DialogRunner runDialog = popup_dialog;

void paintDialogWhite(DIALOG* dialog) {
    const int white = makecol(255, 255, 255);
    for (DIALOG* entry = dialog; entry->proc != nullptr; ++entry) {
        entry->fg = white;
    }
}
