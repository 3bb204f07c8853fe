// The plan command: the planner's plans replay through the action file to
// the outcome it reports and do not depend on the number of threads; where no
// plan reaches the horizon the longest lived one comes back, said so. A
// stopped search returns the best plan so far. (planner_search_test holds
// the larger searches.)
#include "marsbase_sim/cli/plan_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "marsbase_sim/cli/exit_codes.h"
#include "marsbase_sim/cli/file_rows.h"
#include "marsbase_sim/cli/run_command.h"
#include "marsbase_sim/planner/planner.h"
#include "tests/support/faulty_calls.h"
#include "tests/support/plan_replay.h"
#include "tests/support/simulator_run.h"

namespace {

using test_support::expectReplaysAsReported;
using test_support::settingsFor;

TEST(PlannerTest, APlanThatKeepsEveryoneAliveReplaysToNoDeathOnEachSeed) {
    // The base as it starts loses its first colonists near hour 24 200.
    const PlannerSettings settings = settingsFor(30000, {1, 2}, 2, 4);
    const PlannerResult result = findPlan(settings);
    ASSERT_TRUE(result.keepsAllAlive);
    EXPECT_GE(result.value.actions, 1);
    EXPECT_GT(result.plansTried, 1);
    expectReplaysAsReported(result, settings);
}

TEST(PlannerTest, AHorizonNoPlanReachesGivesTheLongestLivedPlanAndSaysSo) {
    const PlannerSettings settings = settingsFor(100000, {1}, 2, 1);
    const PlannerResult result = findPlan(settings);
    EXPECT_FALSE(result.keepsAllAlive);
    ASSERT_EQ(result.plan.size(), 1u);
    // One action can add room for some 27 000 hours of breath, not 76 000.
    EXPECT_GT(result.value.lived, 40000);
    EXPECT_LT(result.value.lived, settings.hours);
    EXPECT_EQ(result.seeds.front().firstDeath, result.value.lived);
    expectReplaysAsReported(result, settings);
    const std::string text = planFileText(result, settings);
    EXPECT_NE(text.find("no plan found keeps all 10 colonists alive through hour 100000 on seed 1;"
                        " this one lives longest, to the first death at hour " +
                        std::to_string(result.value.lived)),
              std::string::npos)
        << text;
}

// "One past the horizon" does not fit an int at the largest horizon: a plan
// that dies still lives to its first death, and the report says that hour.
TEST(PlannerTest, AtTheLargestHorizonAPlanLivesToItsFirstDeath) {
    const PlannerSettings settings = settingsFor(INT_MAX, {1, 2}, 2, 0);
    const PlannerResult result = findPlan(settings);
    ASSERT_EQ(result.seeds.size(), 2u);
    const long long first = std::min(result.seeds[0].firstDeath, result.seeds[1].firstDeath);
    EXPECT_GT(first, 20000);  // the base as it starts runs out of oxygen near hour 24 200
    EXPECT_EQ(result.value.lived, first);
    EXPECT_EQ(result.value.livedSum,
              static_cast<long long>(result.seeds[0].firstDeath) + result.seeds[1].firstDeath);
    EXPECT_FALSE(result.keepsAllAlive);
    const std::string text = planFileText(result, settings);
    EXPECT_NE(text.find("to the first death at hour " + std::to_string(first) + " "),
              std::string::npos)
        << text;
}

TEST(PlannerTest, TheSamePlanComesFromOneThreadAndFromMany) {
    // Seed 3 needs two actions here: a search of two levels.
    PlannerSettings settings = settingsFor(52000, {3}, 1, 3);
    const PlannerResult one = findPlan(settings);
    settings.jobs = 5;
    const PlannerResult many = findPlan(settings);
    ASSERT_TRUE(one.keepsAllAlive);
    EXPECT_EQ(one.value.actions, 2);
    EXPECT_EQ(planFileText(one, settings), planFileText(many, settings));
    EXPECT_EQ(one.plansTried, many.plansTried);
    EXPECT_EQ(one.seedRuns, many.seedRuns);  // which runs are made does not depend on threads
}

// What a stopped search has: the best plan so far after each level, never
// worse than the one told before, the last one the plan found.
TEST(PlannerTest, TheBestPlanSoFarIsToldAfterEachLevelAndTheLastIsThePlanFound) {
    PlannerSettings settings = settingsFor(52000, {3}, 2, 3);  // two actions: two levels
    std::vector<PlannerResult> told;
    settings.progress = [&told](const PlannerResult& best) { told.push_back(best); };
    const PlannerResult result = findPlan(settings);
    ASSERT_TRUE(result.keepsAllAlive);
    ASSERT_GE(told.size(), 3u);  // levels 0, 1 and 2
    EXPECT_TRUE(told.front().plan.empty());
    for (std::size_t i = 1; i < told.size(); ++i) {
        EXPECT_FALSE(betterValue(told[i - 1].value, told[i].value)) << i;
        EXPECT_GE(told[i].plansTried, told[i - 1].plansTried) << i;
    }
    EXPECT_EQ(planFileText(told.back(), settings), planFileText(result, settings));
}

TEST(PlannerTest, AStoppedSearchReturnsTheBestPlanSoFar) {
    std::atomic<bool> stop{false};
    PlannerSettings settings = settingsFor(262800, {1}, 2, 10);
    settings.stop = &stop;
    // Stopped once it is at level 2: it goes no further than the next.
    settings.progress = [&stop](const PlannerResult& best) {
        if (best.level >= 2) stop = true;
    };
    const PlannerResult result = findPlan(settings);
    EXPECT_TRUE(result.stopped);
    EXPECT_LE(result.level, 3);
    ASSERT_TRUE(result.value.valid);
    EXPECT_FALSE(result.keepsAllAlive);
    EXPECT_LE(result.value.actions, 3);
    EXPECT_GT(result.value.lived, 40000);  // better than the base as it starts
    expectReplaysAsReported(result, settings);
    // Stopped before it starts: nothing evaluated, nothing to write.
    settings.progress = nullptr;
    const PlannerResult none = findPlan(settings);
    EXPECT_TRUE(none.stopped);
    EXPECT_FALSE(none.value.valid);
}

TEST(PlannerTest, AnEmptyHorizonNeedsNoAction) {
    const PlannerSettings settings = settingsFor(0, {1, 2}, 2, 3);
    const PlannerResult result = findPlan(settings);
    EXPECT_TRUE(result.keepsAllAlive);
    EXPECT_TRUE(result.plan.empty());
    expectReplaysAsReported(result, settings);
}

TEST(PlannerTest, APlanPathThatCannotBeWrittenIsBadInputBeforeTheSearch) {
    const char* args[] = {"marsbase-sim", "--hours", "87600", "--plan", "/nonexistent/plan.txt"};
    EXPECT_EQ(simulatorMain(5, args), EXIT_BAD_INPUT);
}

TEST(PlannerTest, APlanThatCannotBePutInPlaceIsNeverSaidToBeWritten) {
    char folder[] = "/tmp/marsbase-plan-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/plan.txt";
    test_support::FaultyCalls faulty;
    faulty.faults.push_back({"renameat2", EIO, nullptr});
    const test_support::FaultyCalls::Scope scope(faulty);
    SimOptions options;
    options.hours = 100;
    options.seeds = {1};
    options.jobs = 1;
    options.maxActions = 0;
    options.planPath = path;
    OutputFiles files(test_support::faultyCalls());
    std::string error;
    ASSERT_TRUE(files.open(fileRows(options), error)) << error;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* notes = open_memstream(&text, &size);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(runPlanCommand(options, files, notes), EXIT_IO_FAILURE);
    std::fclose(notes);
    const std::string report(text, size);
    std::free(text);
    EXPECT_EQ(report.find("plan written"), std::string::npos) << report;
    EXPECT_NE(
        report.find("marsbase-sim: --plan '" + path + "': cannot write: Input/output error\n"),
        std::string::npos)
        << report;
    EXPECT_EQ(rmdir(folder), 0) << "nothing left in the folder";
}

}  // namespace
