// The headless simulator's parts, driven in-process: command line, action
// lines, row numbering and the panel's rules, the CSV's numbers, and the run
// loop with its stop on a refused action or a broken invariant.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "marsbase_sim/action_file.h"
#include "marsbase_sim/base_actions.h"
#include "marsbase_sim/csv_writer.h"
#include "marsbase_sim/sim_options.h"
#include "marsbase_sim/simulator.h"
#include "modules/chemical_plant.h"
#include "modules/module_rates.h"
#include "sim/station.h"
#include "tests/sim_test_support.h"

namespace {

// Feeds text to the simulator's parsers and compares what comes out: option fields, actions, tree
// rows, CSV cells and notes. Action text goes through parseActionLine or parseActions, then
// reaches a Station either directly through applyAction or inside runSimulation. Tables of bad
// input pair a text with a fragment of the expected message, so the rest of the wording may change
// freely. BaseActionsTest holds a fresh station per test, while RunTest holds three temporary
// files and reads them back after a run. The split and read-back helpers turn CSV text into values
// that can be compared exactly.
constexpr double STORAGE_KG = module_rates::STORAGE_CAPACITY;

// Puts a program name in front, because a command line's first entry is not an option, so
// parse({}) passes a count of 1. The list is taken by value and the caller's copy is not changed.
// Unlike main's argv, the array has no null pointer after its last entry, so the parser has to
// stop at the count.
bool parse(std::vector<const char*> args, SimOptions& options, std::string& error) {
    args.insert(args.begin(), "marsbase-sim");
    return parseSimOptions(static_cast<int>(args.size()), args.data(), options, error);
}

// ---- command line -------------------------------------------------------

TEST(SimOptionsTest, AllOptionsAreReadIntoTheirFields) {
    SimOptions options;
    std::string error;
    // The values sit at the edges: 4294967295 is the largest 32-bit unsigned number, and the table
    // of refusals below holds the next one up. FOOD,water mixes upper and lower case to show that
    // case does not matter in resource names, and the result keeps the order typed.
    ASSERT_TRUE(
        parse({"--hours", "2000", "--seed", "4294967295", "--actions", "a.txt", "--flows", "--csv",
               "out.csv", "--every", "24", "--plot", "c.png", "--plot-resources", "FOOD,water"},
              options, error))
        << error;
    EXPECT_EQ(options.hours, 2000);
    EXPECT_TRUE(options.seedGiven);
    EXPECT_EQ(options.seed, 4294967295u);
    EXPECT_EQ(options.actionsPath, "a.txt");
    EXPECT_TRUE(options.flows);
    EXPECT_EQ(options.csvPath, "out.csv");
    EXPECT_EQ(options.every, 24);
    EXPECT_EQ(options.plotPath, "c.png");
    EXPECT_EQ(options.plotResources, (std::vector<ResourceId>{FOOD, WATER}));
}

TEST(SimOptionsTest,
     WithoutOptionalOnesTheTableGoesToStdoutEveryHourAndTheChartHasTheDefaultLines) {
    SimOptions options;
    std::string error;
    // Zero hours is a valid run and differs from leaving --hours out, which is refused.
    ASSERT_TRUE(parse({"--hours", "0"}, options, error)) << error;
    EXPECT_EQ(options.hours, 0);
    EXPECT_FALSE(options.seedGiven);
    EXPECT_EQ(options.csvPath, "-");
    EXPECT_EQ(options.every, 1);
    EXPECT_FALSE(options.flows);
    EXPECT_EQ(options.plotResources,
              (std::vector<ResourceId>{OXYGEN, WATER, FOOD, HYDROPONIC_NUTRIENTS, CARBON_DIOXIDE,
                                       ORGANIC_WASTE}));
}

TEST(SimOptionsTest, HelpAndVersionNeedNoHoursAndRunNothing) {
    for (const char* option : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(option);
        // A fresh SimOptions for each option, so that a flag set by --help cannot carry over into
        // the check of --version.
        SimOptions options;
        std::string error;
        ASSERT_TRUE(parse({option}, options, error)) << error;
        EXPECT_EQ(options.help, std::string_view(option) != "--version");
        EXPECT_EQ(options.version, std::string_view(option) == "--version");
    }
}

// One refused command line, given without the program name, which parse() adds.
struct BadCommandLine {
    std::vector<const char*> args;
    const char* reason;  // part of the error
};

// GoogleTest prints a failing case through this operator; without it the parameter would show as
// raw bytes. The quotes make an empty argument visible: {"--hours", ""} prints as '--hours' ''.
std::ostream& operator<<(std::ostream& out, const BadCommandLine& c) {
    for (const char* arg : c.args) out << '\'' << arg << "' ";
    return out;
}

class SimOptionsRejectTest : public testing::TestWithParam<BadCommandLine> {};

TEST_P(SimOptionsRejectTest, BadCommandLineIsRefusedWithItsReason) {
    SimOptions options;
    std::string error;
    EXPECT_FALSE(parse(GetParam().args, options, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Numbers must use up the whole word and fit their type: 12x and 1e3 are refused rather than read
// as 12 and 1, and 2147483648 is one more than a 32-bit int holds. An empty piece of a resource
// list counts as a name, so "oxygen," fails on its second, empty entry instead of being read as
// oxygen alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimOptionsRejectTest,
    testing::Values(
        BadCommandLine{{}, "--hours N is required"},
        BadCommandLine{{"--seed", "1"}, "--hours N is required"},
        BadCommandLine{{"--hours"}, "--hours needs a value"},
        BadCommandLine{{"--hours", "-5"}, "--hours must not be negative"},
        BadCommandLine{{"--hours", "12x"}, "'12x'"},
        BadCommandLine{{"--hours", ""}, "--hours: not a whole number"},
        BadCommandLine{{"--hours", "1e3"}, "'1e3'"},
        BadCommandLine{{"--hours", "2147483648"}, "'2147483648'"},
        BadCommandLine{{"--hours", "10", "--seed", "-1"}, "--seed: not a whole number"},
        BadCommandLine{{"--hours", "10", "--seed", "4294967296"}, "'4294967296'"},
        BadCommandLine{{"--hours", "10", "--every", "0"}, "--every"},
        BadCommandLine{{"--hours", "10", "--bogus"}, "unknown option '--bogus'"},
        BadCommandLine{{"--hours", "10", "extra"}, "unexpected argument 'extra'"},
        BadCommandLine{{"--hours", "10", "--csv", ""}, "--csv needs a file name"},
        BadCommandLine{{"--hours", "10", "--plot", "c.png", "--plot-resources", "oxygen,argonn"},
                       "unknown resource 'argonn'"},
        BadCommandLine{{"--hours", "10", "--plot", "c.png", "--plot-resources", ""},
                       "unknown resource ''"},
        BadCommandLine{{"--hours", "10", "--plot", "c.png", "--plot-resources", "oxygen,"},
                       "unknown resource ''"},
        // The display names are not the CSV's names.
        BadCommandLine{{"--hours", "10", "--plot", "c.png", "--plot-resources", "oxygen (O2)"},
                       "unknown resource 'oxygen (O2)'"},
        BadCommandLine{{"--hours", "10", "--plot-resources", "oxygen"},
                       "--plot-resources needs --plot"},
        BadCommandLine{{"--hours", "10", "--ledger", ""}, "--ledger needs a file name"},
        BadCommandLine{{"--hours", "10", "--plot-ledger", "oxygen (O2)", "l.png"},
                       "--plot-ledger: unknown resource 'oxygen (O2)'"},
        BadCommandLine{{"--hours", "10", "--plot-ledger", "oxygen", ""},
                       "--plot-ledger needs a file name"},
        BadCommandLine{{"--hours", "10", "--plot-ledger", "oxygen"},
                       "--plot-ledger needs a resource and a file name"}));

TEST(SimOptionsTest, TheLedgerOptionsAreReadIntoTheirFields) {
    SimOptions options;
    std::string error;
    // --hours comes last here, so the check that it is present cannot be made until all arguments
    // are read. --plot-ledger takes two values, the resource and then the file.
    ASSERT_TRUE(
        parse({"--ledger", "l.csv", "--plot-ledger", "Carbon_Dioxide", "l.png", "--hours", "5"},
              options, error))
        << error;
    EXPECT_EQ(options.ledgerPath, "l.csv");
    EXPECT_EQ(options.plotLedgerResource, CARBON_DIOXIDE);
    EXPECT_EQ(options.plotLedgerPath, "l.png");
    EXPECT_EQ(options.hours, 5);
}

// ---- action lines -------------------------------------------------------

struct GoodLine {
    const char* text;
    // The initialisers in the table run in the order hour, verb, row, slot, module type, reaction,
    // line. Fields that a verb does not use hold fillers, such as OPS_CENTER for a dismantle.
    Action expected;  // line number not compared
};

std::ostream& operator<<(std::ostream& out, const GoodLine& c) { return out << c.text; }

class ActionLineTest : public testing::TestWithParam<GoodLine> {};

TEST_P(ActionLineTest, ActionLineIsReadIntoItsFields) {
    Action action;
    bool isAction = false;
    std::string reason;
    ASSERT_TRUE(parseActionLine(GetParam().text, action, isAction, reason)) << reason;
    ASSERT_TRUE(isAction);
    const Action& expected = GetParam().expected;
    EXPECT_EQ(action.hour, expected.hour);
    EXPECT_EQ(action.verb, expected.verb);
    EXPECT_EQ(action.row, expected.row);
    // Slot and module type are compared for a build alone and the reaction for a react alone,
    // since for other verbs the expected values are just fillers. A new verb with operands of its
    // own needs its own branch here, or its fields go unchecked.
    if (expected.verb == Verb::BUILD) {
        EXPECT_EQ(action.slot, expected.slot);
        EXPECT_EQ(action.moduleType, expected.moduleType);
    }
    if (expected.verb == Verb::REACT) {
        EXPECT_EQ(action.reaction, expected.reaction);
    }
}

// Covers leading blanks, tabs, a comment after the action and the carriage return left by Windows
// line ends. Type and reaction names match in upper or lower case. Slot 7 passes here although a
// module's slots are 0 to 3; applyAction is what refuses such a slot.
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

TEST(ActionLineTest, BlankLinesAndCommentsHoldNoAction) {
    for (const char* text : {"", "   \t", "# 3 build 2 2 storage", "   # note"}) {
        Action action;
        // Starts as true so that the test fails if the parser leaves the flag alone. Returning
        // true with isAction false means the line is fine but holds nothing to do.
        bool isAction = true;
        std::string reason;
        EXPECT_TRUE(parseActionLine(text, action, isAction, reason)) << text;
        EXPECT_FALSE(isAction) << text;
    }
}

struct BadLine {
    const char* text;
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const BadLine& c) { return out << c.text; }

class ActionLineRejectTest : public testing::TestWithParam<BadLine> {};

TEST_P(ActionLineRejectTest, BadActionLineIsRefusedWithItsReason) {
    Action action;
    bool isAction = false;
    std::string reason;
    EXPECT_FALSE(parseActionLine(GetParam().text, action, isAction, reason));
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

// Verbs are case-sensitive, unlike module types and reactions: Build is unknown while
// HYDROPONIC_FARM is accepted. 99999999999 does not fit an int and is reported as a bad row rather
// than wrapped. Extra words are refused too, so a reaction name typed with a space fails on its
// second word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionLineRejectTest,
    testing::Values(BadLine{"3 bild 2 2 storage", "unknown verb 'bild'"},
                    BadLine{"3 Build 2 2 storage", "unknown verb 'Build'"},
                    BadLine{"x build 2 2 storage", "bad hour 'x'"},
                    BadLine{"-1 dismantle 5", "hour must not be negative"},
                    BadLine{"3", "missing verb"}, BadLine{"3 build two 2 storage", "bad row 'two'"},
                    BadLine{"3 build 2 2.5 storage", "bad slot '2.5'"},
                    BadLine{"3 dismantle 99999999999", "bad row '99999999999'"},
                    BadLine{"3 build 2 2 warp_gate", "unknown module type 'warp_gate'"},
                    // The panel's name, not the enumerator.
                    BadLine{"3 build 2 2 X-node", "unknown module type 'X-node'"},
                    BadLine{"3 react 6 fusion", "unknown reaction 'fusion'"},
                    BadLine{"3 react 6 H2O electrolysis", "unexpected 'electrolysis'"},
                    BadLine{"3 build 2 2", "too few words"}, BadLine{"3 react 6", "too few words"},
                    BadLine{"3 dismantle 5 6", "unexpected '6'"}));

TEST(ActionFileTest, ActionsComeOutOrderedByHourKeepingFileOrderWithinAnHour) {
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
}

TEST(ActionFileTest, AFileThatCannotBeReadIsNamedWithTheReason) {
    std::vector<Action> actions;
    std::string error;
    EXPECT_FALSE(readActionFile("/nonexistent/actions.txt", actions, error));
    // rfind with position 0 looks for a match at the start and nowhere else, so a result of 0
    // means the error begins with this text. The system's own reason follows it and is not
    // compared, as its wording varies.
    EXPECT_EQ(error.rfind("/nonexistent/actions.txt: cannot read: ", 0), 0u) << error;
    // On POSIX systems a directory can be opened for reading and then fails at the first read, so
    // checking the open alone would not catch this case.
    EXPECT_FALSE(readActionFile("/", actions, error));  // a directory
    EXPECT_EQ(error.rfind("/: cannot read: ", 0), 0u) << error;
}

// ---- rows and the panel's rules -----------------------------------------

class BaseActionsTest : public testing::Test {
  protected:
    BaseActionsTest() : station(19.33, -33.25) {}

    Action act(const char* line) {
        Action action;
        bool isAction = false;
        std::string reason;
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so do
        // not compile in a function that returns one.
        EXPECT_TRUE(parseActionLine(line, action, isAction, reason)) << reason;
        return action;
    }

    // Carries the action out at once; no hour passes, whatever hour the line names. On refusal it
    // returns false and the explanation is in reason.
    bool apply(const char* line, std::string& reason) {
        return applyAction(station, act(line), reason);
    }

    int typeAt(int row) {
        Module* module = moduleAtRow(*station.rootModule, row);
        // -1 stands for a row with no module, so the tables of expected types can end with it and
        // check that no further row exists.
        return module == nullptr ? -1 : module->type;
    }

    Station station;
};

TEST_F(BaseActionsTest, RowsOfTheInitialLayoutFollowThePanelsPreOrder) {
    // Pre-order gives a module its row before its children and finishes its subtree before the
    // next sibling. The habitat is row 2 with its children at 3 and 4, the air processor is row 5
    // with its two plants at 6 and 7, and the storage is row 8.
    const int expected[] = {
        OPS_CENTER,    LANDING_PAD,    HABITAT,        HYDROPONIC_FARM, WASTE_RECYCLER,
        AIR_PROCESSOR, CHEMICAL_PLANT, CHEMICAL_PLANT, STORAGE,         -1};
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(typeAt(row), expected[row]) << "row " << row;
    }
    EXPECT_EQ(typeAt(-1), -1);
    EXPECT_EQ(moduleAtRow(*station.rootModule, 6), station.rootModule->child(2)->child(0));
    EXPECT_EQ(moduleAtRow(*station.rootModule, 7), station.rootModule->child(2)->child(1));
}

TEST_F(BaseActionsTest, ABuiltModuleTakesItsPreOrderRowAndMovesTheRowsAfterIt) {
    std::string reason;
    ASSERT_TRUE(apply("0 build 1 2 miner", reason)) << reason;   // under the landing pad
    ASSERT_TRUE(apply("0 build 3 2 x_node", reason)) << reason;  // row 3 is the habitat now
    // A row comes from the place in the tree, not from the time of building. The miner under row 1
    // becomes row 2 and pushes the habitat to 3; the node in the habitat's slot 2 then follows the
    // farm at 4 and the recycler at 5, and so becomes row 6.
    const int expected[] = {OPS_CENTER,      LANDING_PAD,    MINER,   HABITAT,
                            HYDROPONIC_FARM, WASTE_RECYCLER, X_NODE,  AIR_PROCESSOR,
                            CHEMICAL_PLANT,  CHEMICAL_PLANT, STORAGE, -1};
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(typeAt(row), expected[row]) << "row " << row;
    }
}

TEST_F(BaseActionsTest, BuildingStorageAddsItsCapacityAndDismantlingItTakesItAway) {
    std::string reason;
    ASSERT_TRUE(apply("0 build 2 2 storage", reason)) << reason;
    EXPECT_EQ(station.store.capacity, 2 * STORAGE_KG);
    // The new storage sits in slot 2 of the habitat, after its children at rows 3 and 4, so it
    // gets row 5. The initial storage moves to row 9 and is back at 8 once row 5 is dismantled.
    EXPECT_EQ(typeAt(5), STORAGE);
    ASSERT_TRUE(apply("0 dismantle 5", reason)) << reason;
    EXPECT_EQ(station.store.capacity, STORAGE_KG);
    EXPECT_EQ(station.rootModule->child(1)->child(2), nullptr);
    ASSERT_TRUE(apply("0 dismantle 8", reason)) << reason;  // the initial storage
    EXPECT_EQ(station.store.capacity, 0.0);
    // Removing storage lowers the capacity but discards nothing, so the total can stand above the
    // capacity. Code that works out free room must allow for a negative result.
    EXPECT_EQ(station.store.total, 2400.0);  // the stocks stay
    EXPECT_EQ(typeAt(8), -1);
}

TEST_F(BaseActionsTest, BuildMakesTheGamesClassForFarmsAndChemicalPlants) {
    std::string reason;
    ASSERT_TRUE(apply("0 build 8 0 hydroponic_farm", reason)) << reason;
    ASSERT_TRUE(apply("0 build 8 1 chemical_plant", reason)) << reason;
    // The storage at row 8 receives both modules, in slots 0 and 1, which makes them rows 9 and
    // 10.
    EXPECT_STREQ(moduleAtRow(*station.rootModule, 9)->displayName(), "hydroponic farm (0% grown)");
    EXPECT_STREQ(moduleAtRow(*station.rootModule, 10)->displayName(), "chemical plant (idle)");
}

TEST_F(BaseActionsTest, ReactSetsTheReactionOfThePlantAtThatRow) {
    std::string reason;
    ASSERT_TRUE(apply("0 react 7 ch4_pyrolysis", reason)) << reason;
    auto* first = dynamic_cast<ChemicalPlant*>(moduleAtRow(*station.rootModule, 6));
    auto* second = dynamic_cast<ChemicalPlant*>(moduleAtRow(*station.rootModule, 7));
    // The casts give null if a row holds another class, and the fatal check stops the test before
    // the pointers are used. Both plants are looked at, so that a change made to the wrong one of
    // the pair is noticed.
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->reaction, IDLE);
    EXPECT_EQ(second->reaction, CH4_PYROLYSIS);
}

