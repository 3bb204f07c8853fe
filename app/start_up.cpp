#include "app/start_up.h"

#include <allegro.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "app/end_signals.h"
#include "app/game_window.h"
#include "app/main_loop.h"
#include "ui/main_screen.h"

namespace {

using screen_layout::COLOUR_DEPTH;
using screen_layout::SCREEN_HEIGHT;
using screen_layout::SCREEN_WIDTH;

// Allegro's start fails silently when there is no display to open a window
// on, the one cause a player meets; name it.
std::string startFailure() {
    if (allegro_error[0] != '\0') {
        return std::string("cannot start Allegro: ") + allegro_error;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) {
        return "cannot start Allegro: no display (DISPLAY is not set)";
    }
    if (display[0] == '\0') {
        return "cannot start Allegro: no display (DISPLAY is empty)";
    }
    return std::string("cannot start Allegro: cannot open display ") + display;
}

}  // namespace

void keepTheCLocale() { std::setlocale(LC_ALL, "C"); }

std::string startAllegro() {
    coarsenTimerSlack();  // before allegro_init: its threads inherit it
    nameGameWindow();     // before allegro_init, which creates the window
    endGameWithXServer();
    bool started = false;
    {
        const DisplayConnection display;  // until Allegro has its own
        if (!display.answers()) {
            return startFailure();
        }
        const unsigned ignored = holdEndSignals();
        started = allegro_init() == 0;
        takeEndSignals(ignored);
    }
    if (!started) {
        return startFailure();
    }
    titleGameWindow();

    const int keyboard = install_keyboard();
    keepTheCLocale();
    if (keyboard != 0) {
        return std::string("cannot install the keyboard: ") + allegro_error;
    }
    if (install_timer() != 0) {
        return std::string("cannot install the timer: ") + allegro_error;
    }
    install_mouse();  // without a mouse the panel stays idle; Escape still works
    if (install_int(timerCallback, TICK_PERIOD_MS) != 0) {
        return "cannot install the one-second timer";
    }

    set_color_depth(COLOUR_DEPTH);
    if (setGameScreenMode(SCREEN_WIDTH, SCREEN_HEIGHT) != 0) {
        return std::string("cannot set the 1024x768 32-bit graphics mode: ") + allegro_error;
    }
    set_close_button_callback(closeHook);  // fails harmlessly where there is no such button
    return "";
}
