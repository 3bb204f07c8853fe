// The build dialog, opened without a screen: a stand-in for popup_dialog
// (tests/support/dialog_recorder.h) records the slots while the dialog is up,
// leaves a list selection and closes it with a given entry, as the player would.
#include "ui/build_dialog.h"

#include <allegro.h>
#include <gtest/gtest.h>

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
#include "tests/support/ui_test_support.h"

namespace {

using test_support::DialogRecorder;

// The state of one slot entry: a label with the child's type name, or a button.
struct Slot {
    bool isButton;
    // Borrowed, not copied: slotsOf() stores the entry's own dp pointer here, so the string must
    // outlive the Slot.
    const char* text;
};

// Google Test picks this operator up through the argument's namespace, so a failed vector
// comparison prints "label storage" and not raw bytes.
std::ostream& operator<<(std::ostream& out, const Slot& s) {
    return out << (s.isButton ? "button " : "label ") << s.text;
}
// Compares the texts by content, since the expected literal and the dialog's string may lie at
// different addresses. Neither text may be null.
bool operator==(const Slot& a, const Slot& b) {
    return a.isButton == b.isButton && std::string(a.text) == b.text;
}

const Slot BUILD_BUTTON{true, "Build"};
Slot label(const char* name) { return Slot{false, name}; }

// Turns the recorded slot entries into Slots, in child order. An unexpected entry count gives an
// empty vector, which can't equal the four slots a test expects.
std::vector<Slot> slotsOf(const DialogRecorder::Shown& s) {
    std::vector<Slot> slots;
    if (s.entries.size() != BUILD_ENTRY_COUNT) {
        return slots;  // no build dialog was shown: a failure already
    }
    // Relies on the slot entries being consecutive and in the order of the module's children:
    // child 2 is read from BUILD_SLOT_0 + 2.
    for (int i = 0; i < Module::SLOT_COUNT; ++i) {
        const DIALOG& entry = s.entries[BUILD_SLOT_0 + i];
        // The procedure alone decides the kind. The checks below don't end the loop, so a mismatch
        // is reported and the remaining slots are still collected.
        const bool button = entry.proc == d_button_proc;
        // A button closes the dialog; a label takes no part in it.
        EXPECT_EQ(entry.flags, button ? D_EXIT : 0) << "slot " << i;
        if (!button) {
            EXPECT_EQ(entry.proc, centreLabelProc) << "slot " << i;
        }
        slots.push_back(Slot{button, static_cast<const char*>(entry.dp)});
    }
    return slots;
}

// The player closes the dialog with the entry closeWith (-1 for Escape), after
// leaving listItem, when it has a value, selected in the type list; every test
// leaves the dialog as it found it.
class BuildDialogTest : public testing::Test {
  protected:
    // Runs before the suite's first fixture is constructed, so member initialisers such as
    // memoryScreen's can already call Allegro.
    static void SetUpTestSuite() { ASSERT_TRUE(test_support::startHeadlessAllegro()); }

    // The station is global, so each test gets a new one and modules built by one test don't
    // occupy slots in the next.
    void SetUp() override { theStation = std::make_unique<Station>(0.0, 0.0); }
    void TearDown() override { theStation.reset(); }

    Module& root() { return *theStation->rootModule; }
    // Starts with children in slots 0 and 1 and nothing in 2 and 3. The tests that build here
    // depend on that.
    Module& habitat() { return *root().child(1); }
    const DialogRecorder::Shown& lastShown() {
        EXPECT_EQ(player.last().dialog, buildDialog);
        return player.last();
    }
    // The list's selected index, which Allegro keeps in d1. The -1 for a wrong entry count matches
    // no module type, so the caller's comparison fails without reading past the end.
    int listSelectionShown() {
        const std::vector<DIALOG>& entries = lastShown().entries;
        return entries.size() == BUILD_ENTRY_COUNT ? entries[BUILD_TYPE_LIST].d1 : -1;
    }

