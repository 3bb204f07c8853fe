// The action file: each line into its action, comments and blank lines, bad
// lines refused with their reasons and numbers, the actions ordered by hour.
#include "marsbase_sim/run/action_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A line and the action it stands for. Fields its verb does not use are filled with 0, OPS_CENTER
// or IDLE.
struct GoodLine {
    const char* text;
    Action expected;  // line number not compared
};

std::ostream& operator<<(std::ostream& out, const GoodLine& c) { return out << c.text; }

class ActionLineTest : public testing::TestWithParam<GoodLine> {};

TEST_P(ActionLineTest, ActionLineIsReadIntoItsFields) {
    Action action;
    // Starts as the opposite of what is expected, so that the parser itself must set it.
    bool isAction = false;
    std::string reason;
    ASSERT_TRUE(parseActionLine(GetParam().text, action, isAction, reason)) << reason;
    ASSERT_TRUE(isAction);
    const Action& expected = GetParam().expected;
    EXPECT_EQ(action.hour, expected.hour);
    EXPECT_EQ(action.verb, expected.verb);
    EXPECT_EQ(action.row, expected.row);
    // Slot and module type are compared for a build only, and the reaction for a react only: the
    // other verbs have no such words in their lines.
    if (expected.verb == Verb::BUILD) {
        EXPECT_EQ(action.slot, expected.slot);
        EXPECT_EQ(action.moduleType, expected.moduleType);
    }
    if (expected.verb == Verb::REACT) {
        EXPECT_EQ(action.reaction, expected.reaction);
    }
}

// Covers spaces and tabs around the words, a trailing comment, and the carriage return left by
// Windows line ends. Module types and reactions are taken in either case: X_Node reads as X_NODE.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionLineTest,
    testing::Values(GoodLine{"0 build 2 2 storage", {0, Verb::BUILD, 2, 2, STORAGE, IDLE, 0}},
                    GoodLine{"  17\tbuild 2 3 HYDROPONIC_FARM  ",
                             {17, Verb::BUILD, 2, 3, HYDROPONIC_FARM, IDLE, 0}},
                    GoodLine{"5 build 8 0 X_Node # a comment",
                             {5, Verb::BUILD, 8, 0, X_NODE, IDLE, 0}},
                    // The slot is checked against the tree when the action happens.
                    GoodLine{"5 build 8 7 miner", {5, Verb::BUILD, 8, 7, MINER, IDLE, 0}},
                    GoodLine{"9 dismantle 8\r", {9, Verb::DISMANTLE, 8, 0, OPS_CENTER, IDLE, 0}},
                    GoodLine{"1 react 6 Sabatier", {1, Verb::REACT, 6, 0, OPS_CENTER, SABATIER, 0}},
                    GoodLine{"1 react 7 reverse_water_gas_shift",
                             {1, Verb::REACT, 7, 0, OPS_CENTER, REVERSE_WATER_GAS_SHIFT, 0}},
                    GoodLine{"1 react 7 co2_c_reduction",
                             {1, Verb::REACT, 7, 0, OPS_CENTER, CO2_C_REDUCTION, 0}},
                    GoodLine{"1 react 7 idle", {1, Verb::REACT, 7, 0, OPS_CENTER, IDLE, 0}}));

// What the planner writes reads back as the same action: every module type
// and every reaction, each verb.
TEST(ActionLineTest, AnActionsLineReadsBackAsTheSameAction) {
    // Unused fields hold 0, OPS_CENTER and IDLE, since every field but the line number is compared
    // below. A freshly read action must therefore end up with those same values where its line
    // says nothing.
    std::vector<Action> actions = {{9, Verb::DISMANTLE, 8, 0, OPS_CENTER, IDLE, 0}};
    for (int type = 0; type < MODULE_TYPE_COUNT; ++type) {
        // Hour and slot vary with the type so that a mixed-up field shows: type 4 is written for
        // hour 96 and slot 1. The cast covers all types only while the enumerators run from 0
        // without gaps.
        actions.push_back(
            {24 * type, Verb::BUILD, 8, type % 3, static_cast<ModuleType>(type), IDLE, 0});
    }
    for (int reaction = 0; reaction < REACTION_COUNT; ++reaction) {
        actions.push_back(
            {reaction, Verb::REACT, 6, 0, OPS_CENTER, static_cast<Reaction>(reaction), 0});
    }
    for (const Action& written : actions) {
        const std::string line = actionLine(written);
        SCOPED_TRACE(line);
        Action read;
        bool isAction = false;
        std::string reason;
        ASSERT_TRUE(parseActionLine(line, read, isAction, reason)) << reason;
        ASSERT_TRUE(isAction);
        EXPECT_EQ(read.hour, written.hour);
        EXPECT_EQ(read.verb, written.verb);
        EXPECT_EQ(read.row, written.row);
        EXPECT_EQ(read.slot, written.slot);
        EXPECT_EQ(read.moduleType, written.moduleType);
        EXPECT_EQ(read.reaction, written.reaction);
    }
    // Reading back alone would accept any spelling the parser takes, such as capitals; this fixes
    // the exact text, with the name in lower case.
    EXPECT_EQ(actionLine({17, Verb::BUILD, 2, 3, HYDROPONIC_FARM, IDLE, 0}),
              "17 build 2 3 hydroponic_farm");
}

TEST(ActionLineTest, BlankLinesAndCommentsHoldNoAction) {
    for (const char* text : {"", "   \t", "# 3 build 2 2 storage", "   # note"}) {
        Action action;
        // Starts true, so a parser that left it untouched on a blank line would fail. Such a line
        // is a success without an action, not an error.
        bool isAction = true;
        std::string reason;
        EXPECT_TRUE(parseActionLine(text, action, isAction, reason)) << text;
        EXPECT_FALSE(isAction) << text;
    }
}

