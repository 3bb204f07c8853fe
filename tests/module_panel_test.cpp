// The module panel on memory bitmaps: Allegro runs without a display, the
// global `screen` points at a memory bitmap while a test runs, and the two
// corner images are small BMPs written into a temporary working folder.
#include "ui/module_panel.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module.h"
#include "modules/module_tree.h"
#include "sim/station.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/headless_allegro.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/ui_test_support.h"
#include "ui/build_dialog.h"
#include "ui/module_dialogs.h"

namespace {

using panel_layout::PANEL_X;
using panel_layout::PANEL_Y;
using test_support::DialogRecorder;
using test_support::MemoryScreen;
using test_support::TempFolder;
using test_support::WorkingFolder;
using test_support::writeBmp;

constexpr int PANEL_W = panel_layout::PANEL_WIDTH;
constexpr int PANEL_H = panel_layout::PANEL_HEIGHT;
constexpr int LBOX1_W = 20, LBOX1_H = 10;  // top right corner image
constexpr int LBOX2_W = 15, LBOX2_H = 12;  // bottom left corner image

int white() { return makecol(255, 255, 255); }
int darkBlue() { return makecol(0, 0, 128); }
int lbox1Colour() { return makecol(200, 0, 0); }
int lbox2Colour() { return makecol(0, 200, 0); }
int untouched() { return makecol(1, 2, 3); }  // what the screen holds before a draw

class ModulePanelTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test_support::startHeadlessAllegro());
        installModuleDialogs();
        imageFolder = std::make_unique<TempFolder>("module_panel_test");
        emptyFolder = std::make_unique<TempFolder>("module_panel_test");
        writeBmp(imageFolder->file("lbox1.bmp"), LBOX1_W, LBOX1_H, lbox1Colour());
        writeBmp(imageFolder->file("lbox2.bmp"), LBOX2_W, LBOX2_H, lbox2Colour());
    }

    static void TearDownTestSuite() {
        imageFolder.reset();
        emptyFolder.reset();
    }

    void SetUp() override {
        theStation = std::make_unique<Station>(0.0, 0.0);
        panel = std::make_unique<ModulePanel>(PANEL_X, PANEL_Y, PANEL_W, PANEL_H);
        ASSERT_EQ(panel->failure(), nullptr) << panel->failure();
    }

    void TearDown() override {
        panel.reset();
        theStation.reset();
    }

    Module& root() { return *theStation->rootModule; }

    // Releases the mouse at (dx, dy) of the panel; returns what was printed.
    std::string clickAt(int dx, int dy) {
        mouse_x = PANEL_X + dx;
        mouse_y = PANEL_Y + dy;
        return test_support::consoleOutput(panel->console, [this] { panel->onClick(); });
    }

    std::string wheelAt(int dx, int dy, int delta) {
        mouse_x = PANEL_X + dx;
        mouse_y = PANEL_Y + dy;
        return test_support::consoleOutput(panel->console,
                                           [this, delta] { panel->onWheel(delta); });
    }

    // True once the panel has been copied onto the screen.
    bool panelOnScreen() const {
        return getpixel(fakeScreen, PANEL_X + PANEL_W / 2, PANEL_Y + PANEL_H / 2) != untouched();
    }

    void select(int row) {
        panel->selectedRow = row;
        panel->draw(fakeScreen);
    }

    // The panel reads its images from the working folder.
    static std::unique_ptr<TempFolder> imageFolder, emptyFolder;
    WorkingFolder inImageFolder{imageFolder->path()};
    MemoryScreen memoryScreen{1024, 768, untouched()};
    BITMAP* const fakeScreen = memoryScreen.bitmap();
    DialogRecorder player;  // closes every dialog with Escape, unless told otherwise
    std::unique_ptr<ModulePanel> panel;
};

std::unique_ptr<TempFolder> ModulePanelTest::imageFolder, ModulePanelTest::emptyFolder;

// ---------------------------------------------------------------------------
// Where a click lands

