// Random play against the real station, panel and dialogs: hourly ticks with
// the main screen redrawn, mouse releases and wheel turns in and around the
// panel, and every dialog closed by a random one of its exits with a random
// list selection, so that the base grows, shrinks and changes reactions.
// After every step the base and the panel must still be consistent.
//
// Allegro runs without a display: `screen` is a memory bitmap, and the panel's
// two images are written into a temporary working folder. The player's part
// in the dialogs is played in popup_dialog's place
// (tests/support/dialog_recorder.h).
//
// MARSBASE_RANDOM_PLAY_STEPS (steps per seed) and MARSBASE_RANDOM_PLAY_SEEDS
// (seeds separated by commas) make longer runs; a failure names the seed and
// the step, and those two values replay it.
#include <allegro.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/globals.h"
#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module.h"
#include "modules/module_catalogue.h"
#include "modules/module_tree.h"
#include "sim/station.h"
#include "tests/support/base_invariants.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/headless_allegro.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/starting_station.h"
#include "tests/support/ui_test_support.h"
#include "ui/build_dialog.h"
#include "ui/main_screen.h"
#include "ui/module_dialogs.h"
#include "ui/module_panel.h"

namespace {

// The panel where the game puts it, on the game's screen.
using panel_layout::PANEL_X;
using panel_layout::PANEL_Y;
constexpr int PANEL_W = panel_layout::PANEL_WIDTH;
constexpr int PANEL_H = panel_layout::PANEL_HEIGHT;
using screen_layout::SCREEN_HEIGHT;
using screen_layout::SCREEN_WIDTH;
constexpr int MAP_W = 1024, MAP_H = 512;  // the size of the game's own map
constexpr int AROUND = 20;                // pixels around the panel where clicks also land
constexpr int LARGE_BASE = 30;            // modules; beyond this the player leans to dismantling

constexpr int FULL_REDRAW_HOURS = 24;  // the main screen is redrawn whole once a day
constexpr long DEFAULT_STEPS = 100000;
constexpr unsigned DEFAULT_SEED = 20261222;
// Below this many steps a run is a replay of a failure, too short to be
// expected to have built, dismantled and rechosen everything.
constexpr long STEPS_FOR_COVERAGE = 10000;

using ListGetter = char* (*)(int index, int* listSize);

// What the play did, for the report and to show that it reached every path.
struct Figures {
    long steps = 0;
    long hours = 0;
    long clicks = 0;
    long wheels = 0;
    long dialogs = 0;
    long builds = 0;
    long storageBuilds = 0;
    long dismantles = 0;
    long storageDismantles = 0;
    long reactionChanges = 0;
    int largestBase = 0;
    int smallestBase = 0;
    double seconds = 0;
};

// The player's side of a dialog, and what the step must find after it closed.
struct DialogPlay {
    std::mt19937* random = nullptr;
    std::string fault;  // the first inconsistency seen while a dialog was up
    bool shown = false;
    DIALOG* dialog = nullptr;
    int closedBy = 0;
    int listPick = -1;  // the list selection left when it closed; -1 without a list
};

DialogPlay play;

int randomBelow(std::mt19937& random, int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(random);
}

bool isExitButton(const DIALOG& entry) {
    return entry.proc == d_button_proc && (entry.flags & D_EXIT) != 0;
}

// Which dialog a module must open, by its class.
DIALOG* dialogFor(const Module& module) {
    if (module.type == HYDROPONIC_FARM) return farmDialog;
    if (module.type == CHEMICAL_PLANT) return chemDialog;
    return detailsDialog;
}

// Looks at the dialog as the player would see it, then leaves a random
// selection in its list (or the one it has) and closes it with one of the ways
// the dialog manager offers: an exit button or Escape.
int playerClosesDialog(DIALOG* dialog, int focus) {
    std::mt19937& random = *play.random;
    const Module* module = thePanel->selectedModule;  // the panel opens dialogs for it
    auto fault = [](const std::string& what) {
        if (play.fault.empty()) play.fault = what;
    };
    if (module == nullptr) {
        fault("a dialog opened with no module selected");
    } else if (dialog == buildDialog) {
        for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
            const bool button = isExitButton(dialog[BUILD_SLOT_0 + slot]);
            if (button != (module->child(slot) == nullptr)) {
                fault("slot " + std::to_string(slot) + " of the build dialog is " +
                      (button ? "a Build button although occupied" : "a label although empty"));
            }
        }
    } else if (dialog != dialogFor(*module)) {
        fault(std::string("the dialog of a ") + MODULE_TYPES[module->type].name +
              " is not the one for its kind");
    } else if (dialog == chemDialog && dialog[CHEM_REACTION_LIST].d1 !=
                                           static_cast<const ChemicalPlant*>(module)->reaction) {
        fault("the reaction list does not open on the plant's reaction");
    }

