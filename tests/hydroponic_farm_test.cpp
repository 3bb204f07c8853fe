/*
 * Ticks one farm hour by hour against the starting station's store and checks its growth counters,
 * messages, stock changes, harvest and crop death. A shared fixture builds the station and finds
 * the farm in it, and the parameterized fixtures derive from that one. The station itself is not
 * ticked, so the stock changes checked come from the farm or from a test's own setStock. Chance
 * comes from the C library's global rand: a test that predicts a draw seeds the generator, reads
 * ahead, and seeds it again before the farm reaches that draw, so one extra or missing call to
 * rand breaks the expectation.
 */
#include "modules/hydroponic_farm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sim/station.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/starting_station.h"

namespace {

using test_support::consoleOutput;
using test_support::setStock;

// Kept as quotients because most checks compare doubles exactly; a rounded 0.3333 would fail them.
constexpr double NUTRIENTS = 8.0 / 24;  // kg an hour
constexpr double CO2 = 2.0 / 24;
constexpr double OXYGEN_OUT = 1.0 / 24;
const std::string SHORTAGE = "Not enough nutrients to sustain crop growth!";
const std::string DEATH = "Hydroponic crops died from lack of nutrients!";

// The farm of the initial layout, ticked on its own.
class HydroponicFarmTest : public testing::Test {
  protected:
    // The farm is found by its place in the layout. If another module stands there the cast gives
    // null, which SetUp reports. The roll closes the flow period, so that a test's first own roll
    // covers only what happened since construction.
    HydroponicFarmTest() : station(test_support::startingStation()) {
        farm = dynamic_cast<HydroponicFarm*>(station.rootModule->child(1)->child(0));
        station.store.rollDailyFlows();
    }

    // A fatal assertion needs a function that returns void, so it cannot stand in the constructor.
    // Failing here also keeps the test body from using a null farm.
    void SetUp() override { ASSERT_NE(farm, nullptr); }

    std::string tickFarm() {
        return consoleOutput(station.console, [this] { farm->tick(); });
    }

    // Each hour must print nothing. ASSERT_EQ leaves only this helper, so after a failure the
    // calling test still goes on, with fewer hours grown.
    void growWellSupplied(int hours) {
        for (int i = 0; i < hours; ++i) {
            ASSERT_EQ(tickFarm(), "");
        }
    }

    std::string name() { return farm->displayName(); }

