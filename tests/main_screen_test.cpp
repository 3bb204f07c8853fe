// The main screen drawn without a display: the back buffer and, in place of
// the screen, a memory bitmap. Texts are compared with the same string drawn
// in the same font into a scratch bitmap.
#include "ui/main_screen.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/globals.h"
#include "sim/resource_store.h"
#include "sim/station.h"
#include "tests/support/headless_allegro.h"
#include "tests/support/starting_station.h"
#include "tests/support/ui_test_support.h"
#include "ui/module_panel.h"

namespace {

using screen_layout::SCREEN_HEIGHT;
using screen_layout::SCREEN_WIDTH;

// makecol packs a colour for the colour depth in use, so the colours are functions called once
// Allegro is running, not constants fixed before it starts.
int white() { return makecol(255, 255, 255); }
int grey() { return makecol(128, 128, 128); }
int mapColour() { return makecol(150, 60, 30); }
// Differs from black (0), so a pixel that the draw cleared can be told from one it never touched.
int stale() { return makecol(1, 2, 3); }  // what the bitmaps held before the draw

// drawMainScreen takes no arguments, so the fixture sets the globals it works with (backBuffer,
// mapBitmap, theStation, hourCount) before each test and clears them afterwards. Tests change
// these globals first, then draw once, then read pixels back from screen.
class MainScreen : public testing::Test {
  protected:
    // Runs once for each suite that uses or inherits this fixture, before its first memoryScreen
    // is built. It therefore has to succeed again when Allegro is already running.
    static void SetUpTestSuite() { ASSERT_TRUE(test_support::startHeadlessAllegro()); }

    void SetUp() override {
        ASSERT_NE(memoryScreen.bitmap(), nullptr);
        backBuffer = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        ASSERT_NE(backBuffer, nullptr);
        clear_to_color(backBuffer, stale());
        useMap(1024, 512);
        theStation = test_support::newStartingStation();
        hourCount = 0;
    }

    // GoogleTest calls this even after a failed assertion in SetUp, when a bitmap may still be
    // null; destroy_bitmap accepts that. The pointers are nulled because useMap destroys whatever
    // non-null map it finds, and would otherwise free this one twice in the next test.
    void TearDown() override {
        theStation.reset();
        destroy_bitmap(mapBitmap);
        destroy_bitmap(backBuffer);
        mapBitmap = nullptr;
        backBuffer = nullptr;
        hourCount = 0;
    }

    // Replaces the map SetUp made, so a test must call it before drawing. One flat colour makes
    // any map pixel recognisable wherever it lands.
    void useMap(int w, int h) {
        if (mapBitmap != nullptr) {
            destroy_bitmap(mapBitmap);
        }
        mapBitmap = create_bitmap(w, h);
        ASSERT_NE(mapBitmap, nullptr);
        clear_to_color(mapBitmap, mapColour());
    }

    // Whether the screen shows `text` in white at (x, y): white exactly where
    // the font draws it into a black scratch bitmap, and never white around it.
    static testing::AssertionResult showsText(int x, int y, const std::string& text) {
        // The scratch bitmap is exactly as large as the text, so the comparison covers the text's
        // own box and nothing beyond it.
        const int w = text_length(font, text.c_str());
        const int h = text_height(font);
        const test_support::Bitmap scratch = test_support::makeBitmap(w, h);
        clear_to_color(scratch.get(), 0);
        textprintf_ex(scratch.get(), font, 0, 0, white(), -1, "%s", text.c_str());
        testing::AssertionResult result = testing::AssertionSuccess();
        // A failed result ends both loops, so the message names the first differing pixel.
        for (int dy = 0; dy < h && result; ++dy) {
            for (int dx = 0; dx < w && result; ++dx) {
                // Only white or not white is compared. The same check thus works over black, over
                // the map and beside grey lines.
                const bool expected = getpixel(scratch.get(), dx, dy) == white();
                const bool shown = getpixel(screen, x + dx, y + dy) == white();
                if (expected != shown) {
                    result = testing::AssertionFailure()
                             << "\"" << text << "\" at (" << x << ", " << y << ") differs at ("
                             << x + dx << ", " << y + dy << ")";
                }
            }
        }
        return result;
    }

