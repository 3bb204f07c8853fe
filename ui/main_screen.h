#ifndef MARSBASE_UI_MAIN_SCREEN_H
#define MARSBASE_UI_MAIN_SCREEN_H

// Redraws the whole screen from the game's state (app/globals.h) into
// backBuffer and shows it.
void drawMainScreen();

#endif
