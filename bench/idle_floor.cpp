// The floor of the waiting game's cost (bench/idle_usage.py): Allegro started
// with the game's drivers, window and screen mode (app/game_window.h), waiting
// in the game's own loop (app/main_loop.h) with nothing to do at a tick: no
// station, nothing drawn.
// What the game costs beyond this is its own work. Escape or the window's
// close button end it, as they end the game.
#include <allegro.h>

#include <cstdio>

#include "app/game_window.h"
#include "app/main_loop.h"
#include "ui/main_screen.h"

namespace {

// The game's screen mode (app/main.cpp starts with it).
using screen_layout::COLOUR_DEPTH;
using screen_layout::SCREEN_HEIGHT;
using screen_layout::SCREEN_WIDTH;

int fail(const char* what) {
    std::fprintf(stderr, "idle_floor: %s: %s\n", what, allegro_error);
    return 1;
}

void nothing() {}
void noWheel(int /*delta*/) {}

}  // namespace

int main() {
    coarsenTimerSlack();
    nameGameWindow();
    if (allegro_init() != 0) {
        return fail("cannot start Allegro");
    }
    titleGameWindow();
    if (install_keyboard() != 0 || install_timer() != 0) {
        return fail("cannot install the keyboard and the timer");
    }
    install_mouse();
    if (install_int(timerCallback, TICK_PERIOD_MS) != 0) {
        return fail("cannot install the one-second timer");
    }
    set_color_depth(COLOUR_DEPTH);
    if (setGameScreenMode(SCREEN_WIDTH, SCREEN_HEIGHT) != 0) {
        return fail("cannot set the game's graphics mode");
    }
    set_close_button_callback(closeHook);
    show_mouse(screen);
    runLoop({nothing, noWheel, nothing});
    return 0;
}
END_OF_MAIN()
