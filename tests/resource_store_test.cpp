/*
 * These tests pin down the bookkeeping of ResourceStore, with most amounts compared as exact
 * doubles rather than within a tolerance. A fresh store already holds 2400 kg against a capacity
 * of 0, so cases set the capacity directly to choose how much room there is. From there, produce
 * stores what fits and returns the rest, while consume takes the whole request or nothing. Both
 * also add to the current day's flow, which can be read through lastDayFlow only after
 * rollDailyFlows has closed the day.
 */
#include "sim/resource_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/sim_test_support.h"

namespace {

using test_support::setStock;

constexpr double FULL_STORAGE = 10000.0;  // kg, one storage module
// A capacity that leaves one unit in the last place less than 5 kg free.
const double JUST_BELOW_2405 = std::nextafter(2405.0, 0.0);

// One row of the expected table; the number and the display name are written out here so that
// reordering the enum or renaming a resource fails the test.
struct ResourceEntry {
    ResourceId id;
    int number;
    const char* name;
};

// clang-format off
const ResourceEntry EXPECTED_RESOURCES[] = {
    // id                    number  display name
    {ALUMINIUM,              0,      "aluminium"},
    {ARGON,                  1,      "argon"},
    {CARBON,                 2,      "carbon"},
    {CHLORINE,               3,      "chlorine"},
    {IRON,                   4,      "iron"},
    {MAGNESIUM,              5,      "magnesium"},
    {MANGANESE,              6,      "manganese"},
    {NITROGEN,               7,      "nitrogen"},
    {PHOSPHORUS,             8,      "phosphorus"},
    {POTASSIUM,              9,      "potassium"},
    {SILICON,                10,     "silicon"},
    {SODIUM,                 11,     "sodium"},
    {SULPHUR,                12,     "sulphur"},
    {TITANIUM,               13,     "titanium"},
    {URANIUM,                14,     "uranium"},
    {HYDROGEN,               15,     "hydrogen (H2)"},
    {OXYGEN,                 16,     "oxygen (O2)"},
    {METHANE,                17,     "methane (CH4)"},
    {WATER,                  18,     "water (H2O)"},
    {CARBON_DIOXIDE,         19,     "carbon dioxide (CO2)"},
    {CARBON_MONOXIDE,        20,     "carbon monoxide (CO)"},
    {HYDROPONIC_NUTRIENTS,   21,     "hydroponic nutrients"},
    {FOOD,                   22,     "food"},
    {ORGANIC_WASTE,          23,     "organic waste"},
};
// clang-format on

TEST(ResourceStoreTest, ResourcesHaveTheirFixedNumbersAndDisplayNames) {
    // The loop below walks only the expected table, so a newly added resource would go unnoticed
    // without this count.
    ASSERT_EQ(RESOURCE_COUNT, 24);
    for (const ResourceEntry& entry : EXPECTED_RESOURCES) {
        EXPECT_EQ(static_cast<int>(entry.id), entry.number) << entry.name;
        EXPECT_STREQ(RESOURCES[entry.id].displayName, entry.name) << entry.number;
    }
}

// The total is the sum of the opening stocks, 24 x 100 = 2400, and it may exceed the capacity.
TEST(ResourceStoreTest, NewStoreHoldsAHundredKilogramsOfEveryResourceWithNoCapacityOrFlows) {
    ResourceStore store;
    EXPECT_EQ(store.total, 2400.0);
    EXPECT_EQ(store.capacity, 0.0);
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const auto resource = static_cast<ResourceId>(id);
        EXPECT_EQ(store.amount(resource), 100.0) << RESOURCES[id].displayName;
        EXPECT_EQ(store.lastDayFlow(resource), 0.0) << RESOURCES[id].displayName;
    }
    store.rollDailyFlows();  // the current day's flows start at zero too
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        EXPECT_EQ(store.lastDayFlow(static_cast<ResourceId>(id)), 0.0) << RESOURCES[id].displayName;
    }
}

// One produce call into a store of the given capacity (total 2400).
struct ProduceCase {
    // Becomes the suffix of the generated test's name, so it must be unique and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    double capacity;
    ResourceId id;
    double offered;
    // Stored and returned add up to the offer: with 3 kg free, an offer of 5 splits into 3 and 2.
    double expectedStored;
    double expectedReturned;
};

class ProduceTest : public testing::TestWithParam<ProduceCase> {};

