#ifndef MARSBASE_APP_MAIN_LOOP_H
#define MARSBASE_APP_MAIN_LOOP_H

// The timer's period: one simulated hour per real second.
constexpr int TICK_PERIOD_MS = 1000;

// Runs on Allegro's timer thread once a second: raises tickFlag, nothing else.
void timerCallback();
// Runs on Allegro's window thread at a close request: raises quitFlag, nothing else.
void closeHook();

// Lets the operating system time this thread's short waits to within 4 ms
// (the timer slack). The wait's yield then wakes some 250 times a second
// instead of about 20 000, and the idle game takes about 1 % of a core instead
// of 15 %; a click still reaches the panel within a few milliseconds, and an
// hour comes at most 4 ms late, not later each hour. Threads started afterwards
// inherit the slack: called first thing, it covers Allegro's input and timer
// threads too, which poll as well. Where the system refuses, the game runs as
// before, only busier.
void coarsenTimerSlack();

// What the loop does besides waiting for the timer: with the input it polls
// while it waits, and at each tick.
struct LoopWork {
    void (*onRelease)();         // the mouse buttons were all released
    void (*onWheel)(int delta);  // the wheel moved by delta
    void (*onTick)();            // a tick came
};

// Alternates between polling the input and the work of a tick, until Escape
// was the last key read at a tick or the window was closed; an end signal
// (app/end_signals.h) ends it at once, with no tick after it. Needs Allegro's
// keyboard, mouse and timerCallback installed.
void runLoop(const LoopWork& work);

// The game's loop: the panel takes the clicks and the wheel, and each tick runs
// one simulated hour and draws the main screen. Needs the whole start-up done
// (screen, map, back buffer, station, panel).
void runMainLoop();

#endif
