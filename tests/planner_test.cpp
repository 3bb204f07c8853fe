// The planner's threads and the plan's steps themselves: every job runs once,
// a job that runs out of memory stops the others, and a step's rows are the
// panel's at the step's hour. How the plans found replay is plan_command_test's.
#include "marsbase_sim/planner/planner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "marsbase_sim/planner/plan.h"
#include "marsbase_sim/planner/thread_pool.h"
#include "marsbase_sim/run/action_file.h"

namespace {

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
