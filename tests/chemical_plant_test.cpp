/*
 * Runs single hours of the chemical plant and compares them, to the last bit, with expected
 * amounts written out by hand. REACTIONS_TABLE feeds the parameterised suites: fullRun turns a row
 * into a list of signed changes, and expectHour replays that list on a snapshot of the store,
 * ticks the plant, then compares stocks, total and flows. The cases rest on the starting station
 * holding 100 kg of the resources involved. The later tests put two plants on one scarce input and
 * tick them through the station's module walk, where position decides which one runs.
 */
#include "modules/chemical_plant.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/station.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/starting_station.h"

namespace {

using test_support::Change;
using test_support::consoleOutput;
using test_support::setStock;

// Only ONE_INPUT is compared anywhere: it decides whether an hour skipped for want of input still
// shows a request in the flows.
enum Pattern { NO_INPUT, ONE_INPUT, TWO_INPUTS };

// One reaction: its number and name, and its hourly amounts in kg (all positive).
struct ReactionCase {
    // Becomes the last part of the test's name, where googletest wants unique names of letters and
    // digits; hence "CO2Carbon" here beside "CO2+C reduction" in name.
    const char* id;
    Reaction reaction;
    // Written out apart from the enumerator, so that reordering the enum fails a test instead of
    // silently shifting the numbers.
    int number;
    const char* name;
    Pattern pattern;
    // Differs from consumed in one row: the reverse shift tests for 1.428 / 24 of hydrogen but
    // takes 0.714 / 24.
    std::vector<Change> tested;    // must be in stock (for one input: the amount consumed)
    // The order matters even for the result: the total is compared exactly, and the same amounts
    // added in another order can round differently.
    std::vector<Change> consumed;  // taken, in this order
    std::vector<Change> products;  // given, in this order
};

// clang-format off
const ReactionCase REACTIONS_TABLE[] = {
    // id            reaction                 no  name                       pattern     tested                                                 consumed                                               products
    {"Idle",         IDLE,                    0,  "idle",                    NO_INPUT,   {},                                                    {},                                                    {}},
    {"Sabatier",     SABATIER,                1,  "sabatier",                TWO_INPUTS, {{CARBON_DIOXIDE, 20.0 / 24}, {HYDROGEN, 1.428 / 24}}, {{CARBON_DIOXIDE, 20.0 / 24}, {HYDROGEN, 1.428 / 24}}, {{METHANE, 21.42 / 24}}},
    {"Electrolysis", H2O_ELECTROLYSIS,        2,  "H2O electrolysis",        ONE_INPUT,  {{WATER, 20.0 / 24}},                                  {{WATER, 20.0 / 24}},                                  {{OXYGEN, 17.7 / 24}, {HYDROGEN, 2.2 / 24}}},
    {"DirectCO2",    DIRECT_CO2_REDUCTION,    3,  "direct CO2 reduction",    ONE_INPUT,  {{CARBON_DIOXIDE, 6.0 / 24}},                          {{CARBON_DIOXIDE, 6.0 / 24}},                          {{CARBON_MONOXIDE, 3.9 / 24}, {OXYGEN, 2.1 / 24}}},
    {"ReverseShift", REVERSE_WATER_GAS_SHIFT, 4,  "reverse water-gas shift", TWO_INPUTS, {{CARBON_DIOXIDE, 20.0 / 24}, {HYDROGEN, 1.428 / 24}}, {{CARBON_DIOXIDE, 20.0 / 24}, {HYDROGEN, 0.714 / 24}}, {{CARBON_MONOXIDE, 13.0 / 24}, {WATER, 6.66 / 24}}},
    {"Pyrolysis",    CH4_PYROLYSIS,           5,  "CH4 pyrolysis",           ONE_INPUT,  {{METHANE, 20.0 / 24}},                                {{METHANE, 20.0 / 24}},                                {{CARBON, 17.8 / 24}, {HYDROGEN, 2.2 / 24}}},
    {"CO2Carbon",    CO2_C_REDUCTION,         6,  "CO2+C reduction",         TWO_INPUTS, {{CARBON_DIOXIDE, 30.0 / 24}, {CARBON, 10.0 / 24}},    {{CARBON_DIOXIDE, 30.0 / 24}, {CARBON, 10.0 / 24}},    {{CARBON_MONOXIDE, 40.0 / 24}}},
};
// clang-format on

// A plant built into a free slot of the landing pad, ticked on its own.
class ChemicalPlantTest : public testing::Test {
  protected:
    // The cast gives null if slot 0 holds anything but a chemical plant. A constructor cannot use
    // ASSERT macros, so SetUp makes that check.
    ChemicalPlantTest() : station(test_support::startingStation()) {
        Module& pad = *station.rootModule->child(0);
        pad.buildInSlot(0, CHEMICAL_PLANT);
        plant = dynamic_cast<ChemicalPlant*>(pad.child(0));
    }

