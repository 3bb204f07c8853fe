// The planner: its plans replay to the outcome it reports, do not depend on
// the number of threads, and where no plan reaches the horizon the longest
// lived one comes back, said so. Also the plan's steps themselves: rows as the
// panel numbers them at the step's hour.
#include "marsbase_sim/planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "marsbase_sim/plan_command.h"
#include "marsbase_sim/simulator.h"
#include "marsbase_sim/thread_pool.h"
#include "tests/support/simulator_run.h"

namespace {

// The summary's end for the run of `plan` on `seed`, replayed from the plan
// file's text through the action file's reader.
std::string replaySummary(const std::string& planText, int hours, unsigned seed) {
    const test_support::SimulatorRun run = test_support::runSimulator(
        test_support::simulatorOptions(hours, seed, hours > 0 ? hours : 1), planText);
    EXPECT_EQ(run.code, EXIT_OK) << run.notes;
    return run.notes;
}

// Each seed's replay ends as the planner said: no deaths, or the first at its hour.
void expectReplaysAsReported(const PlannerResult& result, const PlannerSettings& settings) {
    const std::string text = planFileText(result, settings);
    ASSERT_EQ(result.seeds.size(), settings.seeds.size());
    for (const SeedRun& run : result.seeds) {
        SCOPED_TRACE("seed " + std::to_string(run.seed));
        const std::string summary = replaySummary(text, settings.hours, run.seed);
        if (run.firstDeath == 0) {
            EXPECT_NE(summary.find("crew 10 of 10 alive, no deaths"), std::string::npos) << summary;
        } else {
            const std::string first = std::to_string(run.firstDeath);
            EXPECT_TRUE(summary.find("deaths at hours " + first) != std::string::npos ||
                        summary.find("a death at hour " + first) != std::string::npos)
                << summary;
        }
    }
}

PlannerSettings settingsFor(int hours, std::vector<unsigned> seeds, int jobs, int maxActions) {
    PlannerSettings settings;
    settings.hours = hours;
    settings.seeds = std::move(seeds);
    settings.jobs = jobs;
    settings.maxActions = maxActions;
    return settings;
}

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

TEST(PlannerTest, AJobThatRunsOutOfMemoryOnAnyThreadIsThrownToTheCallerAndStopsTheJobs) {
    constexpr std::size_t JOBS = 1000;
    constexpr std::size_t FAILING = 37;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::atomic<std::size_t> done{0};
        EXPECT_THROW(parallelFor(JOBS, threads,
                                 [&](std::size_t i) {
                                     if (i == FAILING) throw std::bad_alloc();
                                     ++done;
                                 }),
                     std::bad_alloc);
        if (threads == 1) {
            EXPECT_EQ(done.load(), FAILING) << "jobs were taken after the one that threw";
        }
    }
}

TEST(PlannerTest, JobsThatFindNoMemoryBesideOtherThreadsAreDoneAgainOnTheCallersAlone) {
    // Other threads' stacks may take the memory the jobs need: here every job
    // run off the caller's thread runs out of it.
    constexpr std::size_t JOBS = 200;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> done(JOBS);
    std::atomic<bool> anotherRan{false};
    int threads = 0;
    EXPECT_NO_THROW(threads = parallelFor(JOBS, 4, [&](std::size_t i) {
                        if (std::this_thread::get_id() != caller) {
                            anotherRan = true;
                            throw std::bad_alloc();
                        }
                        // The caller's first job waits for another thread's, so
                        // that one is taken off it (for a while at most, should
                        // no other thread start).
                        const auto start = std::chrono::steady_clock::now();
                        while (!anotherRan &&
                               std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
                            std::this_thread::yield();
                        ++done[i];
                    }));
    EXPECT_TRUE(anotherRan.load());
    EXPECT_EQ(threads, 1);
    EXPECT_EQ(std::count_if(done.begin(), done.end(), [](const auto& runs) { return runs != 1; }),
              0)
        << "jobs not done exactly once";
}

TEST(PlannerTest, EveryJobRunsOnceOnNoMoreThreadsThanJobs) {
    struct Case {
        std::size_t jobs;
        int threads;
        int ran;  // the threads it says ran them
    };
    for (const Case& c : {Case{10, 4, 4}, Case{2, 4, 2}, Case{0, 4, 1}, Case{5, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.jobs) + " jobs on " + std::to_string(c.threads));
        std::vector<std::atomic<int>> runs(c.jobs);
        EXPECT_EQ(parallelFor(c.jobs, c.threads, [&](std::size_t i) { ++runs[i]; }), c.ran);
        for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);
    }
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

// Steps name their modules by path: a build before them moves their rows,
// and the action file gets the rows of the moment.
TEST(PlanTest, RowsAreThePanelsAtEachStepsHourAfterTheBuildsBeforeIt) {
    Plan plan(3);
    plan[0].verb = Verb::BUILD;  // onto the landing pad (row 1): every later row moves down
    plan[0].path = {0};
    plan[0].slot = 0;
    plan[0].moduleType = STORAGE;
    plan[1].hour = 5;
    plan[1].verb = Verb::REACT;  // the air processor's second chemical plant, row 7 at the start
    plan[1].path = {2, 1};
    plan[1].reaction = SABATIER;
    plan[2].hour = 5;
    plan[2].verb = Verb::DISMANTLE;  // the storage just built
    plan[2].path = {0, 0};
    std::vector<Action> actions;
    std::string reason;
    ASSERT_TRUE(planToActions(plan, actions, reason)) << reason;
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].row, 1);
    EXPECT_EQ(actions[1].row, 8);
    EXPECT_EQ(actions[2].row, 2);
    const std::vector<std::string> words = describePlan(plan);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0],
              "hour 0: build a storage module onto the landing pad(X) in row 1, in its slot 0");
    EXPECT_EQ(words[1], "hour 5: set the chemical plant (idle) in row 8 to sabatier");
    EXPECT_EQ(words[2], "hour 5: dismantle the storage in row 2");
}

TEST(PlanTest, AStepWhoseModuleIsGoneIsRefused) {
    Plan plan(2);
    plan[0].verb = Verb::DISMANTLE;  // the second chemical plant
    plan[0].path = {2, 1};
    plan[1].verb = Verb::REACT;
    plan[1].path = {2, 1};
    plan[1].reaction = SABATIER;
    std::vector<Action> actions;
    std::string reason;
    EXPECT_FALSE(planToActions(plan, actions, reason));
    EXPECT_EQ(reason, "its module is gone");
}

}  // namespace