struct RefusedAction {
    const char* line;
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const RefusedAction& c) { return out << c.line; }

// Uses WithParamInterface because BaseActionsTest already derives from testing::Test;
// TestWithParam would bring in that base a second time.
class RefusedActionTest : public BaseActionsTest,
                          public testing::WithParamInterface<RefusedAction> {};

TEST_P(RefusedActionTest, WhatThePanelRefusesIsRefusedAndLeavesTheBaseAsItWas) {
    std::string reason;
    EXPECT_FALSE(apply(GetParam().line, reason));
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
    // A refusal has to come before any change. The layout and the capacity are compared again
    // after the failed action, so a partly done build or dismantle shows up here.
    const int expected[] = {
        OPS_CENTER,    LANDING_PAD,    HABITAT,        HYDROPONIC_FARM, WASTE_RECYCLER,
        AIR_PROCESSOR, CHEMICAL_PLANT, CHEMICAL_PLANT, STORAGE,         -1};
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(typeAt(row), expected[row]) << "row " << row;
    }
    EXPECT_EQ(station.store.capacity, STORAGE_KG);
}

// Slots outside 0..3 are refused on both sides, and so are rows below 0 or past the last. The root
// can never be dismantled, nor can a module that still has children, which would otherwise be lost
// with it. The quoted names are display names, hence the farm's growth figure.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedActionTest,
    testing::Values(RefusedAction{"0 build 9 0 miner", "no module at row 9"},
                    RefusedAction{"0 build -1 0 miner", "no module at row -1"},
                    RefusedAction{"0 build 0 3 miner", "slot 3 of row 0 (ops center) is occupied"},
                    RefusedAction{"0 build 2 4 miner", "slot 4 is outside 0..3"},
                    RefusedAction{"0 build 2 -1 miner", "slot -1 is outside 0..3"},
                    RefusedAction{"0 dismantle 0", "root module"},
                    RefusedAction{"0 dismantle 2", "row 2 (habitat) has modules in its slots"},
                    RefusedAction{"0 dismantle 9", "no module at row 9"},
                    RefusedAction{"0 react 8 sabatier", "row 8 (storage) is not a chemical plant"},
                    RefusedAction{"0 react 3 sabatier",
                                  "row 3 (hydroponic farm (0% grown)) is not a chemical plant"},
                    RefusedAction{"0 react 12 sabatier", "no module at row 12"}));

