// The three module dialogs, opened without a screen: a stand-in for
// popup_dialog (tests/support/dialog_recorder.h) records what the dialog holds
// while it is up and closes it as the player would.
#include "ui/module_dialogs.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/globals.h"
#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module.h"
#include "sim/station.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/headless_allegro.h"

namespace {

using test_support::DialogRecorder;

// Fixture for the dialog tests: each test gets a fresh global station, opens a dialog through one
// of its modules, and then reads back what the recorder saw. Because the dialog is opened by the
// module itself, the tests cover both the choice of dialog and the filling of its entries.
class ModuleDialogsTest : public testing::Test {
  protected:
    // GoogleTest runs this once per suite, and the parameterised fixtures below inherit it, so
    // both calls are repeated within one program run.
    static void SetUpTestSuite() {
        ASSERT_TRUE(test_support::startHeadlessAllegro());
        installModuleDialogs();
    }

    // A new station per test keeps a growth or reaction set by one test from reaching the next.
    void SetUp() override { theStation = std::make_unique<Station>(0.0, 0.0); }

    void TearDown() override { theStation.reset(); }

    Module& root() { return *theStation->rootModule; }
    // The cast is unchecked and relies on the starting layout: root slot 1 holds the habitat,
    // whose slot 0 holds the farm. If that layout changes, the slot numbers here must change with
    // it.
    HydroponicFarm& farm() { return static_cast<HydroponicFarm&>(*root().child(1)->child(0)); }
    ChemicalPlant& plant(int slot) {
        return static_cast<ChemicalPlant&>(*root().child(2)->child(slot));
    }

    // For tests that open one dialog; those that open two index player.shown() instead.
    const DialogRecorder::Shown& onlyShown() { return player.only(); }