TEST_P(ProduceTest, StoresWhatFitsReturnsTheRestAndRecordsTheWholeOffer) {
    const ProduceCase& c = GetParam();
    ResourceStore store;
    store.capacity = c.capacity;

    EXPECT_EQ(store.produce(c.id, c.offered), c.expectedReturned);

    // The stock and the total must grow by the same amount; with 3 kg free they become 103 and
    // 2403.
    EXPECT_EQ(store.amount(c.id), 100.0 + c.expectedStored);
    EXPECT_EQ(store.total, 2400.0 + c.expectedStored);
    EXPECT_EQ(store.capacity, c.capacity);  // producing never moves the capacity
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        if (id != c.id) {
            EXPECT_EQ(store.amount(static_cast<ResourceId>(id)), 100.0)
                << RESOURCES[id].displayName;
        }
    }
    // The flow takes the whole offer even when part of it was returned: 5 offered into 3 kg of
    // room counts as 5, not 3.
    store.rollDailyFlows();
    EXPECT_EQ(store.lastDayFlow(c.id), c.offered);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ProduceTest, testing::Values(
    //          name                     capacity        id      offered  stored  returned
    ProduceCase{"NoStorage",             0.0,            FOOD,   1.0,     0.0,    1.0},
    ProduceCase{"CapacityBelowTotal",    1000.0,         IRON,   7.5,     0.0,    7.5},
    ProduceCase{"AmpleRoom",             FULL_STORAGE,   WATER,  5.0,     5.0,    0.0},
    ProduceCase{"ThreeKilogramsFree",    2403.0,         OXYGEN, 5.0,     3.0,    2.0},
    ProduceCase{"FreeSpaceEqualsOffer",  2405.0,         OXYGEN, 5.0,     5.0,    0.0},
    ProduceCase{"FreeJustBelowOffer",    JUST_BELOW_2405, OXYGEN, 5.0,    JUST_BELOW_2405 - 2400.0, 5.0 - (JUST_BELOW_2405 - 2400.0)},
    ProduceCase{"StoreExactlyFull",      2400.0,         CARBON, 0.5,     0.0,    0.5}),
    [](const testing::TestParamInfo<ProduceCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST(ResourceStoreTest, PartialProduceFillsTheStoreExactlyToCapacity) {
    ResourceStore store;
    store.capacity = 2403.0;
    store.produce(OXYGEN, 5.0);
    // Exact equality matters here: a total left a rounding step below the capacity would still
    // have room for a sliver of the next offer.
    EXPECT_EQ(store.total, store.capacity);
    EXPECT_EQ(store.produce(WATER, 1.0), 1.0);
    EXPECT_EQ(store.amount(WATER), 100.0);
}

TEST(ResourceStoreTest, ConsumingAWholeStockSucceedsAndAFurtherRequestFailsButCountsInTheFlow) {
    ResourceStore store;
    EXPECT_TRUE(store.consume(FOOD, 100.0));
    EXPECT_EQ(store.amount(FOOD), 0.0);
    EXPECT_EQ(store.total, 2300.0);

    // The stock is now empty, so the request is refused, and only the day's flow may change.
    EXPECT_FALSE(store.consume(FOOD, 0.025));
    EXPECT_EQ(store.amount(FOOD), 0.0);
    EXPECT_EQ(store.total, 2300.0);

    store.rollDailyFlows();
    // 100 kg was taken and 0.025 kg refused, yet both are subtracted from the flow.
    EXPECT_EQ(store.lastDayFlow(FOOD), -100.0 - 0.025);
}

TEST(ResourceStoreTest, ConsumeTakesAllOrNothingAndFlowsCountRequestsNotTransfers) {
    ResourceStore store;
    store.capacity = FULL_STORAGE;
    setStock(store, FOOD, 0.05);
    store.rollDailyFlows();  // start the day with the stock in place
    const double totalBefore = store.total;

    EXPECT_TRUE(store.consume(FOOD, 0.02));
    EXPECT_TRUE(store.consume(FOOD, 0.02));
    EXPECT_FALSE(store.consume(FOOD, 0.02));  // about 0.01 kg left: nothing is taken

    // The expected value repeats the subtractions one at a time, because 0.05 - 0.04 may round
    // differently in the last bits.
    EXPECT_EQ(store.amount(FOOD), 0.05 - 0.02 - 0.02);
    EXPECT_NEAR(store.amount(FOOD), 0.01, 1e-12);
    EXPECT_EQ(store.total, totalBefore - 0.02 - 0.02);
    store.rollDailyFlows();
    // Three requests are counted although only two were met, so the flow is about -0.06 while the
    // stock fell by about 0.04.
    EXPECT_EQ(store.lastDayFlow(FOOD), -0.02 - 0.02 - 0.02);
}

TEST(ResourceStoreTest, RequestsThatAreNotNumbersTakeNothing) {
    ResourceStore store;
    // Comparisons with NaN are false, so a check that refuses only when the stock is less than the
    // request would let NaN through and turn both the stock and the total into NaN.
    EXPECT_FALSE(store.consume(WATER, std::nan("")));
    EXPECT_EQ(store.amount(WATER), 100.0);
    EXPECT_EQ(store.total, 2400.0);
}

TEST(ResourceStoreTest, HasAtLeastCountsAnEqualStockAsEnoughAndChangesNothing) {
    ResourceStore store;
    store.capacity = FULL_STORAGE;
    const double x = 20.0 / 24;
    setStock(store, WATER, x);
    store.rollDailyFlows();

    EXPECT_TRUE(store.hasAtLeast(WATER, x));
    // The next double above x is the smallest request that must fail, which puts the boundary
    // exactly at equality.
    EXPECT_FALSE(store.hasAtLeast(WATER, std::nextafter(x, 1.0)));
    EXPECT_TRUE(store.hasAtLeast(WATER, 0.0));

    EXPECT_EQ(store.amount(WATER), x);
    store.rollDailyFlows();
    // Asking is not consuming: the three queries above leave no trace in the flow.
    EXPECT_EQ(store.lastDayFlow(WATER), 0.0);
}

TEST(ResourceStoreTest, WithCapacityBelowTotalNothingIsStoredAndConsumingStillWorks) {
    ResourceStore store;  // no storage: capacity 0, total 2400
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        // Free space is 0 - 2400, which must count as none; used as it stands, the negative figure
        // would reduce the stock.
        EXPECT_EQ(store.produce(static_cast<ResourceId>(id), 2.0), 2.0)
            << RESOURCES[id].displayName;
    }
    EXPECT_EQ(store.total, 2400.0);
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        EXPECT_EQ(store.amount(static_cast<ResourceId>(id)), 100.0) << RESOURCES[id].displayName;
    }

    EXPECT_TRUE(store.consume(METHANE, 1.0));
    EXPECT_EQ(store.total, 2399.0);
    EXPECT_EQ(store.amount(METHANE), 99.0);
    // 99 kg is left after the first request, so 100 is refused whole rather than met in part.
    EXPECT_FALSE(store.consume(METHANE, 100.0));
    EXPECT_EQ(store.amount(METHANE), 99.0);
}