    std::vector<int> exits{-1};  // Escape
    int count = 0;
    for (DIALOG* entry = dialog; entry->proc != nullptr; ++entry, ++count) {
        if (isExitButton(*entry)) exits.push_back(count);
    }
    if (focus < 0 || focus >= count) fault("the focus is outside the dialog");

    play.listPick = -1;
    for (DIALOG* entry = dialog; entry->proc != nullptr; ++entry) {
        if (entry->proc != d_list_proc) continue;
        int items = 0;
        reinterpret_cast<ListGetter>(entry->dp)(-1, &items);
        if (randomBelow(random, 4) != 0) entry->d1 = randomBelow(random, items);
        play.listPick = entry->d1;
    }
    play.shown = true;
    play.dialog = dialog;
    play.closedBy =
        exits[static_cast<std::size_t>(randomBelow(random, static_cast<int>(exits.size())))];
    return play.closedBy;
}

enum class Action { HOUR, WHEEL, RELEASE };
struct Step {
    Action action = Action::HOUR;
    int value = 0;  // the hour, or the wheel's movement
};

// One seeded game: a fresh station and panel, played step by step.
class RandomGame {
  public:
    RandomGame(unsigned seed, Figures& figures) : random(seed), figures(figures) {
        std::srand(seed);  // the farm's harvests draw from rand
        hourCount = 0;
        theStation = test_support::newStartingStation();
        thePanel = std::make_unique<ModulePanel>(PANEL_X, PANEL_Y, PANEL_W, PANEL_H);
        // The play's thousands of messages go nowhere.
        theStation->console.setStream(quiet.get());
        thePanel->console.setStream(quiet.get());
        play = DialogPlay{};
        play.random = &random;
        drawMainScreen();
    }

    ~RandomGame() {
        thePanel.reset();
        theStation.reset();
    }

    RandomGame(const RandomGame&) = delete;
    RandomGame& operator=(const RandomGame&) = delete;

    // Plays one step; returns the first inconsistency it left, or "".
    std::string step() {
        Module* selectedBefore = thePanel->selectedModule;
        const int modulesBefore = moduleCount();
        play.shown = false;
        dialogs.forget();           // the play keeps its own account of the dialog
        bool dismantlable = false;  // a click on the dismantle button with a leaf selected
        selectedType = selectedBefore ? selectedBefore->type : -1;
        int reactionBefore = -1;
        if (selectedBefore != nullptr && selectedBefore->type == CHEMICAL_PLANT) {
            reactionBefore = static_cast<ChemicalPlant*>(selectedBefore)->reaction;
        }

        const int kind = randomBelow(random, 100);
        if (kind < 20) {
            theStation->tick(++hourCount);
            // The whole screen once a simulated day: its megabytes of copying
            // would otherwise be most of the run. Every hour the panel's part of
            // the redraw, which settles its selection.
            if (hourCount % FULL_REDRAW_HOURS == 0) {
                drawMainScreen();
            } else {
                thePanel->draw(backBuffer);
            }
            ++figures.hours;
            action = {Action::HOUR, hourCount};
        } else if (kind < 32) {
            pointSomewhere();
            const int notches = 1 + randomBelow(random, 3);
            const int delta = towardsTheTop() ? notches : -notches;
            thePanel->onWheel(delta);
            ++figures.wheels;
            action = {Action::WHEEL, delta};
        } else {
            dismantlable = pointForClick() && selectedBefore != nullptr &&
                           selectedBefore->parent != nullptr && isLeaf(*selectedBefore);
            thePanel->onClick();
            ++figures.clicks;
            action = {Action::RELEASE, 0};
        }

        std::string broken = invariants.check(*theStation);
        if (broken.empty()) broken = play.fault;
        if (broken.empty()) broken = checkSelection();
        if (broken.empty()) {
            broken = checkTreeChange(selectedBefore, modulesBefore, dismantlable, reactionBefore);
        }
        ++figures.steps;
        return broken.empty() ? "" : broken + " (after " + describe(action) + ")";
    }

