/*
 * Plays a starting station hour by hour and checks the order of work within a tick: the whole crew
 * first, then the modules in tree order. The fixture builds a new station for each test, and its
 * tick() hands back what the hour printed, so a test can compare console text, crew and stocks.
 * Expected amounts are mostly built by the same run of small additions that the store goes
 * through, because the doubles are compared exactly.
 */
#include "sim/station.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/hydroponic_farm.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/starting_station.h"

namespace {

using test_support::consoleOutput;
using test_support::setStock;
using namespace test_support::colonist_needs;

// Zero times gives "", which is also what a silent hour prints, so the case where all ten breathe
// needs no branch: 10 - 10 = 0 lines.
std::string repeated(const std::string& line, int times) {
    std::string lines;
    for (int i = 0; i < times; ++i) lines += line;
    return lines;
}

class StationTest : public testing::Test {
  protected:
    StationTest() : station(test_support::startingStation()) {}

    // The hour number is passed on as it is and decides when the daily flows roll over, so tests
    // that look at flows must count upwards without gaps.
    std::string tick(int hour) {
        return consoleOutput(station.console, [this, hour] { station.tick(hour); });
    }

    Station station;
};

TEST_F(StationTest, ANewStationHasTenLivingColonistsFullStocksAndOneStorageModule) {
    EXPECT_EQ(station.latitude, 19.33);
    EXPECT_EQ(station.longitude, -33.25);
    EXPECT_STREQ(station.name, "Dunra Station");
    EXPECT_EQ(station.initialCrew, 10);
    ASSERT_EQ(station.crew.size(), 10u);
    for (const auto& colonist : station.crew) {
        ASSERT_NE(colonist, nullptr);
        EXPECT_TRUE(colonist->alive);
    }
    EXPECT_EQ(station.store.total, 2400.0);
    EXPECT_EQ(station.store.capacity, 10000.0);
    // 100 kg of each resource and a total of 2400 kg agree only while there are 24 resources; a
    // new one changes the total expected above.
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        EXPECT_EQ(station.store.amount(static_cast<ResourceId>(id)), 100.0)
            << RESOURCES[id].displayName;
    }
    ASSERT_NE(station.rootModule, nullptr);
    EXPECT_EQ(station.rootModule->type, OPS_CENTER);
}

TEST_F(StationTest, TheFirstHourRunsEveryColonistThenEveryModuleInTreeOrder) {
    std::vector<test_support::Change> hour;
    // Five changes for each of ten colonists, 50 in all, before the first module's. The order is
    // part of the expectation, since the total is compared exactly and floating-point sums depend
    // on the order of their terms.
    for (int i = 0; i < 10; ++i) {
        hour.insert(hour.end(), {{FOOD, -COLONIST_FOOD},
                                 {WATER, -COLONIST_WATER},
                                 {ORGANIC_WASTE, COLONIST_WASTE},
                                 {OXYGEN, -COLONIST_OXYGEN},
                                 {CARBON_DIOXIDE, COLONIST_CO2}});
    }
    hour.insert(hour.end(), {
                                // hydroponic farm
                                {HYDROPONIC_NUTRIENTS, -8.0 / 24},
                                {CARBON_DIOXIDE, -2.0 / 24},
                                {OXYGEN, 1.0 / 24},
                                // waste recycler
                                {ORGANIC_WASTE, -41.0 / 24},
                                {WATER, 25.0 / 24},
                                {HYDROPONIC_NUTRIENTS, 10.0 / 24},
                                // air processor; the two idle chemical plants do nothing
                                {WATER, 10.0 / 24},
                                {OXYGEN, 50.0 / 24},
                            });
    // Both starting values must be read before tick(1), which changes the store; replay then
    // applies the listed changes to these copies.
    test_support::Stocks expected = test_support::stocksOf(station.store);
    double expectedTotal = station.store.total;
    test_support::replay(hour, expected, expectedTotal);

    EXPECT_EQ(tick(1), "");

    test_support::expectSameStocks(test_support::stocksOf(station.store), expected, "stock");
    EXPECT_EQ(station.store.total, expectedTotal);
    EXPECT_EQ(station.crew.size(), 10u);
    // Hour 1 is no day boundary: nothing has rolled into the last day yet.
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        EXPECT_EQ(station.store.lastDayFlow(static_cast<ResourceId>(id)), 0.0);
    }
}

TEST_F(StationTest, ColonistsNeverBreatheTheOxygenTheModulesMakeInTheSameHour) {
    setStock(station.store, OXYGEN, 0.0);

    EXPECT_EQ(tick(1), repeated("DEAD!\n", 10));

    EXPECT_TRUE(station.crew.empty());
    // The farm adds 1/24 and the air processor 50/24, 2.125 kg together. All of it is still there,
    // so no colonist drew on it. The terms stand in the order the modules run, to round alike.
    EXPECT_EQ(station.store.amount(OXYGEN), 0.0 + 1.0 / 24 + 50.0 / 24);  // farm, air processor
}

