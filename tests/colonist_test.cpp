/*
 * Ticks one colonist for single hours against a store of 100 kg per resource and checks what it
 * takes, returns and prints. The tests establish the order of needs: food, then water, then waste
 * returned if both were there, then oxygen, then carbon dioxide returned if it could breathe.
 * Stocks show what really moved, while flows also show requests that failed. The flows must be
 * rolled once before the tick, to drop earlier ones, and once after it, before lastDayFlow is
 * read.
 */
#include "sim/colonist.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/station.h"
#include "tests/support/sim_test_support.h"

namespace {

using test_support::consoleOutput;
using test_support::setStock;
using namespace test_support::colonist_needs;

class ColonistTest : public testing::Test {
  protected:
    // A colonist of its own, ticked alone: the station's crew and modules stay idle.
    ColonistTest() : station(0.0, 0.0), colonist(station) { station.store.rollDailyFlows(); }

    std::string tickColonist() {
        return consoleOutput(station.console, [this] { colonist.tick(); });
    }

    // Must stay declared before colonist: members are built in this order, and the colonist is
    // constructed from the station.
    Station station;
    Colonist colonist;
};

TEST_F(ColonistTest, AWellSuppliedHourTakesAndReturnsTheExactHourlyAmounts) {
    EXPECT_TRUE(colonist.alive);
    EXPECT_EQ(tickColonist(), "");
    EXPECT_TRUE(colonist.alive);

    const ResourceStore& store = station.store;
    EXPECT_EQ(store.amount(FOOD), 100.0 - COLONIST_FOOD);
    EXPECT_EQ(store.amount(WATER), 100.0 - COLONIST_WATER);
    EXPECT_EQ(store.amount(ORGANIC_WASTE), 100.0 + COLONIST_WASTE);
    EXPECT_EQ(store.amount(OXYGEN), 100.0 - COLONIST_OXYGEN);
    EXPECT_EQ(store.amount(CARBON_DIOXIDE), 100.0 + COLONIST_CO2);
    // 2400 is 24 resources at 100 kg each. The terms stand in the order in which the colonist
    // makes its changes, so the exact comparison sees the same rounding.
    EXPECT_EQ(store.total, 2400.0 - COLONIST_FOOD - COLONIST_WATER + COLONIST_WASTE -
                               COLONIST_OXYGEN + COLONIST_CO2);

    // The flows show the rates themselves: 0.6 / 24, not the rounded 0.025.
    station.store.rollDailyFlows();
    // A stock near 100 is too coarse to show a difference in the last bit of so small a rate; a
    // flow that starts from zero keeps it.
    EXPECT_EQ(store.lastDayFlow(FOOD), -(0.6 / 24));
    EXPECT_NE(store.lastDayFlow(FOOD), -0.025);
    EXPECT_EQ(store.lastDayFlow(WATER), -(4.0 / 24));
    EXPECT_EQ(store.lastDayFlow(ORGANIC_WASTE), 4.0 / 24);
    EXPECT_EQ(store.lastDayFlow(OXYGEN), -(0.84 / 24));
    EXPECT_EQ(store.lastDayFlow(CARBON_DIOXIDE), 0.84 / 24);
}

// One hour of one colonist with some stocks emptied beforehand.
struct ShortageCase {
    const char* name;
    bool food, water, oxygen;  // whether the stock is there (100 kg) or empty
    // Expected changes of the stocks, in kg.
    double foodTaken, waterTaken, wasteReturned, oxygenTaken, co2Returned;
    // The whole console text of the hour; with two shortages the supply message comes before the
    // death message.
    const char* output;
    bool aliveAfter;
    // Expected flows (requests count even when they fail).
    double foodFlow, waterFlow, wasteFlow, oxygenFlow, co2Flow;
};

// Adds only the parameter; the fixture's freshly rolled station and lone colonist are used as they
// are.
class ColonistShortageTest : public ColonistTest,
                             public testing::WithParamInterface<ShortageCase> {};

TEST_P(ColonistShortageTest, ShortagesFollowTheOrderOfNeeds) {
    const ShortageCase& c = GetParam();
    ResourceStore& store = station.store;
    if (!c.food) setStock(store, FOOD, 0.0);
    if (!c.water) setStock(store, WATER, 0.0);
    if (!c.oxygen) setStock(store, OXYGEN, 0.0);
    // Rolled after the stocks are emptied, so that the flows checked below come from the tick
    // alone.
    store.rollDailyFlows();
    // Read after the emptying, so each is 0 or 100, and a failed request must leave it exactly
    // there.
    const double food0 = store.amount(FOOD), water0 = store.amount(WATER);
    const double oxygen0 = store.amount(OXYGEN);

    EXPECT_EQ(tickColonist(), c.output);
    EXPECT_EQ(colonist.alive, c.aliveAfter);

    EXPECT_EQ(store.amount(FOOD), food0 - c.foodTaken);
    EXPECT_EQ(store.amount(WATER), water0 - c.waterTaken);
    EXPECT_EQ(store.amount(ORGANIC_WASTE), 100.0 + c.wasteReturned);
    EXPECT_EQ(store.amount(OXYGEN), oxygen0 - c.oxygenTaken);
    EXPECT_EQ(store.amount(CARBON_DIOXIDE), 100.0 + c.co2Returned);

    store.rollDailyFlows();
    EXPECT_EQ(store.lastDayFlow(FOOD), c.foodFlow);
    // Tells a request that failed from one never made. Without food the water flow is 0, because
    // water is not asked for; with food but no water it is -COLONIST_WATER although the stock did
    // not move.
    EXPECT_EQ(store.lastDayFlow(WATER), c.waterFlow);
    EXPECT_EQ(store.lastDayFlow(ORGANIC_WASTE), c.wasteFlow);
    // Oxygen is requested in every case, whatever happened to food and water, so this flow is the
    // same in all rows.
    EXPECT_EQ(store.lastDayFlow(OXYGEN), c.oxygenFlow);
    EXPECT_EQ(store.lastDayFlow(CARBON_DIOXIDE), c.co2Flow);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ColonistShortageTest, testing::Values(
    //           name               food   water  oxygen food           water           waste           oxygen           co2           output                         alive  food flow       water flow       waste flow      oxygen flow       co2 flow
    ShortageCase{"NoFood",          false, true,  true,  0.0,           0.0,            0.0,            COLONIST_OXYGEN, COLONIST_CO2, "Out of food/water!\n",        true,  -COLONIST_FOOD, 0.0,             0.0,            -COLONIST_OXYGEN, COLONIST_CO2},
    ShortageCase{"FoodButNoWater",  true,  false, true,  COLONIST_FOOD, 0.0,            0.0,            COLONIST_OXYGEN, COLONIST_CO2, "Out of food/water!\n",        true,  -COLONIST_FOOD, -COLONIST_WATER, 0.0,            -COLONIST_OXYGEN, COLONIST_CO2},
    ShortageCase{"NoOxygen",        true,  true,  false, COLONIST_FOOD, COLONIST_WATER, COLONIST_WASTE, 0.0,             0.0,          "DEAD!\n",                     false, -COLONIST_FOOD, -COLONIST_WATER, COLONIST_WASTE, -COLONIST_OXYGEN, 0.0},
    ShortageCase{"NoWaterNoOxygen", true,  false, false, COLONIST_FOOD, 0.0,            0.0,            0.0,             0.0,          "Out of food/water!\nDEAD!\n", false, -COLONIST_FOOD, -COLONIST_WATER, 0.0,            -COLONIST_OXYGEN, 0.0},
    ShortageCase{"Nothing",         false, false, false, 0.0,           0.0,            0.0,            0.0,             0.0,          "Out of food/water!\nDEAD!\n", false, -COLONIST_FOOD, 0.0,             0.0,            -COLONIST_OXYGEN, 0.0}),
    [](const testing::TestParamInfo<ShortageCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST_F(ColonistTest, HungerAndThirstLeaveNoTraceOnceSuppliesReturn) {
    setStock(station.store, FOOD, 0.0);
    // Two days without food must print the same message each hour and not kill. Oxygen lasts
    // easily: 48 * 0.84 / 24 = 1.68 kg of the 100.
    for (int hour = 0; hour < 48; ++hour) {
        EXPECT_EQ(tickColonist(), "Out of food/water!\n");
    }
    ASSERT_TRUE(colonist.alive);
    setStock(station.store, FOOD, 1.0);
    EXPECT_EQ(tickColonist(), "");
    // Just one hour's ration is gone: the missed meals are not made up for.
    EXPECT_EQ(station.store.amount(FOOD), 1.0 - COLONIST_FOOD);
}

TEST_F(ColonistTest, ADeadColonistNeitherTakesNorReturnsNorComplains) {
    setStock(station.store, OXYGEN, 0.0);
    ASSERT_EQ(tickColonist(), "DEAD!\n");
    ASSERT_FALSE(colonist.alive);
    // Oxygen comes back and food goes, so a colonist still acting would breathe or complain;
    // silence and unchanged stocks then prove that it does neither.
    setStock(station.store, OXYGEN, 100.0);
    setStock(station.store, FOOD, 0.0);
    // Drops the flows of the fatal hour, which include the failed oxygen request and would
    // otherwise spoil the zero checks below.
    station.store.rollDailyFlows();
    // Taken after the stocks were altered by hand, so only the tick could cause a difference.
    const test_support::Stocks before = test_support::stocksOf(station.store);

    EXPECT_EQ(tickColonist(), "");
    EXPECT_FALSE(colonist.alive);
    test_support::expectSameStocks(test_support::stocksOf(station.store), before, "stock");
    station.store.rollDailyFlows();
    EXPECT_EQ(station.store.lastDayFlow(FOOD), 0.0);
    EXPECT_EQ(station.store.lastDayFlow(OXYGEN), 0.0);
}

}  // namespace