enum class Effect { IGNORED, SCROLL_UP, SCROLL_DOWN, ROW, DIALOG, BUILD, DISMANTLE, NO_BUTTON };

struct ClickCase {
    int dx, dy;
    Effect effect;
};

std::ostream& operator<<(std::ostream& out, const ClickCase& c) {
    return out << "(dx " << c.dx << ", dy " << c.dy << ")";
}

class PanelClickGeometryTest : public ModulePanelTest,
                               public testing::WithParamInterface<ClickCase> {};

TEST_P(PanelClickGeometryTest, AClickActsByWhereItLands) {
    const ClickCase c = GetParam();
    constexpr int SCROLL = 3;
    constexpr int LANDING_PAD_ROW = 1;  // a leaf, so the dismantle button acts on it
    panel->scrollRow = SCROLL;
    select(LANDING_PAD_ROW);
    ASSERT_EQ(panel->selectedModule, root().child(0));
    clear_to_color(fakeScreen, untouched());

    const std::string printed = clickAt(c.dx, c.dy);

    const int expectedScroll = c.effect == Effect::SCROLL_UP     ? SCROLL - 1
                               : c.effect == Effect::SCROLL_DOWN ? SCROLL + 1
                                                                 : SCROLL;
    EXPECT_EQ(panel->scrollRow, expectedScroll);
    const int expectedRow = c.effect == Effect::ROW ? SCROLL + c.dy / 10 : LANDING_PAD_ROW;
    EXPECT_EQ(panel->selectedRow, expectedRow);

    std::string expectedText;
    if (c.effect == Effect::SCROLL_UP || c.effect == Effect::SCROLL_DOWN) {
        expectedText = "Mclick scroll!";
    } else if (c.effect == Effect::ROW) {
        expectedText = "Mclick hit! " + std::to_string(expectedRow) + "\n";
    }
    EXPECT_EQ(printed, expectedText);

    std::vector<DIALOG*> expectedDialogs;
    if (c.effect == Effect::DIALOG) expectedDialogs = {detailsDialog};
    if (c.effect == Effect::BUILD) expectedDialogs = {buildDialog};
    EXPECT_EQ(player.dialogsShown(), expectedDialogs);

    EXPECT_EQ(root().child(0) == nullptr, c.effect == Effect::DISMANTLE);
    EXPECT_EQ(panelOnScreen(), c.effect != Effect::IGNORED);
}

INSTANTIATE_TEST_SUITE_P(
    EveryBoundary, PanelClickGeometryTest,
    testing::Values(
        // the active area leaves out the left column and the top line
        ClickCase{0, 50, Effect::IGNORED}, ClickCase{50, 0, Effect::IGNORED},
        ClickCase{0, 0, Effect::IGNORED}, ClickCase{-1, 50, Effect::IGNORED},
        ClickCase{PANEL_W, 50, Effect::IGNORED}, ClickCase{50, PANEL_H, Effect::IGNORED},
        ClickCase{50, -1, Effect::IGNORED},
        // rows are 10 lines high
        ClickCase{1, 1, Effect::ROW}, ClickCase{100, 9, Effect::ROW},
        ClickCase{100, 10, Effect::ROW}, ClickCase{288, 132, Effect::ROW},
        // the scroll strip: dx 289..313 over the whole height, up to dy 78
        ClickCase{288, 78, Effect::ROW}, ClickCase{289, 78, Effect::SCROLL_UP},
        ClickCase{289, 79, Effect::SCROLL_DOWN}, ClickCase{313, 1, Effect::SCROLL_UP},
        ClickCase{313, 157, Effect::SCROLL_DOWN}, ClickCase{289, 133, Effect::SCROLL_DOWN},
        // the button strip: dy 133..157, buttons 25 wide from the left
        ClickCase{24, 133, Effect::DIALOG}, ClickCase{1, 157, Effect::DIALOG},
        ClickCase{25, 140, Effect::BUILD}, ClickCase{49, 140, Effect::BUILD},
        ClickCase{50, 140, Effect::DISMANTLE}, ClickCase{74, 157, Effect::DISMANTLE},
        ClickCase{75, 140, Effect::NO_BUTTON}, ClickCase{288, 157, Effect::NO_BUTTON}));