    DialogRecorder player;
};

// No listItem is set, so the type built is the one the dialog itself had selected on opening.
TEST_F(BuildDialogTest, TheFirstOpeningBuildsAnOpsCenter) {
    player.closeWith = BUILD_SLOT_2;
    openBuildDialog(habitat());
    EXPECT_EQ(listSelectionShown(), OPS_CENTER);
    ASSERT_NE(habitat().child(2), nullptr);
    EXPECT_EQ(habitat().child(2)->type, OPS_CENTER);
}

TEST_F(BuildDialogTest, TheOpsCenterShowsItsFourChildrenAndNoButton) {
    openBuildDialog(root());
    EXPECT_EQ(slotsOf(lastShown()), (std::vector<Slot>{label("landing pad(X)"), label("habitat"),
                                                       label("air processor"), label("storage")}));
}

TEST_F(BuildDialogTest, TheHabitatShowsItsTwoChildrenAndTwoButtons) {
    openBuildDialog(habitat());
    // Plain type names: not the farm's "(0% grown)".
    EXPECT_EQ(slotsOf(lastShown()),
              (std::vector<Slot>{label("hydroponic farm"), label("waste recycler"), BUILD_BUTTON,
                                 BUILD_BUTTON}));
}

TEST_F(BuildDialogTest, ALeafShowsFourButtons) {
    openBuildDialog(*root().child(3));
    EXPECT_EQ(slotsOf(lastShown()), std::vector<Slot>(4, BUILD_BUTTON));
}

TEST_F(BuildDialogTest, SlotsTurnFromLabelToButtonAndBack) {
    openBuildDialog(habitat());  // slot 1 a label, slot 2 a button
    // Frees slot 1 and fills slot 2, so both change kind between two openings: label, label,
    // button, button becomes label, button, label, button.
    habitat().removeChild(1);
    habitat().buildInSlot(2, MINER);
    openBuildDialog(habitat());
    EXPECT_EQ(slotsOf(lastShown()), (std::vector<Slot>{label("hydroponic farm"), BUILD_BUTTON,
                                                       label("miner"), BUILD_BUTTON}));
    habitat().removeChild(2);
    openBuildDialog(habitat());
    EXPECT_EQ(slotsOf(lastShown())[2], BUILD_BUTTON);
}

TEST_F(BuildDialogTest, OpensWhiteOnBlackWithTheFocusOnCancel) {
    openBuildDialog(habitat());
    const DialogRecorder::Shown& s = lastShown();
    EXPECT_EQ(s.focus, BUILD_CANCEL);
    EXPECT_STREQ(static_cast<const char*>(s.entries[BUILD_CANCEL].dp), "Cancel");
    // Stops before BUILD_END, whose colour stays 0. White is computed with makecol() because its
    // pixel value depends on the colour depth.
    for (int i = 0; i < BUILD_END; ++i) {
        EXPECT_EQ(s.entries[i].fg, makecol(255, 255, 255)) << "entry " << i;
    }
    EXPECT_EQ(s.entries[BUILD_END].fg, 0);
    EXPECT_EQ(s.entries[BUILD_YIELD].proc, d_yield_proc);
    EXPECT_STREQ(static_cast<const char*>(s.entries[BUILD_MARK].dp), "X");
    EXPECT_EQ(s.entries[BUILD_TYPE_LIST].dp, reinterpret_cast<void*>(&moduleTypeListGetter));
}

struct BuildCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* what;
    int closeWith;
    // Serves both as the row selected in the list and as the type expected afterwards, which works
    // because the list is in type order.
    int type;
};

// Adds only the parameter interface: BuildDialogTest already derives from testing::Test, and
// TestWithParam would bring in a second copy of it.
class BuildIntoSlotTest : public BuildDialogTest, public testing::WithParamInterface<BuildCase> {};

TEST_P(BuildIntoSlotTest, TheListedTypeIsBuiltIntoTheChosenSlot) {
    const BuildCase c = GetParam();
    Module& storage = *root().child(3);  // four free slots
    player.listItem = c.type;
    player.closeWith = c.closeWith;
    openBuildDialog(storage);
    const int slot = c.closeWith - BUILD_SLOT_0;
    for (int i = 0; i < Module::SLOT_COUNT; ++i) {
        // Holds for exactly one slot: closing with BUILD_SLOT_2 gives slot 2, so child 2 must
        // exist and children 0, 1 and 3 must still be null.
        EXPECT_EQ(storage.child(i) != nullptr, i == slot) << "slot " << i;
    }
    Module* built = storage.child(slot);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->type, c.type);
    EXPECT_EQ(built->parent, &storage);
    // The type number alone doesn't prove that the right class was constructed. A farm must pass
    // only this cast, a chemical plant only the next, and a miner neither.
    EXPECT_EQ(dynamic_cast<HydroponicFarm*>(built) != nullptr, c.type == HYDROPONIC_FARM);
    EXPECT_EQ(dynamic_cast<ChemicalPlant*>(built) != nullptr, c.type == CHEMICAL_PLANT);
}

