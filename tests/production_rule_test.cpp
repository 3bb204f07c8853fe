// One production rule run on a store: its two patterns on rules of this file's
// own (the modules' and reactions' rows are tested as the modules run them).
#include "modules/production_rule.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/resource_store.h"
#include "tests/support/sim_test_support.h"

namespace {

using test_support::Change;

// A rule, the stocks it starts from and what must have changed after one run. Stock changes and
// flows are listed apart because they can differ: in the first case 1.5 kg of oxygen cannot cover
// 2.0, so that stock stays, yet the day's flow still shows -2.0, and the water already taken is
// not given back.
struct RuleCase {
    const char* name;
    ProductionRule rule;
    std::vector<Change> stocks;  // set before the run; the others hold 100 kg
    bool ran;
    std::vector<Change> moved;  // stock changes, in call order
    std::vector<Change> flows;  // the day's flows after the run
};

// clang-format off
const RuleCase CASES[] = {
    {"WithoutTestsTakesInOrderAndKeepsWhatItTookWhenALaterInputIsShort",
     {{}, {{WATER, 1.0}, {OXYGEN, 2.0}}, {{METHANE, 3.0}}},
     {{OXYGEN, 1.5}},
     false,
     {{WATER, -1.0}},
     {{WATER, -1.0}, {OXYGEN, -2.0}}},
    {"WithTestsTakesNothingWhenTheSecondTestFails",
     {{{WATER, 1.0}, {OXYGEN, 4.0}}, {{WATER, 1.0}, {OXYGEN, 2.0}}, {{METHANE, 3.0}}},
     {{OXYGEN, 3.0}},
     false,
     {},
     {}},
    {"WithTestsTakesItsOwnAmountsOnceTheTestsPass",
     {{{WATER, 1.0}, {OXYGEN, 4.0}}, {{WATER, 1.0}, {OXYGEN, 2.0}}, {{METHANE, 3.0}, {CARBON, 0.5}}},
     {{OXYGEN, 4.0}},
     true,
     {{WATER, -1.0}, {OXYGEN, -2.0}, {METHANE, 3.0}, {CARBON, 0.5}},
     {{WATER, -1.0}, {OXYGEN, -2.0}, {METHANE, 3.0}, {CARBON, 0.5}}},
    {"WithoutInputsAlwaysProduces",
     {{}, {}, {{WATER, 0.25}, {OXYGEN, 0.5}}},
     {{WATER, 0.0}, {OXYGEN, 0.0}},
     true,
     {{WATER, 0.25}, {OXYGEN, 0.5}},
     {{WATER, 0.25}, {OXYGEN, 0.5}}},
};
// clang-format on

class RunRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(RunRuleTest, MovesTheStoreAsItsPatternSays) {
    const RuleCase& c = GetParam();
    ResourceStore store;
    store.capacity = 1e6;
    for (const Change& stock : c.stocks) test_support::setStock(store, stock.id, stock.kg);
    // Rolled twice, so that neither the running day nor the last finished one still holds a flow
    // from before the run.
    store.rollDailyFlows();
    store.rollDailyFlows();
    test_support::Stocks expected = test_support::stocksOf(store);
    double expectedTotal = store.total;
    // The same changes in the same order as in the store round the total the same way, so it can
    // be compared exactly below.
    test_support::replay(c.moved, expected, expectedTotal);
    test_support::Stocks expectedFlows{};
    double flowTotal = 0.0;
    test_support::replay(c.flows, expectedFlows, flowTotal);

    EXPECT_EQ(runRule(store, c.rule), c.ran);

    test_support::expectSameStocks(test_support::stocksOf(store), expected, "stock");
    EXPECT_EQ(store.total, expectedTotal);
    // The flows are read from the last finished day, so the day of the run has to be closed first.
    store.rollDailyFlows();
    test_support::expectSameStocks(test_support::lastDayFlowsOf(store), expectedFlows, "flow");
}

INSTANTIATE_TEST_SUITE_P(Patterns, RunRuleTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<RuleCase>& p) {
                             return std::string(p.param.name);
                         });

TEST(TakesWhatItTestedTest, HoldsOnlyForTheSameResourcesInOrderAtMostAsMuch) {
    constexpr ProductionRule takesLess = {
        {{WATER, 2.0}, {OXYGEN, 1.0}}, {{WATER, 1.0}, {OXYGEN, 1.0}}, {}};
    // Water passes with 2.0 against 2.0; oxygen fails, as 1.5 is more than the 1.0 tested.
    constexpr ProductionRule takesMore = {
        {{WATER, 2.0}, {OXYGEN, 1.0}}, {{WATER, 2.0}, {OXYGEN, 1.5}}, {}};
    // Each resource's amounts agree, but the lists are compared by position, where water meets
    // oxygen.
    constexpr ProductionRule swapped = {
        {{WATER, 2.0}, {OXYGEN, 1.0}}, {{OXYGEN, 1.0}, {WATER, 2.0}}, {}};
    // A tested resource that is not taken fails too.
    constexpr ProductionRule takesOne = {{{WATER, 2.0}, {OXYGEN, 1.0}}, {{WATER, 2.0}}, {}};
    // Without tests there is nothing to compare, so this passes despite its two inputs.
    constexpr ProductionRule untested = {{}, {{WATER, 2.0}, {OXYGEN, 1.0}}, {}};
    EXPECT_TRUE(takesWhatItTested(takesLess));
    EXPECT_FALSE(takesWhatItTested(takesMore));
    EXPECT_FALSE(takesWhatItTested(swapped));
    EXPECT_FALSE(takesWhatItTested(takesOne));
    EXPECT_TRUE(takesWhatItTested(untested));
}

}  // namespace