    test_support::MemoryScreen memoryScreen{SCREEN_WIDTH, SCREEN_HEIGHT, stale()};
};

TEST_F(MainScreen, ShowsTheStartingBaseOnTheScreen) {
    drawMainScreen();

    EXPECT_TRUE(showsText(10, 550, "Station 1: Dunra Station"));
    EXPECT_TRUE(showsText(10, 560, "Lat: 19.33; Lon: -33.25"));
    EXPECT_TRUE(showsText(10, 580, "Crew: 10"));
    EXPECT_TRUE(showsText(350, 550, "Day 1, 00:00"));
    EXPECT_TRUE(showsText(170, 590, "kg"));
    EXPECT_TRUE(showsText(260, 590, "Flow"));
    EXPECT_TRUE(showsText(520, 590, "kg"));
    EXPECT_TRUE(showsText(610, 590, "Flow"));
    // The 24 rows of the table (15 on the left, 9 on the right) at 100.00 kg each.
    EXPECT_TRUE(showsText(350, 730, "Total: 2400.00 kg"));
    EXPECT_TRUE(showsText(350, 740, "Space: 10000.00 kg"));
}

// One of the table's two side-by-side column groups. lineLeft and lineRight are the first and last
// grey pixels of a row's line, both inclusive.
struct TableGroupCase {
    int firstResource;
    int rows;
    int lineLeft, lineRight;
    int nameX, stockX, flowX;
};

TEST_F(MainScreen, DrawsEveryResourceRowWithItsNameStockFlowAndGreyLine) {
    drawMainScreen();
    const TableGroupCase groups[] = {
        {0, 15, 10, 320, 10, 170, 260},
        {15, 9, 350, 670, 350, 520, 610},
    };
    for (const TableGroupCase& g : groups) {
        for (int i = 0; i < g.rows; ++i) {
            // Rows are 10 pixels apart from y = 600, so row 14, the last on the left, is at 740.
            // Each row's line lies 8 pixels below the top of its text.
            const int y = 600 + 10 * i;
            SCOPED_TRACE(RESOURCES[g.firstResource + i].displayName);
            EXPECT_TRUE(showsText(g.nameX, y, RESOURCES[g.firstResource + i].displayName));
            EXPECT_TRUE(showsText(g.stockX, y, "100.00"));
            EXPECT_TRUE(showsText(g.flowX, y, "0.00"));
            EXPECT_EQ(getpixel(screen, g.lineLeft, y + 8), grey());
            EXPECT_EQ(getpixel(screen, g.lineRight, y + 8), grey());
            EXPECT_EQ(getpixel(screen, (g.lineLeft + g.lineRight) / 2, y + 8), grey());
            // One pixel past either end is cleared background: the 512-pixel-high map ends above
            // the table.
            EXPECT_EQ(getpixel(screen, g.lineLeft - 1, y + 8), 0);
            EXPECT_EQ(getpixel(screen, g.lineRight + 1, y + 8), 0);
            // The rows above and below are not grey, so the line is one pixel thick.
            EXPECT_NE(getpixel(screen, g.lineLeft, y + 7), grey());
            EXPECT_NE(getpixel(screen, g.lineLeft, y + 9), grey());
        }
    }
    // The right group ends after nine rows: no line where a tenth would be.
    EXPECT_EQ(getpixel(screen, 500, 698), 0);
}

TEST_F(MainScreen, FormatsChangedStocksNegativeFlowsAndTheCrewThatIsLeft) {
    ResourceStore& store = theStation->store;
    ASSERT_TRUE(store.consume(WATER, 12.5));
    EXPECT_EQ(store.produce(FOOD, 0.25), 0.0);
    // Has to follow both stock changes and precede the draw: the flows expected below are the
    // -12.5 and +0.25 made so far.
    store.rollDailyFlows();
    // Three decimals, so that the shown 12345.68 proves rounding to two. The total stays
    // independent of it: 2400 - 12.5 + 0.25 = 2387.75.
    store.capacity = 12345.678;
    theStation->crew.pop_back();

    drawMainScreen();

    EXPECT_TRUE(showsText(520, 630, "87.50"));   // water, row 3 of the right group
    EXPECT_TRUE(showsText(610, 630, "-12.50"));  // its flow keeps its minus sign
    EXPECT_TRUE(showsText(520, 670, "100.25"));  // food, row 7
    EXPECT_TRUE(showsText(610, 670, "0.25"));
    EXPECT_TRUE(showsText(350, 730, "Total: 2387.75 kg"));
    EXPECT_TRUE(showsText(350, 740, "Space: 12345.68 kg"));
    EXPECT_TRUE(showsText(10, 580, "Crew: 9"));
}

struct ClockCase {
    int hourCount;
    const char* shown;
};

class MainScreenClock : public MainScreen, public testing::WithParamInterface<ClockCase> {};

TEST_P(MainScreenClock, ShowsTheDayFromOneAndTheHourWithTwoDigits) {
    // Days count from one and hours from zero: 35 / 24 = 1 gives Day 2, and 35 % 24 = 11 gives
    // 11:00.
    hourCount = GetParam().hourCount;
    drawMainScreen();
    EXPECT_TRUE(showsText(350, 550, GetParam().shown));
}

// 23 and 24 lie on either side of midnight; 240 is ten full days and needs a two-digit day.
INSTANTIATE_TEST_SUITE_P(HourCounts, MainScreenClock,
                         testing::Values(ClockCase{0, "Day 1, 00:00"},
                                         ClockCase{23, "Day 1, 23:00"},
                                         ClockCase{24, "Day 2, 00:00"},
                                         ClockCase{35, "Day 2, 11:00"},
                                         ClockCase{240, "Day 11, 00:00"}));

// A map size and a station position in degrees, with the screen pixel expected at the dot's
// centre. The name becomes the test's suffix, so it must be unique and alphanumeric.
struct MarkerCase {
    const char* name;
    int mapWidth, mapHeight;
    double latitude, longitude;
    int x, y;
};

class MainScreenMarker : public MainScreen, public testing::WithParamInterface<MarkerCase> {};

// The centre is the map's integer half while the offsets scale with the exact
// half, and the sums are truncated toward zero.
TEST_P(MainScreenMarker, PutsTheDotOnTheSinusoidalPositionOfTheStation) {
    const MarkerCase& c = GetParam();
    useMap(c.mapWidth, c.mapHeight);
    theStation = std::make_unique<Station>(c.latitude, c.longitude);
    drawMainScreen();

    EXPECT_EQ(getpixel(screen, c.x, c.y), white());
    // A filled circle of radius 5: its extremes on the axes are white, the
    // pixels just beyond them are the map's.
    const int offsets[][2] = {{5, 0}, {-5, 0}, {0, 5}, {0, -5}};
    for (const auto& d : offsets) {
        const int x = c.x + d[0];
        const int y = c.y + d[1];
        // Integer division comes first: 5 / 5 * 6 = 6 and -5 / 5 * 6 = -6, one pixel outside the
        // circle, while 0 stays 0.
        const int beyondX = c.x + d[0] / 5 * 6;
        const int beyondY = c.y + d[1] / 5 * 6;
        // At the north pole the upper extreme is at y = -5, off the screen. At the south pole the
        // lower one, y = 405, is below the map but still on the screen, so it must be white.
        if (y >= 0) {
            EXPECT_EQ(getpixel(screen, x, y), white()) << "(" << x << ", " << y << ")";
        }
        if (beyondY >= 0 && beyondY < c.mapHeight) {  // the map's colour is only on the map
            EXPECT_EQ(getpixel(screen, beyondX, beyondY), mapColour())
                << "(" << beyondX << ", " << beyondY << ")";
        }
    }
}

// Base800x400: x = 400 - 33.25 / 180 * 400 * cos(19.33°) = 330.28, shown at 330, and y = 200 -
// 19.33 / 90 * 200 = 157.04, shown at 157. The odd sizes pin the truncation: Base801x401 has y =
// 200 - 43.06 = 156.94, which gives 156 where rounding would give 157, and NorthPole801x401 has y
// = 200 - 200.5 = -0.5, which gives 0 where rounding down would give -1.
INSTANTIATE_TEST_SUITE_P(
    MapSizes, MainScreenMarker,
    testing::Values(MarkerCase{"Base800x400", 800, 400, 19.33, -33.25, 330, 157},
                    MarkerCase{"Base801x401", 801, 401, 19.33, -33.25, 330, 156},
                    MarkerCase{"Base1024x512", 1024, 512, 19.33, -33.25, 422, 201},
                    MarkerCase{"Origin800x400", 800, 400, 0, 0, 400, 200},
                    MarkerCase{"Origin801x401", 801, 401, 0, 0, 400, 200},
                    MarkerCase{"NorthPole800x400", 800, 400, 90, 0, 400, 0},
                    MarkerCase{"NorthPole801x401", 801, 401, 90, 0, 400, 0},
                    MarkerCase{"SouthPole801x401", 801, 401, -90, 0, 400, 400},
                    MarkerCase{"SouthWest800x400", 800, 400, -45, -90, 258, 300}),
    [](const testing::TestParamInfo<MarkerCase>& param) { return std::string(param.param.name); });

TEST_F(MainScreen, ClearsTheFrameAndCopiesTheMapAtItsOwnSize) {
    // Smaller than the map from SetUp, leaving room to its right and below. The station's dot
    // falls near (123, 78), clear of every pixel read here.
    useMap(300, 200);
    drawMainScreen();
    EXPECT_EQ(getpixel(screen, 0, 0), mapColour());
    EXPECT_EQ(getpixel(screen, 299, 199), mapColour());
    EXPECT_EQ(getpixel(screen, 300, 100), 0);  // right of the map: cleared, not stale
    EXPECT_EQ(getpixel(screen, 100, 200), 0);  // below it
    EXPECT_EQ(getpixel(screen, 1023, 767), 0);
}

TEST_F(MainScreen, DrawsTextOnATransparentBackground) {
    useMap(SCREEN_WIDTH, SCREEN_HEIGHT);  // a map under every text
    drawMainScreen();
    EXPECT_TRUE(showsText(350, 550, "Day 1, 00:00"));
    // Between the glyphs of "Day" the map still shows.
    int mapPixels = 0;
    for (int dx = 0; dx < text_length(font, "Day"); ++dx) {
        for (int dy = 0; dy < text_height(font); ++dy) {
            // The comparison adds one for each map-coloured pixel; an opaque text background would
            // leave the count at zero.
            mapPixels += getpixel(screen, 350 + dx, 550 + dy) == mapColour();
        }
    }
    EXPECT_GT(mapPixels, 0);
    // The pixel just left of the text is also map, so no box is painted around it.
    EXPECT_EQ(getpixel(screen, 349, 550), mapColour());
}

TEST_F(MainScreen, ShowsTheWholeComposedFrameOnTheScreen) {
    drawMainScreen();
    // Differences are counted and checked once, so a wrong frame gives one failure and not one per
    // pixel.
    int differing = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            differing += getpixel(screen, x, y) != getpixel(backBuffer, x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(MainScreen, ComposesThePanelIntoTheFrameAtItsPlace) {
    using namespace panel_layout;
    test_support::Bitmap strip;
    test_support::Bitmap buttons;
    {
        // The panel loads its images from the working folder.
        test_support::WorkingFolder inAssets(MARSBASE_ASSETS_DIR);
        thePanel = std::make_unique<ModulePanel>(PANEL_X, PANEL_Y, PANEL_WIDTH, PANEL_HEIGHT);
        strip.reset(load_bitmap("lbox1.bmp", nullptr));
        buttons.reset(load_bitmap("lbox2.bmp", nullptr));
    }
    ASSERT_EQ(thePanel->failure(), nullptr);
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(buttons, nullptr);

    drawMainScreen();

    // Its images at its top right and bottom left corners, on the screen.
    int differing = 0;
    for (int y = 0; y < strip->h; ++y) {
        for (int x = 0; x < strip->w; ++x) {
            // The strip is aligned to the panel's right edge, so its column 0 lands at PANEL_X +
            // PANEL_WIDTH - strip->w.
            differing += getpixel(screen, PANEL_X + PANEL_WIDTH - strip->w + x, PANEL_Y + y) !=
                         getpixel(strip.get(), x, y);
        }
    }
    for (int y = 0; y < buttons->h; ++y) {
        for (int x = 0; x < buttons->w; ++x) {
            // The buttons are aligned to the bottom edge, so their row 0 lands at PANEL_Y +
            // PANEL_HEIGHT - buttons->h.
            differing += getpixel(screen, PANEL_X + x, PANEL_Y + PANEL_HEIGHT - buttons->h + y) !=
                         getpixel(buttons.get(), x, y);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(showsText(610, 600, "0.00"));  // the table beside it is untouched
    // TearDown does not touch thePanel; left in place, it would be there for the draws of later
    // tests, which expect none.
    thePanel.reset();
}

}  // namespace