INSTANTIATE_TEST_SUITE_P(
    EverySlot, BuildIntoSlotTest,
    testing::Values(BuildCase{"above_a_miner", BUILD_SLOT_0, MINER},
                    BuildCase{"right_a_farm", BUILD_SLOT_1, HYDROPONIC_FARM},
                    BuildCase{"below_a_fusion_reactor", BUILD_SLOT_2, FUSION_REACTOR},
                    BuildCase{"left_a_chemical_plant", BUILD_SLOT_3, CHEMICAL_PLANT},
                    BuildCase{"left_an_x_node", BUILD_SLOT_3, X_NODE}),
    [](const testing::TestParamInfo<BuildCase>& param) { return std::string(param.param.what); });

TEST_F(BuildDialogTest, CancelAndEscapeBuildNothing) {
    player.listItem = STORAGE;
    // The cast makes both elements int, without which the list's type could not be deduced from an
    // enumerator and -1.
    for (int result : {static_cast<int>(BUILD_CANCEL), -1}) {
        player.closeWith = result;
        openBuildDialog(*root().child(3));
        for (int i = 0; i < Module::SLOT_COUNT; ++i) {
            EXPECT_EQ(root().child(3)->child(i), nullptr) << "closed with " << result;
        }
    }
    // The capacity with the one storage the station starts with. A storage built by mistake would
    // make it 20000, as the next test shows.
    EXPECT_DOUBLE_EQ(theStation->store.capacity, 10000.0);
}

TEST_F(BuildDialogTest, BuildingAStorageRaisesTheCapacityAtOnce) {
    player.listItem = STORAGE;
    player.closeWith = BUILD_SLOT_3;
    openBuildDialog(habitat());
    EXPECT_DOUBLE_EQ(theStation->store.capacity, 20000.0);
}

TEST_F(BuildDialogTest, TheListKeepsTheTypeLastBuiltAndTheSlotShowsIt) {
    player.listItem = MINER;
    player.closeWith = BUILD_SLOT_0;
    Module& landingPad = *root().child(0);
    openBuildDialog(landingPad);
    // Without a listItem the recorder leaves the selection alone, so the MINER seen at the second
    // opening must be what the dialog kept from the first.
    player.listItem.reset();
    player.closeWith = -1;
    openBuildDialog(landingPad);
    EXPECT_EQ(listSelectionShown(), MINER);
    EXPECT_EQ(slotsOf(lastShown())[0], label("miner"));
}

TEST(ModuleTypeListGetterTest, ListsTheSixteenTypesByName) {
    int size = 0;
    // Allegro's list protocol: a negative index asks for the number of rows, returned through
    // size, and the result itself is null.
    EXPECT_EQ(moduleTypeListGetter(-1, &size), nullptr);
    EXPECT_EQ(size, 16);
    for (int type = 0; type < MODULE_TYPE_COUNT; ++type) {
        // Compares addresses, not characters: the getter must hand out the table's own string.
        EXPECT_EQ(moduleTypeListGetter(type, &size), MODULE_TYPES[type].name) << type;
    }
    EXPECT_STREQ(moduleTypeListGetter(FUSION_REACTOR, &size), "fusion reactor(X)");
}

// ---------------------------------------------------------------------------
// The label of an occupied slot

class CentreLabelProcTest : public BuildDialogTest {
  protected:
    // The columns and lines where the label put pixels of `colour`.
    struct Box {
        // Starts inside out, so the first matching pixel sets all four edges. If none matches,
        // right stays -1, which the tests below read as "nothing drawn".
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    };
    // Scans the whole bitmap for exact matches. The edges are inclusive, so a box from 492 to 547
    // is 56 pixels wide.
    Box pixelsOf(int colour) const {
        Box box;
        for (int line = 0; line < fakeScreen->h; ++line) {
            for (int column = 0; column < fakeScreen->w; ++column) {
                if (getpixel(fakeScreen, column, line) != colour) continue;
                box.left = std::min(box.left, column);
                box.right = std::max(box.right, column);
                box.top = std::min(box.top, line);
                box.bottom = std::max(box.bottom, line);
            }
        }
        return box;
    }

