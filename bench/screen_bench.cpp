// What one frame costs: the whole main screen, and the module panel of a base
// of 10 000 modules, drawn into memory bitmaps without a display.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/globals.h"
#include "bench/base_growth.h"
#include "bench/fastest.h"
#include "modules/module_tree.h"
#include "sim/station.h"
#include "sim/station_rates.h"
#include "ui/bitmap_file.h"
#include "ui/main_screen.h"
#include "ui/module_panel.h"

namespace {

using screen_layout::COLOUR_DEPTH;
using screen_layout::SCREEN_HEIGHT;
using screen_layout::SCREEN_WIDTH;
// The game's own base.
constexpr double LATITUDE = station_rates::STATION_LATITUDE;
constexpr double LONGITUDE = station_rates::STATION_LONGITUDE;
constexpr int PANEL_BASE_MODULES = 10000;
constexpr int SHOWN_HOUR = 35;  // any hour: the clock reads "Day 2, 11:00"

const char* const IMAGE_FILES[] = {"mars.bmp", "lbox1.bmp", "lbox2.bmp"};

bool imagesIn(const std::string& folder) {
    for (const char* file : IMAGE_FILES) {
        if (access((folder + "/" + file).c_str(), R_OK) != 0) {
            return false;
        }
    }
    return true;
}

// The game reads its images from the working directory: move to the folder
// that holds them.
bool enterImageFolder() {
    const char* folder = std::getenv("MARSBASE_IMAGES");
    if (folder == nullptr) {
        folder = MARSBASE_DEFAULT_IMAGES;
    }
    if (!imagesIn(folder) || chdir(folder) != 0) {
        std::fprintf(stderr, "screen_bench: no mars.bmp, lbox1.bmp and lbox2.bmp in %s\n", folder);
        return false;
    }
    return true;
}

// Sets up what start-up would: the map, the back buffer, a memory bitmap in the
// place of the screen, the station and the panel.
bool setUpScreen() {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "screen_bench: cannot start Allegro: %s\n", allegro_error);
        return false;
    }
    set_color_depth(COLOUR_DEPTH);
    set_color_conversion(COLORCONV_TOTAL);
    screen = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    backBuffer = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    std::string error;
    mapBitmap = loadBitmapFile("mars.bmp", error);
    if (screen == nullptr || backBuffer == nullptr || mapBitmap == nullptr) {
        std::fprintf(stderr, "screen_bench: %s\n",
                     mapBitmap == nullptr ? error.c_str() : "cannot create the bitmaps");
        return false;
    }
    theStation = std::make_unique<Station>(LATITUDE, LONGITUDE);
    thePanel = std::make_unique<ModulePanel>(panel_layout::PANEL_X, panel_layout::PANEL_Y,
                                             panel_layout::PANEL_WIDTH, panel_layout::PANEL_HEIGHT);
    if (const char* failure = thePanel->failure()) {
        std::fprintf(stderr, "screen_bench: %s\n", failure);
        return false;
    }
    hourCount = SHOWN_HOUR;
    return true;
}

// One frame of the main screen as the game draws it once an hour: the initial
// base, its panel, the whole back buffer copied to the screen.
void BM_DrawMainScreen(benchmark::State& state) {
    theStation = std::make_unique<Station>(LATITUDE, LONGITUDE);
    for (auto _ : state) {
        drawMainScreen();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawMainScreen)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

void BM_DrawPanelOfLargeBase(benchmark::State& state) {
    theStation = std::make_unique<Station>(LATITUDE, LONGITUDE);
    growBase(*theStation, PANEL_BASE_MODULES);
    if (countModules(*theStation->rootModule) != PANEL_BASE_MODULES) {
        state.SkipWithError("the base did not grow to the asked size");
        return;
    }
    for (auto _ : state) {
        thePanel->draw(backBuffer);
        benchmark::ClobberMemory();
    }
    state.counters["modules"] = PANEL_BASE_MODULES;
}
BENCHMARK(BM_DrawPanelOfLargeBase)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!enterImageFolder() || !setUpScreen()) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The panel's bitmaps must go while Allegro still runs: its shut-down,
    // registered with atexit, comes before the globals' destructors.
    thePanel.reset();
    destroy_bitmap(mapBitmap);
    destroy_bitmap(backBuffer);
    destroy_bitmap(screen);
    mapBitmap = backBuffer = screen = nullptr;
    return 0;
}
