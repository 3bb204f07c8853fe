#include "ui/main_screen.h"

#include <allegro.h>

BITMAP* mapBitmap = nullptr;
BITMAP* backBuffer = nullptr;

void drawMainScreen() {}