  private:
    int moduleCount() {
        rows = test_support::rowsOf(*theStation->rootModule);
        return static_cast<int>(rows.size());
    }

    // After each draw the selection is whatever module has the selected row.
    std::string checkSelection() {
        const int count = moduleCount();
        const ModulePanel& panel = *thePanel;
        Module* expected = nullptr;
        if (panel.selectedRow >= 0 && panel.selectedRow < count) {
            expected = rows[static_cast<std::size_t>(panel.selectedRow)];
        }
        if (panel.selectedModule != expected) {
            return "row " + std::to_string(panel.selectedRow) +
                   " is selected but the panel's module is " +
                   (panel.selectedModule ? "another one" : "none");
        }
        if (panel.scrollRow < 0) return "scrollRow is " + std::to_string(panel.scrollRow);
        if (count > figures.largestBase) figures.largestBase = count;
        if (count < figures.smallestBase || figures.smallestBase == 0) figures.smallestBase = count;
        return "";
    }

    // A build adds the chosen type in the chosen slot, a dismantle takes away
    // the selected leaf, a reaction comes from the list; nothing else changes the tree.
    // `selected` is gone when it was dismantled.
    std::string checkTreeChange(Module* selected, int modulesBefore, bool dismantlable,
                                int reactionBefore) {
        const int modulesAfter = static_cast<int>(rows.size());
        if (play.shown) ++figures.dialogs;
        if (play.shown && play.dialog == buildDialog) {
            const int slot = play.closedBy - BUILD_SLOT_0;
            if (slot >= 0 && slot < Module::SLOT_COUNT) {
                const Module* built = selected->child(slot);
                if (built == nullptr || built->type != play.listPick ||
                    modulesAfter != modulesBefore + 1) {
                    return "the build dialog did not build a " +
                           std::string(MODULE_TYPES[play.listPick].name) + " into slot " +
                           std::to_string(slot);
                }
                ++figures.builds;
                if (built->type == STORAGE) ++figures.storageBuilds;
                return "";
            }
        }
        if (play.shown && play.dialog == chemDialog) {
            const int now = static_cast<const ChemicalPlant*>(selected)->reaction;
            if (now != play.listPick) return "the plant did not take the reaction left in the list";
            if (now != reactionBefore) ++figures.reactionChanges;
        }
        const int expected = modulesBefore - (dismantlable ? 1 : 0);
        if (modulesAfter != expected) {
            return "the base has " + std::to_string(modulesAfter) + " modules, expected " +
                   std::to_string(expected);
        }
        if (dismantlable) {
            ++figures.dismantles;
            if (selectedType == STORAGE) ++figures.storageDismantles;
        }
        return "";
    }

    // The wheel and the scroll strip lean towards the top once the list has
    // been scrolled past its rows, as a player looking for the base would.
    bool towardsTheTop() {
        const bool pastTheRows = thePanel->scrollRow > static_cast<int>(rows.size()) - 3;
        return randomBelow(random, 100) < (pastTheRows ? 70 : 45);
    }

    void pointSomewhere() {
        if (randomBelow(random, 10) == 0) {
            pointAround();
        } else {
            pointAt(1 + randomBelow(random, PANEL_W - 1), 1 + randomBelow(random, PANEL_H - 1));
        }
    }