    // The fields not set here are zero, so the label is enabled and dp2 is null. The entry keeps
    // the pointer to text, which must outlive it.
    DIALOG labelAt(int x, int y, const char* text) {
        DIALOG d{};
        d.proc = centreLabelProc;
        d.x = x;
        d.y = y;
        d.w = 120;
        d.h = 20;
        d.fg = makecol(255, 255, 255);
        d.bg = 0;
        d.dp = const_cast<char*>(text);
        return d;
    }

    // The colour given here is neither white nor 0, the two that the tests look for.
    test_support::MemoryScreen memoryScreen{1024, 768, makecol(1, 2, 3)};
    // Must stay declared after memoryScreen: members are initialised in order of declaration, and
    // this one calls into it.
    BITMAP* const fakeScreen = memoryScreen.bitmap();
};

TEST_F(CentreLabelProcTest, DrawsTheTextCentredOnTheEntryAtItsTopEdge) {
    DIALOG d = labelAt(460, 315, "storage");  // 7 characters, 56 pixels
    EXPECT_EQ(centreLabelProc(MSG_DRAW, &d, 0), D_O_K);
    // The glyphs needn't reach the edges of their 8 x 8 cells, so the box is taken over text and
    // background pixels together.
    const Box text = pixelsOf(makecol(255, 255, 255));
    const Box background = pixelsOf(0);
    // The background box of the text: 56 x 8, centred on x + w / 2 = 520.
    EXPECT_EQ(std::min(text.left, background.left), 520 - 28);
    // Columns are inclusive: 56 of them from 492 end at 547. Likewise 8 lines from 315 end at 322.
    EXPECT_EQ(std::max(text.right, background.right), 520 + 27);
    EXPECT_EQ(std::min(text.top, background.top), 315);
    EXPECT_EQ(std::max(text.bottom, background.bottom), 315 + 7);
}

TEST_F(CentreLabelProcTest, ADisabledLabelIsDrawnInTheMiddleColour) {
    DIALOG d = labelAt(460, 315, "storage");
    d.flags = D_DISABLED;
    const int savedMg = gui_mg_color;
    gui_mg_color = makecol(90, 90, 90);
    centreLabelProc(MSG_DRAW, &d, 0);
    EXPECT_GE(pixelsOf(makecol(90, 90, 90)).right, 0);
    EXPECT_EQ(pixelsOf(makecol(255, 255, 255)).right, -1);
    // The checks above are EXPECTs, which don't leave the test, so a failed one can't skip this
    // and pass the grey on to later tests.
    gui_mg_color = savedMg;
}

TEST_F(CentreLabelProcTest, IgnoresEveryMessageButDraw) {
    DIALOG d = labelAt(460, 315, "storage");
    for (int msg : {MSG_START, MSG_END, MSG_CLICK, MSG_DCLICK, MSG_KEY, MSG_CHAR, MSG_WANTFOCUS,
                    MSG_GOTFOCUS, MSG_GOTMOUSE, MSG_IDLE}) {
        EXPECT_EQ(centreLabelProc(msg, &d, 'a'), D_O_K) << "message " << msg;
    }
    EXPECT_EQ(pixelsOf(makecol(255, 255, 255)).right, -1);
}

TEST_F(CentreLabelProcTest, LeavesTheFontAndTextModeAsItFoundThem) {
    FONT* const gameFont = font;
    // A separate font object, owned by this test, so that a label which left it in the global font
    // would be caught by the pointer comparison below.
    FONT* const ownFont = extract_font_range(font, ' ', 'z');
    ASSERT_NE(ownFont, nullptr);
    const int savedMode = _textmode;
    // Differs from the label's own bg of -1, so a text mode left over from the drawing can't pass
    // for the restored one.
    _textmode = 5;
    DIALOG d = labelAt(460, 315, "storage");
    d.dp2 = ownFont;
    d.bg = -1;
    centreLabelProc(MSG_DRAW, &d, 0);
    EXPECT_EQ(font, gameFont);
    EXPECT_EQ(_textmode, 5);
    EXPECT_GE(pixelsOf(makecol(255, 255, 255)).right, 0);  // and the text was drawn
    _textmode = savedMode;
    destroy_font(ownFont);
}

}  // namespace