// ---------------------------------------------------------------------------
// What the panel draws

struct Row {
    const char* text;
    int depth;
};

// The initial layout in pre-order, as the panel lists it.
const std::vector<Row> INITIAL_ROWS = {
    {"ops center", 0},
    {"landing pad(X)", 1},
    {"habitat", 1},
    {"hydroponic farm (0% grown)", 2},
    {"waste recycler", 2},
    {"air processor", 1},
    {"chemical plant (idle)", 2},
    {"chemical plant (idle)", 2},
    {"storage", 1},
};

// The pixels of the canvas's band for one text row (8 lines from `top`),
// columns `from`..`to`.
std::vector<int> band(BITMAP* bitmap, int left, int top, int from, int to) {
    std::vector<int> pixels;
    for (int line = top; line < top + 8; ++line) {
        for (int column = from; column < to; ++column) {
            pixels.push_back(getpixel(bitmap, left + column, line));
        }
    }
    return pixels;
}

// Compares each text row that the panel drew into `destination` with the
// font's rendering of the expected text at the expected indentation, on the
// highlight bar for `selectedRow`; the lines between and around the rows, clear
// of the corner images, must be black.
void expectRows(BITMAP* destination, const std::vector<Row>& rows, int scrollRow,
                int selectedRow = -1) {
    const test_support::Bitmap expected = test_support::makeBitmap(PANEL_W, 10);
    std::vector<bool> rowLine(PANEL_H, false);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int top = (static_cast<int>(k) - scrollRow) * 10;
        const int barTop = static_cast<int>(k) == selectedRow ? top - 1 : top;  // nine lines
        for (int line = std::max(barTop, 0); line < std::min(top + 8, PANEL_H); ++line) {
            rowLine[line] = true;
        }
        if (top < 0 || top + 8 > PANEL_H) {
            continue;  // not wholly on the panel
        }
        clear_to_color(expected.get(), 0);
        if (static_cast<int>(k) == selectedRow) {
            rectfill(expected.get(), 0, 0, PANEL_W, 7, darkBlue());
        }
        textout_ex(expected.get(), font, rows[k].text, rows[k].depth * 16, 0, white(), -1);
        // The top right image covers the columns at the right, the bottom left
        // one the columns at the left of the last lines.
        const int from = top + 8 > PANEL_H - LBOX2_H ? LBOX2_W : 0;
        EXPECT_EQ(band(destination, PANEL_X, PANEL_Y + top, from, PANEL_W - LBOX1_W),
                  band(expected.get(), 0, 0, from, PANEL_W - LBOX1_W))
            << "row " << k << " should read \"" << rows[k].text << "\" at depth " << rows[k].depth;
    }
    for (int line = LBOX1_H; line < PANEL_H - LBOX2_H; ++line) {
        if (rowLine[line]) continue;
        for (int column = 0; column < PANEL_W; ++column) {
            ASSERT_EQ(getpixel(destination, PANEL_X + column, PANEL_Y + line), 0)
                << "line " << line << ", column " << column << " should be black";
        }
    }
}

struct ScrolledRowsCase {
    const char* what;
    int scrollRow;
};

std::ostream& operator<<(std::ostream& out, const ScrolledRowsCase& c) {
    return out << c.what << " (scrolled to row " << c.scrollRow << ")";
}

class PanelScrolledRowsTest : public ModulePanelTest,
                              public testing::WithParamInterface<ScrolledRowsCase> {};

TEST_P(PanelScrolledRowsTest, RowsListTheTreeInPreOrderIndentedByDepthTenLinesARow) {
    const test_support::Bitmap buffer = test_support::makeBitmap(1024, 768);
    clear_to_color(buffer.get(), 0);
    panel->scrollRow = GetParam().scrollRow;
    panel->draw(buffer.get());
    expectRows(buffer.get(), INITIAL_ROWS, GetParam().scrollRow);
}