    // Anywhere in a margin around the panel, its edges included.
    void pointAround() {
        mouse_x = PANEL_X - AROUND + randomBelow(random, SCREEN_WIDTH - PANEL_X + AROUND);
        mouse_y = PANEL_Y - AROUND + randomBelow(random, SCREEN_HEIGHT - PANEL_Y + AROUND);
    }

    void pointAt(int dx, int dy) {
        mouse_x = PANEL_X + dx;
        mouse_y = PANEL_Y + dy;
    }

    // Returns whether the pointer is on the dismantle button.
    bool pointForClick() {
        constexpr int strip = panel_layout::STRIP_SIZE;
        constexpr int button = panel_layout::BUTTON_WIDTH;
        const int area = randomBelow(random, 100);
        if (area < 8) {
            pointAround();
        } else if (area < 48) {  // the rows
            pointAt(randomBelow(random, PANEL_W - strip), randomBelow(random, PANEL_H - strip));
        } else if (area < 60) {  // the scroll strip, upper part when leaning to the top
            const int half = panel_layout::SCROLL_UP_LAST_DY + 1;
            const int dy = towardsTheTop() ? randomBelow(random, half)
                                           : half + randomBelow(random, PANEL_H - half);
            pointAt(PANEL_W - strip + randomBelow(random, strip), dy);
        } else {  // the button strip: mostly on its three buttons
            const int dy = PANEL_H - strip + randomBelow(random, strip);
            pointAt(buttonStripDx(), dy);
        }
        const int dx = mouse_x - PANEL_X;
        const int dy = mouse_y - PANEL_Y;
        const bool onButton = dx > 0 && dx < PANEL_W - strip && dy >= PANEL_H - strip &&
                              dy < PANEL_H && dx / button == panel_layout::DISMANTLE_BUTTON;
        return onButton;
    }

    // A player builds while the base is small and clears it up once it has
    // grown large, so that it keeps growing and shrinking.
    int buttonStripDx() {
        constexpr int button = panel_layout::BUTTON_WIDTH;
        const bool large = static_cast<int>(rows.size()) > LARGE_BASE;
        // How often the dialog, build and dismantle buttons are hit, and the rest of the strip.
        const int weights[] = {3, large ? 2 : 5, large ? 6 : 3, 1};
        int pick = randomBelow(random, weights[0] + weights[1] + weights[2] + weights[3]);
        int which = 0;
        while (pick >= weights[which]) pick -= weights[which++];
        if (which == 3) {  // past the buttons
            const int rest = PANEL_W - panel_layout::STRIP_SIZE - 3 * button;
            return 3 * button + randomBelow(random, rest);
        }
        return which * button + randomBelow(random, button);
    }

    static std::string describe(const Step& step) {
        const std::string at =
            " at (" + std::to_string(mouse_x) + ", " + std::to_string(mouse_y) + ")";
        switch (step.action) {
            case Action::HOUR:
                return "hour " + std::to_string(step.value);
            case Action::WHEEL:
                return "wheel " + std::to_string(step.value) + at;
            case Action::RELEASE:
                break;
        }
        return "release" + at;
    }

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> quiet{std::fopen("/dev/null", "w")};
    // Each game starts from the dialogs as the game has them at its start, so
    // that a seed replays alone as it played after others.
    test_support::DialogRecorder dialogs{playerClosesDialog};
    std::mt19937 random;
    Figures& figures;
    test_support::BaseInvariants invariants;
    std::vector<Module*> rows;
    Step action;            // the latest step, described only when it failed
    int selectedType = -1;  // of the module selected before the step
};

// A positive whole number from the environment, `fallback` when unset, 0 when malformed.
long numberFromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value > 0) ? value : 0;
}

// Seeds separated by commas; empty when malformed.
std::vector<unsigned> seedsFromEnvironment() {
    const char* text = std::getenv("MARSBASE_RANDOM_PLAY_SEEDS");
    if (text == nullptr || *text == '\0') return {DEFAULT_SEED};
    std::vector<unsigned> seeds;
    const char* at = text;
    while (true) {
        char* end = nullptr;
        const unsigned long seed = std::strtoul(at, &end, 10);
        if (end == at || (*end != ',' && *end != '\0')) return {};
        seeds.push_back(static_cast<unsigned>(seed));
        if (*end == '\0') return seeds;
        at = end + 1;
    }
}

class RandomPlayTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test_support::startHeadlessAllegro());
        installModuleDialogs();
        imageFolder = std::make_unique<test_support::TempFolder>("random_play_test");
        test_support::writeBmp(imageFolder->file("lbox1.bmp"), 25, PANEL_H, makecol(90, 90, 90));
        test_support::writeBmp(imageFolder->file("lbox2.bmp"), 75, 25, makecol(60, 60, 60));
    }

    static void TearDownTestSuite() { imageFolder.reset(); }

    void SetUp() override {
        ASSERT_NE(memoryScreen.bitmap(), nullptr);
        mapBitmap = create_bitmap(MAP_W, MAP_H);
        backBuffer = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        ASSERT_NE(mapBitmap, nullptr);
        ASSERT_NE(backBuffer, nullptr);
        clear_to_color(mapBitmap, makecol(120, 60, 30));
    }

    void TearDown() override {
        destroy_bitmap(backBuffer);
        destroy_bitmap(mapBitmap);
        backBuffer = mapBitmap = nullptr;
    }

    // The panel reads its images from the working folder.
    static std::unique_ptr<test_support::TempFolder> imageFolder;
    test_support::WorkingFolder inImageFolder{imageFolder->path()};
    test_support::MemoryScreen memoryScreen{SCREEN_WIDTH, SCREEN_HEIGHT, 0};
};

std::unique_ptr<test_support::TempFolder> RandomPlayTest::imageFolder;

TEST_F(RandomPlayTest, TheBaseStaysConsistentThroughoutRandomPlay) {
    const long steps = numberFromEnvironment("MARSBASE_RANDOM_PLAY_STEPS", DEFAULT_STEPS);
    const std::vector<unsigned> seeds = seedsFromEnvironment();
    ASSERT_GT(steps, 0) << "MARSBASE_RANDOM_PLAY_STEPS must be a positive whole number";
    ASSERT_FALSE(seeds.empty()) << "MARSBASE_RANDOM_PLAY_SEEDS must be seeds separated by commas";

    for (const unsigned seed : seeds) {
        Figures figures;
        std::string failure;
        long failedAt = 0;
        const auto start = std::chrono::steady_clock::now();
        {
            RandomGame game(seed, figures);
            ASSERT_EQ(thePanel->failure(), nullptr) << thePanel->failure();
            for (long step = 0; step < steps && failure.empty(); ++step) {
                failure = game.step();
                failedAt = step;
            }
        }
        figures.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(failure, "") << "seed " << seed << ", step " << failedAt
                               << "; replay with MARSBASE_RANDOM_PLAY_SEEDS=" << seed
                               << " MARSBASE_RANDOM_PLAY_STEPS=" << failedAt + 1;
        std::printf(
            "seed %u: %ld steps in %.1f s: %ld hours, %ld clicks, %ld wheel turns, %ld dialogs, "
            "%ld builds (%ld storage), %ld dismantles (%ld storage), %ld reaction changes, "
            "base of %d to %d modules\n",
            seed, figures.steps, figures.seconds, figures.hours, figures.clicks, figures.wheels,
            figures.dialogs, figures.builds, figures.storageBuilds, figures.dismantles,
            figures.storageDismantles, figures.reactionChanges, figures.smallestBase,
            figures.largestBase);
        if (steps >= STEPS_FOR_COVERAGE) {
            // A play that never built, dismantled or rechose has tested nothing of them.
            EXPECT_GT(figures.builds, 0) << "seed " << seed;
            EXPECT_GT(figures.storageBuilds, 0) << "seed " << seed;
            EXPECT_GT(figures.dismantles, 0) << "seed " << seed;
            EXPECT_GT(figures.storageDismantles, 0) << "seed " << seed;
            EXPECT_GT(figures.reactionChanges, 0) << "seed " << seed;
        }
    }
}

}  // namespace