    // A fatal failure here keeps googletest from running the test body, which uses plant without
    // checking it.
    void SetUp() override { ASSERT_NE(plant, nullptr); }

    std::string tickPlant() {
        return consoleOutput(station.console, [this] { plant->tick(); });
    }

    // Ticks the plant and checks that the store moved exactly `moved`, in that
    // order, and that the day's flows hold exactly `flows`.
    void expectHour(const std::vector<Change>& moved, const std::vector<Change>& flows) {
        ResourceStore& store = station.store;
        // Closes the flows gathered so far, so that the roll after the tick publishes this one
        // hour and nothing from the set-up.
        store.rollDailyFlows();
        // The snapshot must come before the tick; replay then applies the expected changes to it
        // one by one, as the store should.
        test_support::Stocks expected = test_support::stocksOf(store);
        double expectedTotal = store.total;
        test_support::replay(moved, expected, expectedTotal);
        // Flows start from zero instead of from the stocks. The total is needed only for the call
        // to replay and is not checked.
        test_support::Stocks expectedFlows{};
        double flowTotal = 0.0;
        test_support::replay(flows, expectedFlows, flowTotal);

        EXPECT_EQ(tickPlant(), "");  // no reaction writes a message

        // Exact comparison works because the replay makes the same additions in the same order as
        // the tick, rounding at the same steps.
        test_support::expectSameStocks(test_support::stocksOf(store), expected, "stock");
        EXPECT_EQ(store.total, expectedTotal);
        store.rollDailyFlows();
        test_support::expectSameStocks(test_support::lastDayFlowsOf(store), expectedFlows, "flow");
    }