INSTANTIATE_TEST_SUITE_P(
    Scrolls, PanelScrolledRowsTest,
    testing::Values(ScrolledRowsCase{"the whole tree from the top", 0},
                    ScrolledRowsCase{"moved up by ten lines a row", 2},
                    // row 7, "chemical plant (idle)" at depth 2, on lines 150..157
                    ScrolledRowsCase{"a row on the last lines of the canvas, drawn in full", -8},
                    ScrolledRowsCase{"scrolled past the last row: no row is left", 20}));

TEST_F(ModulePanelTest, HighlightBarCoversNineLinesAcrossTheWholeWidth) {
    const test_support::Bitmap buffer = test_support::makeBitmap(1024, 768);
    panel->scrollRow = 1;
    panel->selectedRow = 3;  // top (3 - 1) * 10 = 20: the bar covers lines 19..27
    panel->draw(buffer.get());
    EXPECT_EQ(panel->selectedModule, root().child(1)->child(0));
    for (int column : {0, 150, PANEL_W - 1}) {
        EXPECT_NE(getpixel(buffer.get(), PANEL_X + column, PANEL_Y + 18), darkBlue()) << column;
        EXPECT_EQ(getpixel(buffer.get(), PANEL_X + column, PANEL_Y + 19), darkBlue()) << column;
        EXPECT_EQ(getpixel(buffer.get(), PANEL_X + column, PANEL_Y + 27), darkBlue()) << column;
        EXPECT_NE(getpixel(buffer.get(), PANEL_X + column, PANEL_Y + 28), darkBlue()) << column;
    }
    // The text stays white on the bar.
    bool whiteOnBar = false;
    for (int column = 32; column < 200; ++column) {
        whiteOnBar =
            whiteOnBar || getpixel(buffer.get(), PANEL_X + column, PANEL_Y + 23) == white();
    }
    EXPECT_TRUE(whiteOnBar);
}

TEST_F(ModulePanelTest, NoBarAndNoModuleForARowPastTheEnd) {
    const test_support::Bitmap buffer = test_support::makeBitmap(1024, 768);
    panel->selectedRow = 12;
    panel->draw(buffer.get());
    EXPECT_EQ(panel->selectedModule, nullptr);
    for (int line = 0; line < PANEL_H; ++line) {
        EXPECT_NE(getpixel(buffer.get(), PANEL_X + 150, PANEL_Y + line), darkBlue()) << line;
    }
}

TEST_F(ModulePanelTest, ARowScrolledOutOfSightStaysSelected) {
    panel->scrollRow = 5;
    select(2);
    EXPECT_EQ(panel->selectedModule, root().child(1));
}

TEST_F(ModulePanelTest, CornerImagesAreDrawnOverTheRowsAtTheirOwnSize) {
    const test_support::Bitmap buffer = test_support::makeBitmap(1024, 768);
    // A new bitmap holds whatever its memory held: a known colour, to tell what the draw touched.
    clear_to_color(buffer.get(), untouched());
    panel->scrollRow = -14;  // rows reach the bottom too, under the second image
    panel->draw(buffer.get());
    const int right = PANEL_X + PANEL_W - 1;
    const int bottom = PANEL_Y + PANEL_H - 1;
    for (int line = 0; line < LBOX1_H; ++line) {
        for (int column = 0; column < LBOX1_W; ++column) {
            ASSERT_EQ(getpixel(buffer.get(), right - column, PANEL_Y + line), lbox1Colour());
        }
    }
    for (int line = 0; line < LBOX2_H; ++line) {
        for (int column = 0; column < LBOX2_W; ++column) {
            ASSERT_EQ(getpixel(buffer.get(), PANEL_X + column, bottom - line), lbox2Colour());
        }
    }
    EXPECT_NE(getpixel(buffer.get(), right - LBOX1_W, PANEL_Y), lbox1Colour());
    EXPECT_NE(getpixel(buffer.get(), right, PANEL_Y + LBOX1_H), lbox1Colour());
    EXPECT_NE(getpixel(buffer.get(), PANEL_X + LBOX2_W, bottom), lbox2Colour());
    EXPECT_NE(getpixel(buffer.get(), PANEL_X, bottom - LBOX2_H), lbox2Colour());
    // Nothing outside the panel is touched.
    EXPECT_EQ(getpixel(buffer.get(), PANEL_X - 1, PANEL_Y), untouched());
    EXPECT_EQ(getpixel(buffer.get(), PANEL_X, PANEL_Y - 1), untouched());
}