    // Closes each dialog with closeWith (-1 for Escape), leaving listItem, when
    // it has a value, selected in the chemical plant's list.
    DialogRecorder player;
};

// Fits only entries whose dp points at text. The reaction list's dp holds a function address and
// must not be read this way.
const char* text(const DIALOG& entry) { return static_cast<const char*>(entry.dp); }

// ---------------------------------------------------------------------------
// What every module dialog shares

TEST_F(ModuleDialogsTest, HabitatShowsItsNameAndTwoLineDescription) {
    root().child(1)->openDialog();
    const DialogRecorder::Shown& s = onlyShown();
    ASSERT_EQ(s.dialog, detailsDialog);
    EXPECT_STREQ(text(s.entries[DIALOG_TITLE]), "habitat");
    EXPECT_STREQ(text(s.entries[DIALOG_DESCRIPTION]),
                 "Provides living quarters and life support for 10 colonists.\n"
                 "(Not actually functional)");
}

TEST_F(ModuleDialogsTest, EveryPlainTypeOpensTheDetailsWithItsOwnTexts) {
    for (int type = 0; type < MODULE_TYPE_COUNT; ++type) {
        // These two types have dialogs of their own, tested further down.
        if (type == HYDROPONIC_FARM || type == CHEMICAL_PLANT) continue;
        // The module has no parent and is never put in the station's tree, so types absent from
        // the starting layout can be opened too.
        Module module(*theStation, nullptr, static_cast<ModuleType>(type));
        // Clears the previous round's record, so that onlyShown() finds just this type's dialog.
        player.forget();
        module.openDialog();
        const DialogRecorder::Shown& s = onlyShown();
        ASSERT_EQ(s.dialog, detailsDialog) << MODULE_TYPES[type].name;
        // The dialog points at the catalogue's own texts: nothing is copied.
        EXPECT_EQ(s.entries[DIALOG_TITLE].dp, MODULE_TYPES[type].name);
        EXPECT_EQ(s.entries[DIALOG_DESCRIPTION].dp, MODULE_TYPES[type].description);
    }
}

struct OpenCase {
    const char* what;
    int slotPath[2];  // child slots from the root
    DIALOG* dialog;
    ModuleType type;
};

class EveryModuleDialogTest : public ModuleDialogsTest,
                              public testing::WithParamInterface<OpenCase> {};

TEST_P(EveryModuleDialogTest, OpensWhiteOnBlackWithTheFocusOnTheSmallX) {
    const OpenCase c = GetParam();
    Module* module = root().child(c.slotPath[0]);
    // A second slot of -1 stops at the root's child: {1, -1} is the habitat itself, {1, 0} the
    // farm inside it.
    if (c.slotPath[1] >= 0) module = module->child(c.slotPath[1]);
    module->openDialog();
    const DialogRecorder::Shown& s = onlyShown();
    ASSERT_EQ(s.dialog, c.dialog);
    EXPECT_EQ(s.focus, DIALOG_SMALL_X);
    EXPECT_STREQ(text(s.entries[DIALOG_SMALL_X]), "X");
    EXPECT_STREQ(text(s.entries[DIALOG_CLOSE]), "Close");
    EXPECT_EQ(s.entries[DIALOG_TITLE].dp, MODULE_TYPES[c.type].name);
    EXPECT_EQ(s.entries[DIALOG_DESCRIPTION].dp, MODULE_TYPES[c.type].description);

    // The last recorded entry is the array's terminator, so the loop below stops before it and
    // last - 1 is the final real entry.
    const std::size_t last = s.entries.size() - 1;
    ASSERT_GE(last, 2u);
    const DIALOG& frame = s.entries[DIALOG_FRAME];
    EXPECT_EQ(frame.proc, d_box_proc);
    for (std::size_t i = 0; i < last; ++i) {
        const DIALOG& entry = s.entries[i];
        EXPECT_EQ(entry.fg, makecol(255, 255, 255)) << "entry " << i;
        EXPECT_EQ(entry.key, 0) << "entry " << i;
        EXPECT_EQ(entry.dp2, nullptr) << "entry " << i;
        // D_EXIT makes Allegro close the dialog when the button is pressed; the exact comparison
        // also rules out other flags left set.
        if (entry.proc == d_button_proc) {
            EXPECT_EQ(entry.flags, D_EXIT) << "entry " << i;
        }
        // popup_dialog restores only what lies under the frame.
        if (entry.proc != d_yield_proc) {
            EXPECT_GE(entry.x, frame.x) << "entry " << i;
            EXPECT_GE(entry.y, frame.y) << "entry " << i;
            EXPECT_LE(entry.x + entry.w, frame.x + frame.w) << "entry " << i;
            EXPECT_LE(entry.y + entry.h, frame.y + frame.h) << "entry " << i;
        }
    }
    EXPECT_EQ(s.entries[last - 1].proc, d_yield_proc);
    EXPECT_EQ(s.entries[last].fg, 0);  // the white pass stops at the terminator
}

// The lambda turns each case's text into part of the test name, where GoogleTest accepts only
// letters, digits and underscores, hence "chemical_plant".
INSTANTIATE_TEST_SUITE_P(
    ThreeKinds, EveryModuleDialogTest,
    testing::Values(OpenCase{"details", {1, -1}, detailsDialog, HABITAT},
                    OpenCase{"farm", {1, 0}, farmDialog, HYDROPONIC_FARM},
                    OpenCase{"chemical_plant", {2, 0}, chemDialog, CHEMICAL_PLANT}),
    [](const testing::TestParamInfo<OpenCase>& param) { return std::string(param.param.what); });

// ---------------------------------------------------------------------------
// The farm's growth bar

struct GrowthCase {
    int growthHours;
    int barWidth;
    const char* percentage;
};

class FarmDialogTest : public ModuleDialogsTest, public testing::WithParamInterface<GrowthCase> {};

TEST_P(FarmDialogTest, BarAndPercentageShowTheCropsGrowth) {
    const GrowthCase c = GetParam();
    farm().growthHours = c.growthHours;
    farm().openDialog();
    const DialogRecorder::Shown& s = onlyShown();
    ASSERT_EQ(s.dialog, farmDialog);
    EXPECT_EQ(s.entries[FARM_BAR].w, c.barWidth);
    EXPECT_EQ(s.entries[FARM_BAR].bg, makecol(0, 128, 0));
    EXPECT_EQ(s.texts[FARM_PERCENTAGE], c.percentage);
    EXPECT_EQ(s.entries[FARM_BAR_FRAME].w, 200);
    EXPECT_STREQ(text(s.entries[FARM_BAR_LABEL]), "Growth cycle");
}

// The figures fit a 168-hour cycle, a 200-pixel bar and division that drops the fraction: 167
// hours give 167 * 200 / 168 = 198 pixels and 167 * 100 / 168 = 99%. At -1 the width comes to -1,
// while the percentage is cut to 0.
INSTANTIATE_TEST_SUITE_P(Growth, FarmDialogTest,
                         testing::Values(GrowthCase{0, 0, "0%"}, GrowthCase{84, 100, "50%"},
                                         GrowthCase{167, 198, "99%"},
                                         GrowthCase{-1, -1, "0%"}));  // the crop has died

// Both openings use the one farmDialog array, so the width and percentage left by the first must
// be replaced at the second.
TEST_F(ModuleDialogsTest, EachFarmOpeningShowsItsOwnGrowth) {
    farm().growthHours = 84;
    farm().openDialog();
    farm().growthHours = 0;
    farm().openDialog();
    ASSERT_EQ(player.shown().size(), 2u);
    EXPECT_EQ(player.shown()[1].texts[FARM_PERCENTAGE], "0%");
    EXPECT_EQ(player.shown()[1].entries[FARM_BAR].w, 0);
}

// ---------------------------------------------------------------------------
// The chemical plant's reaction list

TEST_F(ModuleDialogsTest, TheListOpensOnThePlantsReaction) {
    // A reaction other than the idle default, so a list that simply opened on its first item would
    // fail. The reaction's enum value doubles as the list index in d1.
    plant(0).reaction = CH4_PYROLYSIS;
    plant(0).openDialog();
    EXPECT_EQ(onlyShown().entries[CHEM_REACTION_LIST].d1, CH4_PYROLYSIS);
    EXPECT_STREQ(text(onlyShown().entries[CHEM_LIST_LABEL]), "Active reaction");
}

struct CloseCase {
    const char* how;
    int result;
};

class ChemDialogCloseTest : public ModuleDialogsTest,
                            public testing::WithParamInterface<CloseCase> {};

// There is no cancel: Escape stores the selection just as the two buttons do.
TEST_P(ChemDialogCloseTest, ThePlantTakesTheLastSelectionHoweverTheDialogCloses) {
    player.closeWith = GetParam().result;
    player.listItem = SABATIER;
    plant(0).reaction = CH4_PYROLYSIS;
    plant(0).openDialog();
    EXPECT_EQ(plant(0).reaction, SABATIER);
    // The second plant must stay idle, which shows that the choice went to the plant whose dialog
    // was open.
    EXPECT_EQ(plant(1).reaction, IDLE);
}

INSTANTIATE_TEST_SUITE_P(ThreeWays, ChemDialogCloseTest,
                         testing::Values(CloseCase{"Close", DIALOG_CLOSE},
                                         CloseCase{"SmallX", DIALOG_SMALL_X},
                                         CloseCase{"Escape", -1}),
                         [](const testing::TestParamInfo<CloseCase>& param) {
                             return std::string(param.param.how);
                         });

// The list keeps its selection among its items, but d1 is an int like any other.
class ChemDialogNoReactionTest : public ModuleDialogsTest,
                                 public testing::WithParamInterface<int> {};

TEST_P(ChemDialogNoReactionTest, ASelectionThatNamesNoReactionLeavesThePlantAndItsName) {
    player.listItem = GetParam();
    plant(0).reaction = CH4_PYROLYSIS;
    plant(0).openDialog();
    EXPECT_EQ(plant(0).reaction, CH4_PYROLYSIS);
    // The displayed name includes the reaction, so it is checked along with the field.
    EXPECT_STREQ(plant(0).displayName(), "chemical plant (CH4 pyrolysis)");
}

// Valid indices are 0 to 6: -1 and 7 are the nearest values outside them, 10 and INT_MIN lie
// further off.
INSTANTIATE_TEST_SUITE_P(OutOfRange, ChemDialogNoReactionTest, testing::Values(-1, 7, 10, INT_MIN));

TEST_F(ModuleDialogsTest, ASecondPlantShowsItsOwnReaction) {
    player.listItem = H2O_ELECTROLYSIS;
    plant(0).openDialog();
    // Without this reset the recorder would select electrolysis in the second plant's list too,
    // and that plant would no longer be idle at the end.
    player.listItem.reset();
    plant(1).openDialog();
    ASSERT_EQ(player.shown().size(), 2u);
    // The chemical dialog is shared as well, so the selection left in d1 by the first plant must
    // give way to the second plant's own reaction.
    EXPECT_EQ(player.shown()[1].entries[CHEM_REACTION_LIST].d1, IDLE);
    EXPECT_EQ(plant(0).reaction, H2O_ELECTROLYSIS);
    EXPECT_EQ(plant(1).reaction, IDLE);
}

TEST(ReactionListGetterTest, ListsTheSevenReactionsByName) {
    int size = 0;
    // Allegro's list protocol: a negative index asks for the item count, returned through the
    // pointer, with null as the result.
    EXPECT_EQ(reactionListGetter(-1, &size), nullptr);
    EXPECT_EQ(size, 7);
    // The order matters as much as the wording, since a row's index is what the plant takes as its
    // reaction.
    const char* names[] = {"idle",
                           "sabatier",
                           "H2O electrolysis",
                           "direct CO2 reduction",
                           "reverse water-gas shift",
                           "CH4 pyrolysis",
                           "CO2+C reduction"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(reactionListGetter(i, &size), names[i]) << i;
    }
}

TEST_F(ModuleDialogsTest, TheReactionListUsesTheReactionGetter) {
    plant(0).openDialog();
    const DIALOG& list = onlyShown().entries[CHEM_REACTION_LIST];
    EXPECT_EQ(list.proc, d_list_proc);
    // d_list_proc expects its getter function in dp, so the address is compared as a plain
    // pointer.
    EXPECT_EQ(list.dp, reinterpret_cast<void*>(&reactionListGetter));
}

}  // namespace
