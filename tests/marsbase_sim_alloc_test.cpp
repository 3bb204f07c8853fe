// The simulator's hour must not allocate: a million hours a second leave no
// room for it. Every operator new of this binary is counted
// (tests/support/counting_new.h), and a long run must allocate exactly as much
// as a short one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "marsbase_sim/charts/ledger_chart.h"
#include "marsbase_sim/charts/stock_chart.h"
#include "marsbase_sim/cli/run_command.h"
#include "marsbase_sim/ledger/ledger_run.h"
#include "marsbase_sim/run/run_hours.h"
#include "marsbase_sim/run/run_station.h"
#include "modules/module_tree.h"
#include "sim/station.h"
#include "tests/support/counting_new.h"
#include "tests/support/starting_station.h"

namespace {

using test_support::allocations;
using test_support::FailingAllocation;

// Allocations made by a run of `hours` hours that prints only hour 0 and the
// last one. The simulation's console messages are sent to /dev/null, counted
// as for a terminal with `counted`.
long allocationsOfRun(int hours, bool counted = false) {
    SimOptions options;
    options.hours = hours;
    options.seedGiven = true;
    options.seed = 1;
    options.every = hours;
    std::FILE* csv = std::tmpfile();
    std::FILE* notes = std::tmpfile();
    std::FILE* sink = std::fopen("/dev/null", "w");
    RunOutputs outputs{csv, sink, notes};
    outputs.countMessages = counted;
    const long before = allocations();
    const int code = runSimulation(options, {}, "", outputs);
    const long made = allocations() - before;
    std::fclose(sink);
    std::fclose(csv);
    std::fclose(notes);
    EXPECT_EQ(code, EXIT_OK);
    return made;
}

TEST(SimulatorAllocationTest, ALongRunAllocatesNoMoreThanAShortOne) {
    allocationsOfRun(10);  // first-use allocations of the library, out of the way
    // 20 000 hours: messages every hour and the store full, but nobody dies.
    EXPECT_EQ(allocationsOfRun(20000), allocationsOfRun(100));
}

TEST(SimulatorAllocationTest, MessagesCountedForATerminalTakeNoMoreInALongRun) {
    allocationsOfRun(10, true);
    EXPECT_EQ(allocationsOfRun(20000, true), allocationsOfRun(100, true));
}

TEST(SimulatorAllocationTest, TheLedgersDaysAreWrittenAndChartedIntoRoomMadeAtTheStart) {
    Station station(test_support::startingStation());
    SimOptions options;
    options.hours = 30 * 24 + 5;  // a partial last day
    std::FILE* sink = std::fopen("/dev/null", "w");
    LedgerRun ledger(station, sink);
    LedgerChart chart(options.plotLedgerResource, options.hours, ledger.sourceNames());
    std::string error;
    station.console.setStream(sink);  // the station's messages
    const std::vector<RunObserver*> observers = {&ledger, &chart};
    const long before = allocations();
    runHours(station, options.hours, ledger.dayLedger(), nullptr, observers);
    const bool finished = ledger.finish(error);
    chart.endRun(*ledger.dayLedger());
    const long made = allocations() - before;
    station.console.setStream(stdout);
    std::fclose(sink);
    EXPECT_TRUE(finished) << error;
    EXPECT_EQ(made, 0);
}

TEST(SimulatorAllocationTest, TheChartRecordsEveryHourIntoRoomReservedAtTheStart) {
    Station station(test_support::startingStation());
    const int hours = 3 * StockChart::MAX_POINTS + 7;  // sampled, with a last hour off the stride
    StockChart chart({OXYGEN, FOOD, WATER}, true, true, hours);
    const long before = allocations();
    for (int hour = 0; hour <= hours; ++hour) {
        chart.record(hour, station);
    }
    for (int death = 0; death < station.initialCrew; ++death) {
        chart.recordDeath(hours);
    }
    EXPECT_EQ(allocations() - before, 0);
}

// A run's base, and every one the planner tries, is the game's whole base or
// none: memory that runs out while a module of it is built is out of memory,
// never a base short of that module (nor of what goes below it).
TEST(SimulatorAllocationTest, EachAllocationOfARunsBaseThatFailsThrowsInsteadOfAShortBase) {
    const int whole = countModules(*newRunStation(1, nullptr)->rootModule);
    long failedPoints = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 10000) << "the base was never built";
        SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
        std::unique_ptr<Station> station;
        bool reached = false;
        bool threw = false;
        {
            FailingAllocation failNth(n);
            try {
                station = newRunStation(1, nullptr);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            reached = failNth.failed();
        }
        if (!reached) {
            ASSERT_NE(station, nullptr);
            EXPECT_EQ(countModules(*station->rootModule), whole);
            break;
        }
        ++failedPoints;
        EXPECT_TRUE(threw) << "a base of " << countModules(*station->rootModule) << " modules of "
                           << whole;
    }
    EXPECT_GT(failedPoints, 0);
}

}  // namespace