    // Owns the module tree that farm points into, so the pointer is valid only as long as this
    // station and its layout stay in place.
    Station station;
    HydroponicFarm* farm = nullptr;
};

TEST_F(HydroponicFarmTest, AWellSuppliedHourTakesNutrientsAndCarbonDioxideAndGivesOxygen) {
    EXPECT_EQ(farm->growthHours, 0);
    EXPECT_EQ(farm->malnutritionHours, 0);

    EXPECT_EQ(tickFarm(), "");

    EXPECT_EQ(farm->growthHours, 1);
    EXPECT_EQ(farm->malnutritionHours, 0);
    const ResourceStore& store = station.store;
    EXPECT_EQ(store.amount(HYDROPONIC_NUTRIENTS), 100.0 - NUTRIENTS);
    EXPECT_EQ(store.amount(CARBON_DIOXIDE), 100.0 - CO2);
    EXPECT_EQ(store.amount(OXYGEN), 100.0 + OXYGEN_OUT);
    // The terms stand in the order nutrients, carbon dioxide, oxygen; floating-point sums depend
    // on their order, and this comparison is exact.
    EXPECT_EQ(store.total, 2400.0 - NUTRIENTS - CO2 + OXYGEN_OUT);
    // lastDayFlow shows the hour's flows only once the period is rolled.
    station.store.rollDailyFlows();
    EXPECT_EQ(store.lastDayFlow(HYDROPONIC_NUTRIENTS), -(8.0 / 24));
    EXPECT_EQ(store.lastDayFlow(CARBON_DIOXIDE), -(2.0 / 24));
    EXPECT_EQ(store.lastDayFlow(OXYGEN), 1.0 / 24);
}

// Taken and flow differ on purpose: a request that fails takes 0 kg but still counts in the flow,
// as -8/24 for missing nutrients. Nutrients are asked for first, so without them the carbon
// dioxide flow stays 0; with them, they are spent even though carbon dioxide then fails.
struct SupplyFailure {
    const char* name;
    bool nutrients, co2;  // whether the stock is there or empty
    double nutrientsTaken;
    double nutrientsFlow, co2Flow;
};

class FarmSupplyFailureTest : public HydroponicFarmTest,
                              public testing::WithParamInterface<SupplyFailure> {};

TEST_P(FarmSupplyFailureTest, AFailedHourHaltsGrowthAndTakesOnlyWhatTheOrderOfInputsAllows) {
    const SupplyFailure& c = GetParam();
    growWellSupplied(5);
    ResourceStore& store = station.store;
    if (!c.nutrients) setStock(store, HYDROPONIC_NUTRIENTS, 0.0);
    if (!c.co2) setStock(store, CARBON_DIOXIDE, 0.0);
    // Closes the period of the five good hours, so that the flows checked below belong to the
    // failed hour alone.
    store.rollDailyFlows();
    const test_support::Stocks before = test_support::stocksOf(store);

    EXPECT_EQ(tickFarm(), SHORTAGE);

    EXPECT_EQ(farm->growthHours, 5);
    EXPECT_EQ(farm->malnutritionHours, 1);
    EXPECT_EQ(name(), "hydroponic farm (Malnutrition!)");
    test_support::Stocks expected = before;
    // Every other stock is expected as it was before, so oxygen given in a failed hour would be
    // caught too.
    expected.kg[HYDROPONIC_NUTRIENTS] -= c.nutrientsTaken;
    test_support::expectSameStocks(test_support::stocksOf(store), expected, "stock");
    store.rollDailyFlows();
    EXPECT_EQ(store.lastDayFlow(HYDROPONIC_NUTRIENTS), c.nutrientsFlow);
    EXPECT_EQ(store.lastDayFlow(CARBON_DIOXIDE), c.co2Flow);
    EXPECT_EQ(store.lastDayFlow(OXYGEN), 0.0);

    // Growth goes on from where it halted.
    setStock(store, HYDROPONIC_NUTRIENTS, 100.0);
    setStock(store, CARBON_DIOXIDE, 100.0);
    EXPECT_EQ(tickFarm(), "");
    EXPECT_EQ(farm->growthHours, 6);
    EXPECT_EQ(farm->malnutritionHours, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FarmSupplyFailureTest, testing::Values(
    //            name                         nutrients  co2    nutrients taken  nutrients flow  co2 flow
    SupplyFailure{"NoNutrients",               false,     true,  0.0,             -NUTRIENTS,     0.0},
    SupplyFailure{"NutrientsButNoCO2",         true,      false, NUTRIENTS,       -NUTRIENTS,     -CO2},
    SupplyFailure{"Neither",                   false,     false, 0.0,             -NUTRIENTS,     0.0}),
    [](const testing::TestParamInfo<SupplyFailure>& p) { return std::string(p.param.name); });
// clang-format on

TEST_F(HydroponicFarmTest,
       ACropGrowsForAWeekAndIsHarvestedInTheUpdateOfItsHundredAndSixtyEighthHour) {
    const unsigned seed = 20261222;
    std::srand(seed);
    // The harvest should use the first draw after seeding; the second is kept to show afterwards
    // that no further draw was taken.
    const int harvestDraw = std::rand();
    const int nextDraw = std::rand();
    std::srand(seed);
    // The remainder runs from 0 to 799, so the factor runs from 0.4 to 1.39875.
    const double factor = (harvestDraw % 800) * 0.00125 + 0.4;

    struct Checkpoint {
        int hour;
        const char* name;
    };
    // Percentages are cut, not rounded: 1 of 168 hours is 0.59% and shows 0, 2 hours are 1.19% and
    // show 1, 167 are 99.4% and show 99. The hours must ascend, since the loop below moves on only
    // when it meets the next one.
    const Checkpoint checkpoints[] = {
        {0, "hydroponic farm (0% grown)"},    {1, "hydroponic farm (0% grown)"},
        {2, "hydroponic farm (1% grown)"},    {84, "hydroponic farm (50% grown)"},
        {167, "hydroponic farm (99% grown)"}, {168, "hydroponic farm (0% grown)"},
    };
    std::size_t next = 0;
    // Hour 0 looks at the new crop before any tick.
    for (int hour = 0; hour <= 168; ++hour) {
        if (hour > 0) {
            ASSERT_EQ(tickFarm(), "") << "hour " << hour;
        }
        const std::string shown = name();
        EXPECT_EQ(shown.find("100%"), std::string::npos) << "hour " << hour;
        if (next < std::size(checkpoints) && checkpoints[next].hour == hour) {
            EXPECT_EQ(shown, checkpoints[next].name) << "hour " << hour;
            ++next;
        }
        if (hour < 168) {
            ASSERT_EQ(farm->growthHours, hour);
            ASSERT_EQ(station.store.amount(FOOD), 100.0) << "no harvest before hour 168";
        }
    }

    EXPECT_EQ(farm->growthHours, 0);
    // A factor of 1 yields 49 kg of food and 7 kg of waste, on top of the 100 kg in stock.
    EXPECT_EQ(station.store.amount(FOOD), 100.0 + factor * 49);
    EXPECT_EQ(station.store.amount(ORGANIC_WASTE), 100.0 + factor * 7);
    EXPECT_EQ(std::rand(), nextDraw) << "the whole crop takes exactly one draw, at harvest";

    // The next crop started at 0 in that same update.
    EXPECT_EQ(tickFarm(), "");
    EXPECT_EQ(farm->growthHours, 1);
}

// A seed whose first draw has the given remainder mod 800.
unsigned seedWithFirstDraw(int remainder) {
    // Searches without an upper bound, so the remainder must lie in 0 to 799. It leaves the
    // generator one draw past the seed found, so the caller has to seed again.
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        if (std::rand() % 800 == remainder) return seed;
    }
}

struct HarvestCase {
    int remainder;     // r mod 800
    double foodAbout;  // kg, for the reader: the exact value is the double product
    double wasteAbout;
};

class FarmHarvestTest : public HydroponicFarmTest,
                        public testing::WithParamInterface<HarvestCase> {};

TEST_P(FarmHarvestTest, TheHarvestFactorScalesFoodAndWaste) {
    const HarvestCase& c = GetParam();
    // Growing takes no draw, so seeding before the first hour still gives the harvest 168 hours
    // later the chosen first draw.
    std::srand(seedWithFirstDraw(c.remainder));
    growWellSupplied(168);

    station.store.rollDailyFlows();
    const double factor = c.remainder * 0.00125 + 0.4;
    // Nothing else moves food in these hours, so the flow is the harvest alone, free of the
    // rounding that adding it to a stock of 100 kg would bring.
    EXPECT_EQ(station.store.lastDayFlow(FOOD), factor * 49.0);
    EXPECT_EQ(station.store.lastDayFlow(ORGANIC_WASTE), factor * 7.0);
    EXPECT_DOUBLE_EQ(station.store.lastDayFlow(FOOD), c.foodAbout);
    EXPECT_DOUBLE_EQ(station.store.lastDayFlow(ORGANIC_WASTE), c.wasteAbout);
}

// The lowest factor, 0.4, the highest, 1.39875, and 480 * 0.00125 + 0.4 = 1, which gives the plain
// 49 and 7 kg.
INSTANTIATE_TEST_SUITE_P(Factors, FarmHarvestTest,
                         testing::Values(HarvestCase{0, 19.6, 2.8},
                                         HarvestCase{799, 68.53875, 9.79125},
                                         HarvestCase{480, 49.0, 7.0}));

TEST_F(HydroponicFarmTest, AHarvestIntoANearlyFullStoreFillsItWithFoodFirstAndLosesTheRest) {
    std::srand(1);
    // Stops one hour short of the harvest, so that the capacity can be set just before it.
    growWellSupplied(167);
    ResourceStore& store = station.store;
    // After the last hour's inputs and oxygen, room for 1 kg: less than any harvest's food.
    store.capacity = store.total - NUTRIENTS - CO2 + OXYGEN_OUT + 1.0;
    const double waste = store.amount(ORGANIC_WASTE);

    EXPECT_EQ(tickFarm(), "");

    EXPECT_EQ(farm->growthHours, 0);
    // The free room comes out of sums and differences of doubles, so it is 1 kg only up to
    // rounding. Even the smallest harvest, 19.6 kg of food, fills it and leaves none for waste.
    EXPECT_NEAR(store.amount(FOOD), 101.0, 1e-9);
    EXPECT_EQ(store.amount(ORGANIC_WASTE), waste);
}

// Forty hours without nutrients after ten good ones, for a seed whose draws
// decide when the crop dies.
struct StarvationCase {
    unsigned seed;
    bool lowDrawWhileDead;  // whether a later draw would kill a living crop again
};

class FarmStarvationTest : public HydroponicFarmTest,
                           public testing::WithParamInterface<StarvationCase> {};

TEST_P(FarmStarvationTest, FromTheThirteenthFailedHourEachDrawMayKillTheCrop) {
    const StarvationCase& c = GetParam();
    constexpr int FAILED_HOURS = 40;
    std::srand(c.seed);
    std::vector<int> draws;
    // Makes 29 draws: 28 for failed hours 13 to 40, and one more that shows where the generator
    // stands after the run.
    for (int i = 0; i <= FAILED_HOURS - 12; ++i) draws.push_back(std::rand());
    int deathHour = 0;  // failed hour in which the crop dies
    bool lowDrawWhileDead = false;
    for (std::size_t i = 0; i + 1 < draws.size(); ++i) {
        // A draw kills with a chance of 150 in 1000. Index 0 belongs to failed hour 13, so a first
        // low draw at index 3 means death in hour 16.
        if (draws[i] % 1000 < 150) {
            if (deathHour == 0) {
                deathHour = 13 + static_cast<int>(i);
            } else {
                lowDrawWhileDead = true;
            }
        }
    }
    // These two checks guard the seeds themselves: another C library's rand gives other draws, and
    // the cases would then no longer test what they are meant to.
    ASSERT_NE(deathHour, 0) << "the seed must kill the crop within the run";
    ASSERT_EQ(lowDrawWhileDead, c.lowDrawWhileDead) << "the seed no longer covers its case";

    growWellSupplied(10);
    std::srand(c.seed);
    setStock(station.store, HYDROPONIC_NUTRIENTS, 0.0);
    std::string output, expectedOutput;
    for (int hour = 1; hour <= FAILED_HOURS; ++hour) {
        output += tickFarm();
        expectedOutput += hour == deathHour ? DEATH : SHORTAGE;
        EXPECT_EQ(farm->malnutritionHours, hour);
        // Growth stays at the 10 hours reached while the crop starves, and -1 marks a dead crop.
        EXPECT_EQ(farm->growthHours, hour < deathHour ? 10 : -1) << "failed hour " << hour;
        EXPECT_EQ(name(), hour < deathHour ? "hydroponic farm (Malnutrition!)"
                                           : "hydroponic farm (Crop death!)")
            << "failed hour " << hour;
    }
    // One message a failed hour, none ending its line.
    EXPECT_EQ(output, expectedOutput);
    // One draw in each failed hour from the 13th on, dead crop or not.
    EXPECT_EQ(std::rand(), draws[FAILED_HOURS - 12]);

    // A good hour restarts the dead crop at 0 without a draw.
    setStock(station.store, HYDROPONIC_NUTRIENTS, 100.0);
    // Seeding again makes draws[0] the next value, so the last check fails if the good hour draws.
    std::srand(c.seed);
    EXPECT_EQ(tickFarm(), "");
    // A living crop would count this hour and show one more; a dead one is only replanted by it.
    EXPECT_EQ(farm->growthHours, 0);
    EXPECT_EQ(farm->malnutritionHours, 0);
    EXPECT_EQ(name(), "hydroponic farm (0% grown)");
    EXPECT_EQ(std::rand(), draws[0]);
}

// With this C library's rand: seed 21 kills at the first possible hour and
// seed 95 three hours later, both drawing low again while the crop is dead;
// seed 112 kills in the 37th failed hour and never draws low again.
INSTANTIATE_TEST_SUITE_P(Seeds, FarmStarvationTest,
                         testing::Values(StarvationCase{21, true}, StarvationCase{95, true},
                                         StarvationCase{112, false}));

TEST_F(HydroponicFarmTest, TwelveFailedHoursNeverKillAndDrawNothing) {
    growWellSupplied(3);
    // Lack of carbon dioxide counts towards malnutrition just as lack of nutrients does, and gives
    // the same message.
    setStock(station.store, CARBON_DIOXIDE, 0.0);
    std::srand(7);
    const int firstDraw = std::rand();
    std::srand(7);
    std::string expectedOutput;
    for (int i = 0; i < 12; ++i) expectedOutput += SHORTAGE;

    std::string output;
    for (int hour = 1; hour <= 12; ++hour) output += tickFarm();

    EXPECT_EQ(output, expectedOutput);
    EXPECT_EQ(farm->growthHours, 3);
    EXPECT_EQ(farm->malnutritionHours, 12);
    // Still the first value after seeding, so none of the twelve hours called rand.
    EXPECT_EQ(std::rand(), firstDraw);
}

}  // namespace
