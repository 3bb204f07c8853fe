// Building a module when memory runs out: the slot stays empty, the store's
// capacity is unchanged, nothing leaks and the station goes on.
//
// This binary replaces every form of the global operator new and delete
// (tests/support/counting_new.h), so that a test can make the n-th allocation
// from now on fail, and counts the blocks that are live.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module.h"
#include "modules/module_tree.h"
#include "sim/station.h"
#include "tests/support/counting_new.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/starting_station.h"

namespace {

using test_support::consoleOutput;
using test_support::FailingAllocation;
using test_support::liveBlocks;

TEST(AllocationHooksTest, TheArmedFailureReachesBothTheThrowingAndTheNothrowForms) {
    {
        FailingAllocation failFirst(1);
        EXPECT_EQ(new (std::nothrow) int(1), nullptr);
        EXPECT_TRUE(failFirst.failed());
    }
    bool threw = false;
    {
        FailingAllocation failFirst(1);
        try {
            int* volatile kept = new int(1);  // kept: the pair may not be elided
            delete kept;
        } catch (const std::bad_alloc&) {
            threw = true;
        }
    }
    EXPECT_TRUE(threw);
}

struct KindCase {
    const char* name;
    ModuleType type;
};

class AllocationFailureTest : public testing::TestWithParam<KindCase> {};

TEST_P(AllocationFailureTest, EachFailedAllocationLeavesTheSlotEmptyUntilARetrySucceeds) {
    const KindCase& kind = GetParam();
    Station station(test_support::startingStation());
    Module& pad = *station.rootModule->child(0);
    const int modulesBefore = countModules(*station.rootModule);
    const double capacityBefore = station.store.capacity;
    int hour = 0;
    long failedPoints = 0;

    for (long n = 1;; ++n) {
        ASSERT_LT(n, 1000) << "the build never succeeded";
        const long liveBefore = liveBlocks();
        bool reached = false;
        {
            FailingAllocation failNth(n);
            pad.buildInSlot(0, kind.type);
            reached = failNth.failed();
        }
        const long liveAfter = liveBlocks();  // read before the checks allocate
        if (pad.child(0) != nullptr) {
            break;
        }
        ASSERT_TRUE(reached) << "the slot stayed empty with every allocation granted";
        ++failedPoints;
        SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
        EXPECT_EQ(liveAfter, liveBefore) << "a failed build leaked";
        EXPECT_EQ(station.store.capacity, capacityBefore);
        EXPECT_EQ(countModules(*station.rootModule), modulesBefore);
        for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
            EXPECT_EQ(pad.child(slot), nullptr);
        }
        // The game goes on: the next hour runs as usual.
        EXPECT_EQ(consoleOutput(station.console, [&] { station.tick(++hour); }), "");
        EXPECT_EQ(station.crew.size(), 10u);
    }
    EXPECT_GT(failedPoints, 0) << "no allocation of the build was ever failed";
    RecordProperty("allocation_points_failed", static_cast<int>(failedPoints));
    std::printf("%s: %ld allocation point(s) failed before the build succeeded\n", kind.name,
                failedPoints);

    // The retry built a working module of the right class.
    Module* built = pad.child(0);
    EXPECT_EQ(built->type, kind.type);
    EXPECT_EQ(built->parent, &pad);
    EXPECT_EQ(dynamic_cast<HydroponicFarm*>(built) != nullptr, kind.type == HYDROPONIC_FARM);
    EXPECT_EQ(dynamic_cast<ChemicalPlant*>(built) != nullptr, kind.type == CHEMICAL_PLANT);
    EXPECT_EQ(station.store.capacity, capacityBefore + (kind.type == STORAGE ? 10000.0 : 0.0));
    EXPECT_EQ(countModules(*station.rootModule), modulesBefore + 1);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(consoleOutput(station.console, [&] { station.tick(++hour); }), "");
    }
    if (auto* farm = dynamic_cast<HydroponicFarm*>(built)) {
        EXPECT_EQ(farm->growthHours, 24);
    }

    // Dismantling it gives back what it took.
    const long liveWithModule = liveBlocks();
    pad.removeChild(0);
    const long liveWithout = liveBlocks();
    EXPECT_EQ(liveWithout, liveWithModule - 1);
    EXPECT_EQ(station.store.capacity, capacityBefore);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(EveryKind, AllocationFailureTest, testing::Values(
    //       name               type
    KindCase{"HydroponicFarm",  HYDROPONIC_FARM},
    KindCase{"ChemicalPlant",   CHEMICAL_PLANT},
    KindCase{"PlainMiner",      MINER},
    KindCase{"Storage",         STORAGE}),
    [](const testing::TestParamInfo<KindCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST(StoreAllocationTest, StoreOperationsAllocateNothing) {
    ResourceStore store;
    store.capacity = 10000.0;
    {
        FailingAllocation failFirst(1);
        store.produce(WATER, 1.0);
        store.consume(WATER, 0.5);
        store.consume(FOOD, 500.0);
        store.hasAtLeast(OXYGEN, 1.0);
        store.rollDailyFlows();
        EXPECT_EQ(failFirst.asked(), 0);
    }
}

}  // namespace
