#ifndef MARSBASE_UI_DIALOG_RUNNER_H
#define MARSBASE_UI_DIALOG_RUNNER_H

#include <allegro.h>

// Runs a dialog modally with the input focus on entry `focus` and returns the
// number of the entry that closed it (-1 for Escape).
using DialogRunner = int (*)(DIALOG* dialog, int focus);

// How every dialog of the game is shown: Allegro's popup_dialog, unless a test
// plays the player's part in its place.
extern DialogRunner runDialog;

// Every dialog is white on black: sets fg of each entry before the terminator
// to white. Done at every opening, since makecol needs the screen's colour depth.
void paintDialogWhite(DIALOG* dialog);

// Allegro keeps dialog texts and item getters in untyped pointers.
inline void* dialogText(const char* text) { return const_cast<char*>(text); }

#endif