TEST_F(StationTest, ModulesUseTheCarbonDioxideTheColonistsReturnedInTheSameHour) {
    setStock(station.store, CARBON_DIOXIDE, 0.0);
    // The farm hangs in slot 0 of the module in the root's slot 1. If the starting layout changes,
    // the cast gives null and the assertion stops the test before the pointer is used.
    auto* farm = dynamic_cast<HydroponicFarm*>(station.rootModule->child(1)->child(0));
    ASSERT_NE(farm, nullptr);

    EXPECT_EQ(tick(1), "");  // the farm is supplied: no shortage message

    EXPECT_EQ(farm->growthHours, 1);
    EXPECT_EQ(farm->malnutritionHours, 0);
}

// Oxygen for only the first `breathing` colonists of the crew.
class StationOxygenShortageTest : public StationTest, public testing::WithParamInterface<int> {};

TEST_P(StationOxygenShortageTest, TheColonistsAfterTheShortageDieAndLeaveTheCrewInTheSameHour) {
    const int breathing = GetParam();
    // The spare half ration keeps rounding from deciding who lives. With 3 breathing there are 3.5
    // rations: three are used up and the fourth colonist finds only half of one.
    setStock(station.store, OXYGEN, (breathing + 0.5) * COLONIST_OXYGEN);
    std::vector<const Colonist*> before;
    // These pointers are only compared, never followed, because the colonists that die leave the
    // crew during the tick.
    for (const auto& colonist : station.crew) before.push_back(colonist.get());
    const double food0 = station.store.amount(FOOD);

    EXPECT_EQ(tick(1), repeated("DEAD!\n", 10 - breathing));

    // The first ones breathed and stay, in their order.
    ASSERT_EQ(station.crew.size(), static_cast<std::size_t>(breathing));
    for (int i = 0; i < breathing; ++i) {
        EXPECT_EQ(station.crew[i].get(), before[i]) << "colonist " << i;
        EXPECT_TRUE(station.crew[i]->alive);
    }
    // Every colonist of the hour was ticked exactly once: each one ate before it breathed.
    double food = food0;
    // Subtracted ten times rather than once as a product, since the store takes each meal
    // separately and a single subtraction could round differently.
    for (int i = 0; i < 10; ++i) food -= COLONIST_FOOD;
    EXPECT_EQ(station.store.amount(FOOD), food);

    // The survivors go on living; nobody else dies later.
    EXPECT_EQ(tick(2), "");
    EXPECT_EQ(station.crew.size(), static_cast<std::size_t>(breathing));
}

// 0 and 10 are the two ends: nobody left to compare, and no death to print.
INSTANTIATE_TEST_SUITE_P(Breathing, StationOxygenShortageTest, testing::Values(0, 1, 3, 9, 10));

TEST_F(StationTest, WithoutCrewTheModulesGoOnWorking) {
    setStock(station.store, OXYGEN, 0.0);
    // Asserted rather than expected: with anyone left alive, the food and oxygen compared after
    // hour 2 would mean something else.
    ASSERT_EQ(tick(1), repeated("DEAD!\n", 10));
    ASSERT_TRUE(station.crew.empty());
    const double food = station.store.amount(FOOD);
    const double oxygen = station.store.amount(OXYGEN);

    EXPECT_EQ(tick(2), "");

    EXPECT_TRUE(station.crew.empty());
    EXPECT_EQ(station.store.amount(FOOD), food);
    EXPECT_EQ(station.store.amount(OXYGEN), oxygen + 1.0 / 24 + 50.0 / 24);
}

TEST_F(StationTest, FlowsRollOverAtTheStartOfEveryTwentyFourthHour) {
    // Only the colonists touch food until the first harvest, at hour 168.
    double firstDay = 0.0;
    for (int hour = 1; hour <= 23; ++hour) {
        tick(hour);
        // One subtraction for each meal, 23 x 10 = 230 by the end of the loop. The sum is negative
        // because a flow counts consumption as a loss.
        for (int i = 0; i < 10; ++i) firstDay -= COLONIST_FOOD;
        ASSERT_EQ(station.store.lastDayFlow(FOOD), 0.0) << "hour " << hour;
    }
    tick(24);
    EXPECT_EQ(station.store.lastDayFlow(FOOD), firstDay);  // hours 1 to 23, not 24

    double secondDay = 0.0;
    for (int i = 0; i < 10; ++i) secondDay -= COLONIST_FOOD;  // hour 24 opens the new day
    // With hour 24 already counted above, these 23 hours complete a day of 24, or 240 meals, one
    // hour more than the first day had.
    for (int hour = 25; hour <= 47; ++hour) {
        tick(hour);
        for (int i = 0; i < 10; ++i) secondDay -= COLONIST_FOOD;
        ASSERT_EQ(station.store.lastDayFlow(FOOD), firstDay) << "hour " << hour;
    }
    tick(48);
    EXPECT_EQ(station.store.lastDayFlow(FOOD), secondDay);
}

}  // namespace