TEST_F(ModulePanelTest, APercentSignInANameIsPrintedAsItIs) {
    auto& farm = static_cast<HydroponicFarm&>(*root().child(1)->child(0));
    farm.growthHours = 84;  // "hydroponic farm (50% grown)"
    const test_support::Bitmap buffer = test_support::makeBitmap(1024, 768);
    panel->draw(buffer.get());
    std::vector<Row> rows = INITIAL_ROWS;
    rows[3].text = "hydroponic farm (50% grown)";
    expectRows(buffer.get(), rows, 0);
}

// ---------------------------------------------------------------------------
// Scrolling

// One scroll input: a wheel movement (delta) or, with delta 0, a click on the
// panel at (dx, dy), from scroll row `startRow`.
struct ScrollCase {
    const char* what;
    int dx, dy;
    int delta;
    int startRow;
    int expectedRow;
    const char* printed;
    bool drawn;  // the panel is drawn again on the screen
};

std::ostream& operator<<(std::ostream& out, const ScrollCase& c) { return out << c.what; }

class PanelScrollTest : public ModulePanelTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(PanelScrollTest, AScrollMovesTheListOneRowAndStopsOnlyAtTheTop) {
    const ScrollCase c = GetParam();
    panel->scrollRow = c.startRow;
    const std::string printed = c.delta != 0 ? wheelAt(c.dx, c.dy, c.delta) : clickAt(c.dx, c.dy);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(panel->scrollRow, c.expectedRow);
    EXPECT_EQ(panelOnScreen(), c.drawn);
}

// The strip's message ends no line: one after the other, they share it.
constexpr const char* SCROLLED = "Mclick scroll!";

INSTANTIATE_TEST_SUITE_P(
    WheelAndStrip, PanelScrollTest,
    testing::Values(
        // the wheel: one row a movement, however many notches
        ScrollCase{"wheel up", 100, 50, 1, 2, 1, "", true},
        ScrollCase{"wheel up three notches", 100, 50, 3, 2, 1, "", true},
        ScrollCase{"wheel down", 100, 50, -1, 2, 3, "", true},
        ScrollCase{"wheel down three notches", 100, 50, -3, 2, 3, "", true},
        ScrollCase{"wheel up at the top", 100, 50, 1, 0, 0, "", true},
        ScrollCase{"wheel down from the top", 100, 50, -1, 0, 1, "", true},
        ScrollCase{"wheel down far past the last row", 100, 50, -1, 40, 41, "", true},
        // outside the active area the wheel does nothing
        ScrollCase{"wheel on the left column", 0, 50, -1, 2, 2, "", false},
        ScrollCase{"wheel on the top line", 50, 0, 1, 2, 2, "", false},
        ScrollCase{"wheel right of the panel", PANEL_W, 50, -1, 2, 2, "", false},
        ScrollCase{"wheel below the panel", 50, PANEL_H, 1, 2, 2, "", false},
        // the strip: its upper part up, its lower part down with no limit,
        // and the message even where the list cannot move
        ScrollCase{"strip up", 300, 50, 0, 2, 1, SCROLLED, true},
        ScrollCase{"strip up to the top", 300, 50, 0, 1, 0, SCROLLED, true},
        ScrollCase{"strip up at the top", 300, 10, 0, 0, 0, SCROLLED, true},
        ScrollCase{"strip's last upper line at the top", 300, 78, 0, 0, 0, SCROLLED, true},
        ScrollCase{"strip down", 300, 100, 0, 0, 1, SCROLLED, true},
        ScrollCase{"strip down past the last row", 300, 100, 0, 19, 20, SCROLLED, true},
        ScrollCase{"strip up from past the last row", 300, 50, 0, 20, 19, SCROLLED, true}));

