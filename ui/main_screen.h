#ifndef MARSBASE_UI_MAIN_SCREEN_H
#define MARSBASE_UI_MAIN_SCREEN_H

// The screen the main screen is laid out for: the game's one screen mode.
namespace screen_layout {
constexpr int SCREEN_WIDTH = 1024;  // pixels
constexpr int SCREEN_HEIGHT = 768;  // pixels
constexpr int COLOUR_DEPTH = 32;    // bits per pixel
}  // namespace screen_layout

// Redraws the whole screen from the game's state (app/globals.h) into
// backBuffer and shows it.
void drawMainScreen();

#endif