    Station station;
    // Points into the module tree owned by station, so it is valid only as long as the fixture's
    // station.
    ChemicalPlant* plant = nullptr;
};

// What a full run of the reaction moves, in call order.
std::vector<Change> fullRun(const ReactionCase& c) {
    // For Sabatier this gives carbon dioxide -20 / 24, hydrogen -1.428 / 24, methane +21.42 / 24.
    // IDLE gives an empty list, which expectHour reads as "nothing may change".
    std::vector<Change> moved;
    for (const Change& input : c.consumed) moved.push_back({input.id, -input.kg});
    moved.insert(moved.end(), c.products.begin(), c.products.end());
    return moved;
}

TEST_F(ChemicalPlantTest, ANewPlantIsIdle) {
    EXPECT_EQ(plant->reaction, IDLE);
    EXPECT_STREQ(plant->displayName(), "chemical plant (idle)");
}

class ReactionTest : public ChemicalPlantTest, public testing::WithParamInterface<ReactionCase> {
  protected:
    // The base SetUp has to run first, since it checks the pointer that the next line writes
    // through.
    void SetUp() override {
        ChemicalPlantTest::SetUp();
        plant->reaction = GetParam().reaction;
    }
};

TEST_P(ReactionTest, HasItsNumberAndNameAndShowsItInThePlantsName) {
    const ReactionCase& c = GetParam();
    EXPECT_EQ(static_cast<int>(c.reaction), c.number);
    EXPECT_STREQ(REACTIONS[c.reaction].name, c.name);
    EXPECT_EQ(std::string(plant->displayName()), std::string("chemical plant (") + c.name + ")");
}

TEST_P(ReactionTest, WithAmpleInputsAnHourMovesExactlyTheDailyAmountsOverTwentyFour) {
    // The same list serves twice because in a successful hour what is requested is also what
    // moves; the two differ only when a request fails.
    expectHour(fullRun(GetParam()), fullRun(GetParam()));
}

TEST_P(ReactionTest, ExactlyTheTestedAmountsAreEnough) {
    const ReactionCase& c = GetParam();
    // Pins the comparison as "at least", not "more than": a one-input reaction must run and leave
    // its input at exactly zero. Together with the next test this fixes the threshold to a single
    // double.
    for (const Change& input : c.tested) setStock(station.store, input.id, input.kg);
    expectHour(fullRun(c), fullRun(c));
}

TEST_P(ReactionTest, AnyInputJustShortOfItsTestSkipsTheHourLeavingTheOtherInputUntouched) {
    const ReactionCase& c = GetParam();
    // Shorts one input at a time while the others stay ample. IDLE has no inputs, so its loop body
    // does not run.
    for (const Change& input : c.tested) {
        SCOPED_TRACE(RESOURCES[input.id].displayName);
        // nextafter gives the largest double below the needed amount, the smallest shortage that
        // can be expressed.
        setStock(station.store, input.id, std::nextafter(input.kg, 0.0));
        // A one-input reaction asks for its input, which still counts in the flow;
        // a two-input one only tests, which leaves no trace.
        std::vector<Change> flows;
        // Electrolysis short of water, for instance, leaves the stock alone yet shows a flow of
        // -20 / 24.
        if (c.pattern == ONE_INPUT) flows.push_back({input.id, -input.kg});
        expectHour({}, flows);
        // Refills this input, so that in the next round only the other one is short.
        setStock(station.store, input.id, 100.0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReaction, ReactionTest, testing::ValuesIn(REACTIONS_TABLE),
                         [](const testing::TestParamInfo<ReactionCase>& p) {
                             return std::string(p.param.id);
                         });

// The reactions that produce something: every one but IDLE.
class ProductOrderTest : public ReactionTest {};

TEST_P(ProductOrderTest, InANearlyFullStoreTheFirstProductTakesTheRemainingRoom) {
    const ReactionCase& c = GetParam();
    ResourceStore& store = station.store;
    double taken = 0.0;
    // Amounts here are positive, so taken is the room the reaction itself frees before it delivers
    // anything.
    for (const Change& input : c.consumed) taken += input.kg;
    // After the inputs are taken the room is just under the first product.
    const double room = c.products[0].kg / 2;
    // Sabatier frees about 0.893 kg and is to find 0.446 kg of room, so the capacity is set some
    // 0.447 kg below the present total. The store is thus overfull until the inputs have been
    // taken.
    store.capacity = store.total - taken + room;

    tickPlant();

    const Change& first = c.products[0];
    EXPECT_GT(store.amount(first.id), 100.0);
    EXPECT_LT(store.amount(first.id), 100.0 + first.kg);
    // A tolerance is needed here: the room comes from subtracting large totals, which rounds
    // differently from adding room to 100.
    EXPECT_NEAR(store.amount(first.id), 100.0 + room, 1e-12);
    for (std::size_t i = 1; i < c.products.size(); ++i) {
        const Change& later = c.products[i];
        // Later products must find the store full and gain nothing. In the present table none of
        // them is also an input, so expected stays 100; the inner loop covers a reaction that
        // gives back something it takes.
        double expected = 100.0;
        for (const Change& input : c.consumed) {
            if (input.id == later.id) expected -= input.kg;
        }
        EXPECT_EQ(store.amount(later.id), expected) << RESOURCES[later.id].displayName;
    }
}

// Skipping one row relies on IDLE standing first in the table; the test reads products[0], which
// IDLE does not have.
INSTANTIATE_TEST_SUITE_P(Producing, ProductOrderTest,
                         testing::ValuesIn(std::begin(REACTIONS_TABLE) + 1,
                                           std::end(REACTIONS_TABLE)),
                         [](const testing::TestParamInfo<ReactionCase>& p) {
                             return std::string(p.param.id);
                         });

TEST_F(ChemicalPlantTest, TheReverseShiftNeedsTwiceTheHydrogenItTakes) {
    plant->reaction = REVERSE_WATER_GAS_SHIFT;
    const std::vector<Change> run = {{CARBON_DIOXIDE, -20.0 / 24},
                                     {HYDROGEN, -0.714 / 24},
                                     {CARBON_MONOXIDE, 13.0 / 24},
                                     {WATER, 6.66 / 24}};

    // Exactly what the reaction takes, something in between, and one step below what it tests for:
    // all three must skip the hour without a trace in the flows.
    for (double hydrogen : {0.714 / 24, 1.0 / 24, std::nextafter(1.428 / 24, 0.0)}) {
        SCOPED_TRACE(hydrogen);
        setStock(station.store, HYDROGEN, hydrogen);
        expectHour({}, {});
    }

    setStock(station.store, HYDROGEN, 1.428 / 24);
    expectHour(run, run);
    // Exact, since 1.428 is twice 0.714 in doubles as well, and the subtraction therefore leaves
    // precisely half.
    EXPECT_EQ(station.store.amount(HYDROGEN), 0.714 / 24);
}

TEST(ReactionNumberedTest, GivesTheReactionOfEachNumberAndNoneOutsideThem) {
    for (int number = 0; number < 7; ++number) {
        const std::optional<Reaction> reaction = reactionNumbered(number);
        ASSERT_TRUE(reaction.has_value()) << number;
        EXPECT_EQ(static_cast<int>(*reaction), number);
    }
    // Tries the direct neighbours of the valid range 0 to 6 and both ends of int.
    for (int number : {-1, 7, 10, INT_MIN, INT_MAX}) {
        EXPECT_FALSE(reactionNumbered(number).has_value()) << number;
    }
}

// The two plants of the initial layout, under the air processor, on one input.
struct SharedInputCase {
    const char* name;
    Reaction first, second;
    ResourceId input;
    // The cases use 1.5 * 20 / 24 = 1.25 kg: the first run takes 0.833 and leaves 0.417, short of
    // the 0.833 the second needs.
    double stock;             // enough for one run only
    ResourceId firstProduct;  // rises by firstGain when the first plant runs
    double firstGain;
    ResourceId secondProduct;  // stays when the second plant skips the hour
};

// Builds its own station instead of using ChemicalPlantTest, because it needs the two plants
// already standing under the air processor.
class SharedInputTest : public testing::TestWithParam<SharedInputCase> {};

TEST_P(SharedInputTest, TheFirstPlantInWalkOrderRunsAndTheSecondSkipsTheHour) {
    const SharedInputCase& c = GetParam();
    Station station(test_support::startingStation());
    Module& airProcessor = *station.rootModule->child(2);
    auto* first = dynamic_cast<ChemicalPlant*>(airProcessor.child(0));
    auto* second = dynamic_cast<ChemicalPlant*>(airProcessor.child(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->reaction = c.first;
    second->reaction = c.second;
    setStock(station.store, c.input, c.stock);
    const double firstBefore = station.store.amount(c.firstProduct);
    const double secondBefore = station.store.amount(c.secondProduct);

    // Ticks from the air processor down instead of the whole station, which keeps the hour to this
    // branch of the tree.
    station.tickModuleTree(airProcessor);

    EXPECT_EQ(station.store.amount(c.firstProduct), firstBefore + c.firstGain);
    // An unchanged second product shows that the skip was complete. The two cases swap the
    // reactions between the slots, so the outcome must follow the position, not the kind of
    // reaction.
    EXPECT_EQ(station.store.amount(c.secondProduct), secondBefore);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SharedInputTest, testing::Values(
    //              name                   first                    second                   input           stock            first product    gain         second product
    SharedInputCase{"SabatierBeforeShift", SABATIER,                REVERSE_WATER_GAS_SHIFT, CARBON_DIOXIDE, 1.5 * 20.0 / 24, METHANE,         21.42 / 24,  CARBON_MONOXIDE},
    SharedInputCase{"ShiftBeforeSabatier", REVERSE_WATER_GAS_SHIFT, SABATIER,                CARBON_DIOXIDE, 1.5 * 20.0 / 24, CARBON_MONOXIDE, 13.0 / 24,   METHANE}),
    [](const testing::TestParamInfo<SharedInputCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST(TwoPlantsTest, OnTheSameReactionOnlyOneRunsWhenTheInputSufficesForOne) {
    Station station(test_support::startingStation());
    Module& airProcessor = *station.rootModule->child(2);
    for (int slot : {0, 1}) {
        auto* plant = dynamic_cast<ChemicalPlant*>(airProcessor.child(slot));
        ASSERT_NE(plant, nullptr);
        plant->reaction = CH4_PYROLYSIS;
    }
    setStock(station.store, METHANE, 1.5 * 20.0 / 24);

    station.tickModuleTree(airProcessor);

    // Written as a subtraction, not as 0.5 * 20 / 24, to round as the store does. The products
    // below likewise show one run's gain, not two.
    EXPECT_EQ(station.store.amount(METHANE), 1.5 * 20.0 / 24 - 20.0 / 24);
    EXPECT_EQ(station.store.amount(CARBON), 100.0 + 17.8 / 24);
    EXPECT_EQ(station.store.amount(HYDROGEN), 100.0 + 2.2 / 24);
}

}  // namespace
