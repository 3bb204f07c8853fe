#ifndef MARSBASE_APP_MAIN_LOOP_H
#define MARSBASE_APP_MAIN_LOOP_H

#include <atomic>

// A tick is due: set by the one-second timer, cleared by the main loop at each
// tick (and set by the loop itself when a close request ends the wait).
extern std::atomic<bool> tickFlag;
// The window's close button was pressed; never cleared.
extern std::atomic<bool> quitFlag;

// Runs on Allegro's timer thread once a second: raises tickFlag, nothing else.
void timerCallback();
// Runs on Allegro's window thread at a close request: raises quitFlag, nothing else.
void closeHook();

// Alternates between polling the input for the panel and running one simulated
// hour per tick, until Escape was the last key read at a tick or the window was
// closed. Needs the whole start-up done (screen, map, back buffer, station, panel).
void runMainLoop();

#endif