// ---- CSV numbers --------------------------------------------------------

double readBack(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so end must be at the terminator.
    // Otherwise a cell such as 12x would pass as 12.
    EXPECT_EQ(*end, '\0') << text;
    return value;
}

std::string formatted(double value) {
    char text[NUMBER_CHARS];
    // formatNumber returns the end of what it wrote, and the string is built from that range, so
    // no terminator is needed in the buffer.
    return std::string(text, formatNumber(text, text + sizeof text, value));
}

TEST(CsvNumberTest, EveryNumberReadsBackAsTheSameDouble) {
    const double values[] = {0.0,
                             100.0,
                             2400.0,
                             0.6 / 24,
                             100 - 10 * (0.84 / 24),
                             0.1 + 0.2,
                             1.0 / 3,
                             -41.0 / 24,
                             5e-324,  // the smallest subnormal
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             123456789012345678.0,
                             -0.0};
    for (double value : values) {
        const std::string text = formatted(value);
        const double back = readBack(text);
        // Compares bytes because == treats -0.0 and 0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

TEST(CsvNumberTest, NumbersAreWrittenInTheirShortestForm) {
    EXPECT_EQ(formatted(100.0), "100");
    // 10000 and 1e+04 are equally long; the plain form is the one expected.
    EXPECT_EQ(formatted(10000.0), "10000");
    EXPECT_EQ(formatted(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(formatted(99.75), "99.75");
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line break adds no empty line: "a\nb\n" and "a\nb" both give a and b. An empty line
    // in the middle is kept.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Keeps empty fields, so positions stay true: "a,,b" gives three fields and an empty line gives
// one. Quotes are not understood, so a comma inside quotes would still split.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

TEST(CsvWriterTest, ARowHoldsTheStationsStateWithTheLastDayFlowsAfterTheStocks) {
    Station station(19.33, -33.25);
    {
        sim_test::ConsoleBuffer messages(station.console);  // out of the test's output
        // Thirty hours go past the end of the first day at 24, so there is a finished day whose
        // flows can be shown.
        for (int hour = 1; hour <= 30; ++hour) {
            station.tick(hour);
        }
    }
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    CsvWriter writer(file, true);
    writer.writeHeader();
    writer.writeRow(30, station);
    const std::vector<std::string> lines = splitLines(sim_test::contents(file));
    // Closed before the fatal checks, which would leave the test early and leak the file.
    std::fclose(file);
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> header = splitFields(lines[0]);
    const std::vector<std::string> row = splitFields(lines[1]);
    ASSERT_EQ(header.size(), 52u);
    ASSERT_EQ(row.size(), 52u);
    EXPECT_EQ(row[0], "30");
    EXPECT_EQ(row[1], "10");
    EXPECT_EQ(readBack(row[2]), station.store.total);
    EXPECT_EQ(readBack(row[3]), station.store.capacity);
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const auto resource = static_cast<ResourceId>(id);
        // Four leading columns, then 24 stocks from column 4 and 24 flows from column 28, which
        // makes 52. Exact comparison is right because written numbers read back as the same
        // double. A new resource shifts the flows, and the constants 28 and 52 must follow.
        EXPECT_EQ(readBack(row[4 + id]), station.store.amount(resource)) << header[4 + id];
        EXPECT_EQ(header[28 + id], "flow_" + header[4 + id]);
        EXPECT_EQ(readBack(row[28 + id]), station.store.lastDayFlow(resource)) << header[28 + id];
    }
    EXPECT_NE(station.store.lastDayFlow(FOOD), 0.0);  // the day has rolled over: flows are in
}

// ---- the run loop -------------------------------------------------------

class RunTest : public testing::Test {
  protected:
    RunTest() : csv(std::tmpfile()), console(std::tmpfile()), notes(std::tmpfile()) {}
    ~RunTest() override {
        // Closes whatever file the member holds now; a test may have swapped in another one.
        std::fclose(csv);
        std::fclose(console);
        std::fclose(notes);
    }

    // Runs the plan with a fixed seed and replaces rows, messages and noteText with what the files
    // then hold. It does not empty the files itself, so a second call in one test needs a new csv
    // file.
    int run(int hours, const std::string& actionText, const HourCheck& check = nullptr,
            int every = 1) {
        std::vector<Action> actions;
        int badLine = 0;
        std::string reason;
        EXPECT_TRUE(parseActions(actionText, actions, badLine, reason)) << reason;
        SimOptions options;
        options.hours = hours;
        options.seedGiven = true;
        options.seed = 7;
        options.every = every;
        const int code = runSimulation(options, actions, "plan.txt", csv, console, notes, check);
        messages = sim_test::contents(console);
        rows = splitLines(sim_test::contents(csv));
        if (!rows.empty()) rows.erase(rows.begin());  // the header
        noteText = sim_test::contents(notes);
        return code;
    }

    // Column `column` of the row of `hour`, which must have been written.
    std::string at(int hour, int column) {
        // Searches by the hour written in the row, not by position, so it also works when every is
        // above 1 and hours are skipped.
        for (const std::string& row : rows) {
            std::vector<std::string> fields = splitFields(row);
            if (fields[0] == std::to_string(hour)) return fields[column];
        }
        ADD_FAILURE() << "no row for hour " << hour;
        return "";
    }

    // The column of the store's capacity, the same index 3 that CsvWriterTest reads.
    static constexpr int CAPACITY = 3;
    std::FILE* csv;
    std::FILE* console;  // the simulation's messages
    std::FILE* notes;
    std::vector<std::string> rows;
    std::string messages;
    std::string noteText;
};

TEST_F(RunTest, TheRowOfAnHourShowsTheStateAfterThatHoursActions) {
    ASSERT_EQ(run(6, "0 build 2 2 storage\n4 dismantle 5\n"), EXIT_OK) << noteText;
    ASSERT_EQ(rows.size(), 7u);
    // The action of hour 0 already shows in row 0, and the dismantle of hour 4 in row 4 rather
    // than row 5. Hours 0 to 6 make seven rows.
    const char* expected[] = {"20000", "20000", "20000", "20000", "10000", "10000", "10000"};
    for (int hour = 0; hour <= 6; ++hour) {
        EXPECT_EQ(at(hour, CAPACITY), expected[hour]) << "hour " << hour;
    }
    EXPECT_NE(noteText.find("6 hours run, seed 7, crew 10 of 10 alive, no deaths"),
              std::string::npos)
        << noteText;
}

TEST_F(RunTest, ARefusedActionStopsTheRunAfterTheRowsAlreadyWritten) {
    ASSERT_EQ(run(10, "# plan\n2 build 2 2 storage\n3 dismantle 2\n"), EXIT_BAD_INPUT);
    ASSERT_EQ(rows.size(), 3u);  // hours 0, 1 and 2
    EXPECT_EQ(at(2, CAPACITY), "20000");
    // The note names the plan's line and the hour, both 3 here. The habitat is still row 2,
    // because the storage built under it took a later row, and it is refused for having children.
    EXPECT_NE(noteText.find("plan.txt:3: hour 3: cannot dismantle: row 2 (habitat) has modules"),
              std::string::npos)
        << noteText;
    EXPECT_NE(noteText.find("3 hours run"), std::string::npos) << noteText;
}

TEST_F(RunTest, ABrokenInvariantStopsTheRunAtThatHourWithItsDescription) {
    auto check = [](const Station&, int hour) -> std::string {
        // A check returns an empty text while the invariant holds and a description once it is
        // broken. It runs before the row is written, so the broken hour 4 leaves no row.
        return hour == 4 ? "stock of food is -1 kg" : "";
    };
    ASSERT_EQ(run(10, "", check), EXIT_INVARIANT_BROKEN);
    EXPECT_EQ(rows.size(), 4u);  // hours 0 to 3
    EXPECT_NE(noteText.find("hour 4: invariant broken: stock of food is -1 kg"), std::string::npos)
        << noteText;
}

TEST_F(RunTest, EveryKPrintsHourZeroEachKthHourAndTheLastHour) {
    ASSERT_EQ(run(25, "", nullptr, 10), EXIT_OK);
    std::vector<std::string> hours;
    for (const std::string& row : rows) hours.push_back(splitFields(row)[0]);
    // 25 is not a multiple of 10 but is written as the last hour, so the table always ends with
    // the final state.
    EXPECT_EQ(hours, (std::vector<std::string>{"0", "10", "20", "25"}));
}

TEST_F(RunTest, TheSameSeedGivesTheSameTable) {
    // Hours enough for the farm to harvest, so that rand() counts.
    const std::string plan = "0 react 6 h2o_electrolysis\n200 build 2 2 hydroponic_farm\n";
    ASSERT_EQ(run(400, plan), EXIT_OK);
    // A copy, since the next run() overwrites rows.
    const std::vector<std::string> first = rows;
    std::FILE* again = std::tmpfile();
    // After the swap, again holds the used file and is closed, while csv is the new one for the
    // destructor to close. Without this the second read would find both tables in one file.
    // Running twice in one process also shows that each run seeds rand() afresh instead of
    // carrying on its sequence.
    std::swap(again, csv);
    std::fclose(again);
    ASSERT_EQ(run(400, plan), EXIT_OK);
    EXPECT_EQ(rows, first);
}

}  // namespace
