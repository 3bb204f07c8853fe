// Start-up of the game: Allegro and its drivers, the screen, the map, the back
// buffer, the station and the panel; then the main loop until Escape or close.
#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "app/game_window.h"
#include "app/globals.h"
#include "app/main_loop.h"
#include "sim/station.h"
#include "sim/station_rates.h"
#include "standard_streams/standard_streams.h"
#include "ui/bitmap_file.h"
#include "ui/main_screen.h"
#include "ui/module_dialogs.h"
#include "ui/module_panel.h"

namespace {

using screen_layout::COLOUR_DEPTH;
using screen_layout::SCREEN_HEIGHT;
using screen_layout::SCREEN_WIDTH;
constexpr const char* MAP_FILE = "mars.bmp";

// A start-up failure: one line on standard error and exit code 1.
int fail(const std::string& reason) {
    std::fprintf(stderr, "marsbase: %s\n", reason.c_str());
    return EXIT_FAILURE;
}

// Allegro's start fails silently when there is no display to open a window
// on, the one cause a player meets; name it.
std::string startFailure() {
    if (allegro_error[0] != '\0') {
        return std::string("cannot start Allegro: ") + allegro_error;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        return "cannot start Allegro: no display (DISPLAY is not set)";
    }
    return std::string("cannot start Allegro: cannot open display ") + display;
}

// An allocation that fails while the game starts ends it with one line, as
// every start-up failure does, instead of an exception that nothing catches.
// Play has no such handler: a build that finds no memory leaves its slot empty.
[[noreturn]] void outOfMemoryAtStartUp() {
    fail("out of memory while starting");
    std::exit(EXIT_FAILURE);
}

// Allegro shuts itself down in an atexit handler registered by allegro_init;
// the panel's bitmaps must go before that, not in the static destruction that
// follows it. Registered after allegro_init, so it runs first.
void releasePanelBeforeAllegro() { thePanel.reset(); }

}  // namespace

int main() {
    // First: the X connection must not take a closed standard descriptor, and
    // the console messages that fail to get through are reported at exit.
    if (!openStandardDescriptors()) {
        return EXIT_FAILURE;
    }
    checkStandardStreamsAtExit("marsbase");  // runs after Allegro's shut-down
    std::set_new_handler(outOfMemoryAtStartUp);
    coarsenTimerSlack();  // before allegro_init: its threads inherit it
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    nameGameWindow();  // before allegro_init, which creates the window
    if (allegro_init() != 0) {
        return fail(startFailure());
    }
    titleGameWindow();
    std::atexit(releasePanelBeforeAllegro);

    if (install_keyboard() != 0) {
        return fail(std::string("cannot install the keyboard: ") + allegro_error);
    }
    if (install_timer() != 0) {
        return fail(std::string("cannot install the timer: ") + allegro_error);
    }
    install_mouse();  // without a mouse the panel stays idle; Escape still works
    if (install_int(timerCallback, TICK_PERIOD_MS) != 0) {
        return fail("cannot install the one-second timer");
    }

    set_color_depth(COLOUR_DEPTH);
    if (setGameScreenMode(SCREEN_WIDTH, SCREEN_HEIGHT) != 0) {
        return fail(std::string("cannot set the 1024x768 32-bit graphics mode: ") + allegro_error);
    }
    set_close_button_callback(closeHook);  // fails harmlessly where there is no such button
    set_color_conversion(COLORCONV_TOTAL);
    installModuleDialogs();

    std::string error;
    mapBitmap = loadBitmapFile(MAP_FILE, error);
    if (mapBitmap == nullptr) {
        return fail(error);
    }
    backBuffer = create_bitmap(SCREEN_W, SCREEN_H);
    if (backBuffer == nullptr) {
        return fail("cannot create the back buffer of " + std::to_string(SCREEN_W) + "x" +
                    std::to_string(SCREEN_H) + " pixels");
    }
    show_mouse(screen);

    theStation = std::make_unique<Station>(station_rates::STATION_LATITUDE,
                                           station_rates::STATION_LONGITUDE);
    thePanel = std::make_unique<ModulePanel>(panel_layout::PANEL_X, panel_layout::PANEL_Y,
                                             panel_layout::PANEL_WIDTH, panel_layout::PANEL_HEIGHT);
    if (const char* failure = thePanel->failure()) {
        return fail(failure);
    }

    drawMainScreen();  // hour 0 is on the screen before the first tick
    std::set_new_handler(nullptr);
    runMainLoop();
    return 0;
}
END_OF_MAIN()
