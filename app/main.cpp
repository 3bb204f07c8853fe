// Start-up of the game: Allegro and its drivers, the screen, the map, the back
// buffer, the station and the panel; then the main loop until Escape or close.
#include <allegro.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "app/end_signals.h"
#include "app/globals.h"
#include "app/main_loop.h"
#include "app/start_up.h"
#include "sim/station.h"
#include "sim/station_rates.h"
#include "standard_streams/standard_streams.h"
#include "ui/bitmap_file.h"
#include "ui/dialog_runner.h"
#include "ui/main_screen.h"
#include "ui/module_dialogs.h"
#include "ui/module_panel.h"

namespace {

constexpr const char* MAP_FILE = "mars.bmp";

// A start-up failure: one line on standard error and exit code 1.
int fail(const std::string& reason) {
    std::fprintf(stderr, "marsbase: %s\n", reason.c_str());
    return EXIT_FAILURE;
}

// An allocation that fails while the game starts ends it with one line, as
// every start-up failure does, instead of an exception that nothing catches.
// The line is written as it stands, and the process ends without its exit
// handlers: anything that allocated would call this handler again.
// Play has no such handler: a build that finds no memory leaves its slot empty.
[[noreturn]] void outOfMemoryAtStartUp() {
    constexpr char LINE[] = "marsbase: out of memory while starting\n";
    if (write(STDERR_FILENO, LINE, sizeof LINE - 1) < 0) {
        // Nothing is left to tell it to.
    }
    _exit(EXIT_FAILURE);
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
    ignoreBrokenConsole();
    dieOfEndSignalAtExit();  // runs last of all
    // Runs after Allegro's shut-down; a signal that ended the game still wins
    // over a console that failed.
    checkStandardStreamsAtExit("marsbase", dieOfEndSignal);
    std::set_new_handler(outOfMemoryAtStartUp);
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    if (const std::string failure = startAllegro(); !failure.empty()) {
        return fail(failure);
    }
    std::atexit(releasePanelBeforeAllegro);
    set_color_conversion(COLORCONV_TOTAL);
    installModuleDialogs();
    runDialog = popupDialogUntilEndSignal;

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