TEST_F(ModulePanelTest, ScrollingDownAndUpAgainComesBackToTheTop) {
    for (int i = 0; i < 20; ++i) {
        clickAt(300, 100);
    }
    EXPECT_EQ(panel->scrollRow, 20);
    for (int i = 0; i < 25; ++i) {
        clickAt(300, 50);
    }
    EXPECT_EQ(panel->scrollRow, 0);
    EXPECT_EQ(clickAt(300, 10) + clickAt(300, 78), std::string(SCROLLED) + SCROLLED);
}

// ---------------------------------------------------------------------------
// Selection and dismantling

TEST_F(ModulePanelTest, NothingIsSelectedAtStart) {
    panel->draw(fakeScreen);
    EXPECT_EQ(panel->selectedRow, -1);
    EXPECT_EQ(panel->scrollRow, 0);
    EXPECT_EQ(panel->selectedModule, nullptr);
}

TEST_F(ModulePanelTest, AClickBelowTheLastRowSelectsANumberWithNoModule) {
    EXPECT_EQ(clickAt(100, 120), "Mclick hit! 12\n");
    EXPECT_EQ(panel->selectedRow, 12);
    EXPECT_EQ(panel->selectedModule, nullptr);
    // The three buttons then do nothing.
    clickAt(10, 140);
    clickAt(30, 140);
    clickAt(60, 140);
    EXPECT_TRUE(player.shown().empty());
    EXPECT_NE(root().child(3), nullptr);
}

TEST_F(ModulePanelTest, SelectionFollowsTheRowWhenAModuleIsBuiltAboveIt) {
    Module& farm = *root().child(1)->child(0);
    select(4);
    ASSERT_EQ(panel->selectedModule, root().child(1)->child(1));  // the waste recycler
    farm.buildInSlot(2, MINER);                                   // the miner's row is 4 now
    panel->draw(fakeScreen);
    EXPECT_EQ(panel->selectedRow, 4);
    EXPECT_EQ(panel->selectedModule, farm.child(2));
}

TEST_F(ModulePanelTest, TheDialogButtonOpensTheSelectedModulesOwnDialog) {
    const struct {
        int row;
        DIALOG* dialog;
    } cases[] = {{2, detailsDialog}, {3, farmDialog}, {6, chemDialog}};
    for (const auto& c : cases) {
        player.forget();
        select(c.row);
        clickAt(10, 140);
        EXPECT_EQ(player.dialogsShown(), std::vector<DIALOG*>{c.dialog}) << "row " << c.row;
    }
}

TEST_F(ModulePanelTest, AReactionChosenInTheDialogShowsAsSoonAsItCloses) {
    player.listItem = SABATIER;
    select(6);
    clear_to_color(fakeScreen, untouched());
    clickAt(10, 140);
    auto& plant = static_cast<ChemicalPlant&>(*root().child(2)->child(0));
    EXPECT_EQ(plant.reaction, SABATIER);
    std::vector<Row> rows = INITIAL_ROWS;
    rows[6].text = "chemical plant (sabatier)";
    expectRows(fakeScreen, rows, 0, 6);
}

TEST_F(ModulePanelTest, AModuleBuiltInTheDialogIsListedUnderItsParentAtOnce) {
    player.listItem = MINER;
    player.closeWith = BUILD_SLOT_2;
    select(2);  // the habitat, with free slots 2 and 3
    clickAt(30, 140);
    panel->selectedRow = -1;
    const test_support::Bitmap buffer = test_support::makeBitmap(1024, 768);
    panel->draw(buffer.get());
    std::vector<Row> rows = INITIAL_ROWS;
    rows.insert(rows.begin() + 5, Row{"miner", 2});
    expectRows(buffer.get(), rows, 0);
}