TEST(ResourceStoreTest, ConsumingFreesSpaceOnceTheTotalFallsBelowTheCapacity) {
    ResourceStore store;
    store.capacity = 2390.0;
    // The total is 10 kg over the capacity, so nothing fits until more than 10 kg has been
    // consumed.
    EXPECT_EQ(store.produce(WATER, 1.0), 1.0);
    ASSERT_TRUE(store.consume(IRON, 12.0));  // total 2388: 2 kg free
    // Of the 5 kg offered, 2 fill the store to 2390 and 3 come back.
    EXPECT_EQ(store.produce(WATER, 5.0), 3.0);
    EXPECT_EQ(store.amount(WATER), 102.0);
    EXPECT_EQ(store.total, 2390.0);
}

TEST(ResourceStoreTest, RollingTheFlowsCopiesTheDayIntoTheLastDayAndStartsANewOne) {
    ResourceStore store;
    store.capacity = FULL_STORAGE;
    store.produce(WATER, 3.0);
    store.consume(WATER, 1.0);
    store.consume(OXYGEN, 0.84 / 24);
    store.consume(FOOD, 500.0);  // fails, still counts

    store.rollDailyFlows();
    // Production and consumption of one resource net out within a day: 3 - 1 = 2.
    EXPECT_EQ(store.lastDayFlow(WATER), 2.0);
    EXPECT_EQ(store.lastDayFlow(OXYGEN), -(0.84 / 24));
    EXPECT_EQ(store.lastDayFlow(FOOD), -500.0);
    EXPECT_EQ(store.lastDayFlow(IRON), 0.0);

    // Nothing happens between the two rolls, so zeros here show that the first one cleared the
    // running day as well as copying it.
    store.rollDailyFlows();
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        EXPECT_EQ(store.lastDayFlow(static_cast<ResourceId>(id)), 0.0) << RESOURCES[id].displayName;
    }
}

TEST(ResourceStoreTest, TotalFollowsEachChangeStepByStepRatherThanBeingRecomputed) {
    ResourceStore store;
    store.capacity = FULL_STORAGE;
    store.produce(WATER, 1.0 / 3);
    store.produce(FOOD, 0.1);
    store.consume(OXYGEN, 0.7);

    // The running sum differs in its last bits from the sum of the stocks.
    EXPECT_EQ(store.total, 2400.0 + 1.0 / 3 + 0.1 - 0.7);
    double recomputed = 0.0;
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        recomputed += store.amount(static_cast<ResourceId>(id));
    }
    // If both sums came out equal, the exact check above would also pass for a store that adds up
    // its stocks afresh, and the test would prove nothing.
    ASSERT_NE(2400.0 + 1.0 / 3 + 0.1 - 0.7, recomputed) << "the fixture must tell them apart";
}

}  // namespace