// A line the parser must refuse, with a part of the reason it must give.
struct BadLine {
    const char* text;
    const char* reason;
    int column;  // of the word at fault, or just past the words when one is missing
};

std::ostream& operator<<(std::ostream& out, const BadLine& c) { return out << c.text; }

class ActionLineRejectTest : public testing::TestWithParam<BadLine> {};

// Unlike module types and reactions, verbs are matched with their case: 'Build' is refused as
// unknown.
TEST_P(ActionLineRejectTest, BadActionLineIsRefusedWithItsReasonAndColumn) {
    Action action;
    bool isAction = false;
    std::string reason;
    int column = 0;
    EXPECT_FALSE(parseActionLine(GetParam().text, action, isAction, reason, &column));
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
    // Columns count characters from 1, a tab being one: in "\t 3 dismantle 5 6" the extra 6 is at
    // 17. With a word missing, "3 build 2 2" has 11 characters and gives 12.
    EXPECT_EQ(column, GetParam().column);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionLineRejectTest,
    testing::Values(BadLine{"3 bild 2 2 storage", "unknown verb 'bild'", 3},
                    BadLine{"3 Build 2 2 storage", "unknown verb 'Build'", 3},
                    BadLine{"x build 2 2 storage", "bad hour 'x'", 1},
                    BadLine{"-1 dismantle 5", "hour must not be negative", 1},
                    BadLine{"3", "missing verb", 2},
                    BadLine{"3 build two 2 storage", "bad row 'two'", 9},
                    BadLine{"3 build 2 2.5 storage", "bad slot '2.5'", 11},
                    BadLine{"3 dismantle 99999999999", "bad row '99999999999'", 13},
                    BadLine{"3 build 2 2 warp_gate", "unknown module type 'warp_gate'", 13},
                    // The panel's name, not the enumerator.
                    BadLine{"3 build 2 2 X-node", "unknown module type 'X-node'", 13},
                    BadLine{"3 react 6 fusion", "unknown reaction 'fusion'", 11},
                    BadLine{"3 react 6 H2O electrolysis", "unexpected 'electrolysis'", 15},
                    BadLine{"3 build 2 2", "too few words", 12},
                    BadLine{"3 react 6", "too few words", 10},
                    BadLine{"\t 3 dismantle 5 6", "unexpected '6'", 17},
                    // What the reason quotes is shown safely, one line.
                    BadLine{"3 bi\nld 2", "unknown verb 'bi\\nld'", 3},
                    BadLine{"3 \x1b[2Jbuild 2 2 storage", "unknown verb '\\x1b[2Jbuild'", 3},
                    BadLine{"3 build 2 2 st\xffrage", "unknown module type 'st\\xffrage'", 13}));
// clang-format on

TEST(ActionFileTest, ActionsComeOutOrderedByHourKeepingFileOrderWithinAnHour) {
    // The actions of one hour must keep the order of their lines, because each one can move the
    // rows that the next one names. An unstable sort could swap them.
    std::vector<Action> actions;
    int badLine = 0;
    std::string reason;
    ASSERT_TRUE(
        parseActions("# plan\n"
                     "7 dismantle 9\n"
                     "\n"
                     "3 build 2 2 storage\n"
                     "7 build 2 3 miner\n"
                     "3 dismantle 5",  // no line break at the end
                     actions, badLine, reason))
        << reason;
    // Stops the test on any other size, as the loop below indexes two arrays of four.
    ASSERT_EQ(actions.size(), 4u);
    const int hours[] = {3, 3, 7, 7};
    const int lines[] = {4, 6, 2, 5};
    for (std::size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i].hour, hours[i]) << i;
        EXPECT_EQ(actions[i].line, lines[i]) << i;
    }
}

TEST(ActionFileTest, TheFirstBadLineIsNamedByItsNumber) {
    std::vector<Action> actions;
    int badLine = 0;
    std::string reason;
    EXPECT_FALSE(parseActions("1 build 2 2 storage\n# fine\n\n2 explode 3\n4 bad\n", actions,
                              badLine, reason));
    EXPECT_EQ(badLine, 4);
    EXPECT_NE(reason.find("unknown verb 'explode'"), std::string::npos) << reason;
    int badColumn = 0;
    // The length is given because a plain C string would end at the NUL: 20 bytes for the first
    // line with its break, 16 up to the NUL, then the NUL and the last break make 38.
    EXPECT_FALSE(parseActions(std::string_view("1 build 2 2 storage\n  0 react 6 idle\0\n", 38),
                              actions, badLine, reason, &badColumn));
    EXPECT_EQ(badLine, 2);
    // Sixteen characters come before it, the two leading spaces included.
    EXPECT_EQ(badColumn, 17);  // the NUL byte
}

TEST(ActionFileTest, AFileThatCannotBeReadIsNamedWithTheReason) {
    std::vector<Action> actions;
    std::string error;
    // The error line names the option and the path in quotes, then the system's reason, so it can
    // be shown to the user as it is.
    EXPECT_FALSE(readActionFile("/nonexistent/actions.txt", actions, error));
    EXPECT_EQ(error,
              "--actions '/nonexistent/actions.txt': cannot read: No such file or directory");
    // Linux lets a directory be opened for reading and fails only the read itself, so this takes
    // another path than a missing file. Only the start of the line is compared; the system's
    // reason is left open.
    EXPECT_FALSE(readActionFile("/", actions, error));  // a directory
    EXPECT_EQ(error.rfind("--actions '/': cannot read: ", 0), 0u) << error;
}

}  // namespace