struct DismantleCase {
    const char* what;
    int row;
    bool removed;
    int rowsLeft;
    const char* selectedAfter;  // displayName of the module in that row afterwards; null for none
};

std::ostream& operator<<(std::ostream& out, const DismantleCase& c) { return out << c.what; }

class PanelDismantleTest : public ModulePanelTest,
                           public testing::WithParamInterface<DismantleCase> {};

TEST_P(PanelDismantleTest, OnlyLeavesOtherThanTheRootComeDown) {
    const DismantleCase c = GetParam();
    select(c.row);
    EXPECT_EQ(clickAt(60, 140), "");
    EXPECT_EQ(countModules(root()), c.rowsLeft);
    EXPECT_EQ(panel->selectedRow, c.row);
    if (c.selectedAfter) {
        ASSERT_NE(panel->selectedModule, nullptr);
        EXPECT_STREQ(panel->selectedModule->displayName(), c.selectedAfter);
    } else {
        EXPECT_EQ(panel->selectedModule, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, PanelDismantleTest,
                         testing::Values(DismantleCase{"root", 0, false, 9, "ops center"},
                                         DismantleCase{"branch", 2, false, 9, "habitat"},
                                         DismantleCase{"leaf", 1, true, 8, "habitat"},
                                         DismantleCase{"deep leaf", 4, true, 8, "air processor"},
                                         DismantleCase{"last row", 8, true, 8, nullptr},
                                         DismantleCase{"nothing selected", -1, false, 9, nullptr},
                                         DismantleCase{"past the end", 12, false, 9, nullptr}),
                         [](const testing::TestParamInfo<DismantleCase>& param) {
                             std::string name = param.param.what;
                             for (char& ch : name) {
                                 if (ch == ' ') ch = '_';
                             }
                             return name;
                         });

TEST_F(ModulePanelTest, DismantlingAStorageLowersTheCapacityAtOnce) {
    ASSERT_DOUBLE_EQ(theStation->store.capacity, 10000.0);
    select(8);
    clickAt(60, 140);
    EXPECT_EQ(root().child(3), nullptr);
    EXPECT_DOUBLE_EQ(theStation->store.capacity, 0.0);
}

TEST_F(ModulePanelTest, ABranchComesDownFromItsLeavesUpwards) {
    select(3);  // the farm, then the recycler moves up into row 3
    clickAt(60, 140);
    clickAt(60, 140);
    ASSERT_EQ(countModules(root()), 7);
    select(2);
    clickAt(60, 140);  // the habitat is a leaf now
    EXPECT_EQ(root().child(1), nullptr);
    EXPECT_EQ(countModules(root()), 6);
}

// ---------------------------------------------------------------------------
// Start-up

TEST_F(ModulePanelTest, AMissingImageIsNamedInTheFailure) {
    {
        WorkingFolder inEmptyFolder(emptyFolder->path());
        ModulePanel noImages(PANEL_X, PANEL_Y, PANEL_W, PANEL_H);
        ASSERT_NE(noImages.failure(), nullptr);
        EXPECT_NE(std::string(noImages.failure()).find("lbox1.bmp"), std::string::npos)
            << noImages.failure();
        noImages.draw(fakeScreen);  // a failed panel draws nothing, and does not crash
        EXPECT_FALSE(panelOnScreen());
    }

    ASSERT_EQ(std::rename("lbox2.bmp", "lbox2.hidden"), 0);
    ModulePanel noSecond(PANEL_X, PANEL_Y, PANEL_W, PANEL_H);
    ASSERT_EQ(std::rename("lbox2.hidden", "lbox2.bmp"), 0);
    ASSERT_NE(noSecond.failure(), nullptr);
    EXPECT_NE(std::string(noSecond.failure()).find("lbox2.bmp"), std::string::npos)
        << noSecond.failure();
}

}  // namespace
