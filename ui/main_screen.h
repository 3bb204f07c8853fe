#ifndef MARSBASE_UI_MAIN_SCREEN_H
#define MARSBASE_UI_MAIN_SCREEN_H

struct BITMAP;

// The planetary map from "mars.bmp", loaded at start-up.
extern BITMAP* mapBitmap;
// Off-screen image of the screen's size in which every frame is composed.
extern BITMAP* backBuffer;

// Redraws the whole screen from the current state into backBuffer and shows it.
void drawMainScreen();

#endif
