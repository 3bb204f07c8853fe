#ifndef MARSBASE_APP_GLOBALS_H
#define MARSBASE_APP_GLOBALS_H

#include <atomic>
#include <memory>

class ModulePanel;
class Station;
struct BITMAP;

// The game's global state. Start-up (app/main.cpp) creates it, the main loop
// (app/main_loop.cpp) drives it, the main screen and the panel (ui/) read it;
// it lasts until the process ends.

// Simulated hours since start; the main loop raises it by exactly 1 per tick.
extern int hourCount;
// A tick is due: set by the one-second timer, cleared by the main loop at each
// tick (and set by the loop itself when a close request ends the wait).
extern std::atomic<bool> tickFlag;
// The window's close button was pressed, or a signal came that ends the game
// (app/end_signals.h); never cleared.
extern std::atomic<bool> quitFlag;
// The planetary map from "mars.bmp".
extern BITMAP* mapBitmap;
// Off-screen image of the screen's size in which every frame is composed.
extern BITMAP* backBuffer;
// The one simulated base.
extern std::unique_ptr<Station> theStation;
// The module panel at the lower right of the screen.
extern std::unique_ptr<ModulePanel> thePanel;

#endif
