// ctest: label=planner timeout=600 processors=2
// The search at a few horizons: the cut-off finds what running every plan on
// every seed finds, a larger --max-actions never finds a worse plan, reactions
// that work only together are found, and the fewest actions are claimed only
// where that is proved. Longer than a unit test: the planner's label.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "marsbase_sim/cli/plan_command.h"
#include "marsbase_sim/planner/planner.h"
#include "tests/support/plan_replay.h"

namespace {

using test_support::expectReplaysAsReported;
using test_support::settingsFor;

TEST(PlannerTest, TheCutOffFindsThePlanThatRunningEveryPlanOnEverySeedFinds) {
    struct Case {
        int hours;
        std::vector<unsigned> seeds;
        int maxActions;
    };
    for (const Case& c :
         {Case{30000, {1, 2}, 3}, Case{52000, {3, 4, 5}, 3}, Case{100000, {2, 6}, 1}}) {
        SCOPED_TRACE(std::to_string(c.hours) + " hours");
        PlannerSettings settings = settingsFor(c.hours, c.seeds, 4, c.maxActions);
        const PlannerResult cut = findPlan(settings);
        settings.everyRun = true;
        const PlannerResult all = findPlan(settings);
        EXPECT_EQ(planFileText(cut, settings), planFileText(all, settings));
        EXPECT_EQ(cut.plansTried, all.plansTried);
        EXPECT_EQ(all.seedRuns, all.plansTried * static_cast<long long>(c.seeds.size()));
        EXPECT_LT(cut.seedRuns, all.seedRuns);
        EXPECT_LT(cut.stationHours, all.stationHours);
    }
}

TEST(PlannerTest, ALargerMaxActionsNeverFindsAWorsePlan) {
    for (const int hours : {60000, 90000}) {  // two actions, three
        PlannerResult before = findPlan(settingsFor(hours, {1, 2}, 2, 0));
        for (int actions = 1; actions <= 3; ++actions) {
            SCOPED_TRACE(std::to_string(hours) + " hours, at most " + std::to_string(actions));
            const PlannerSettings settings = settingsFor(hours, {1, 2}, 2, actions);
            const PlannerResult after = findPlan(settings);
            EXPECT_FALSE(betterValue(before.value, after.value));
            // Once a plan keeps everyone alive, more room changes nothing.
            if (before.keepsAllAlive) {
                EXPECT_EQ(planFileText(before, settings), planFileText(after, settings));
            }
            before = after;
        }
        EXPECT_TRUE(before.keepsAllAlive);
    }
}

// Water electrolysis alone takes the water the crew drinks; the reverse
// water-gas shift alone lacks hydrogen. Together, with one storage module,
// they outlive every plan of three actions with more modules.
TEST(PlannerTest, TwoReactionsThatWorkOnlyTogetherAreFound) {
    const PlannerSettings settings = settingsFor(75000, {5, 6}, 2, 10);
    const PlannerResult result = findPlan(settings);
    ASSERT_TRUE(result.keepsAllAlive);
    EXPECT_EQ(result.value.actions, 3);
    EXPECT_EQ(result.value.modules, 1);
    const auto reactions =
        std::count_if(result.plan.begin(), result.plan.end(),
                      [](const PlanStep& step) { return step.verb == Verb::REACT; });
    EXPECT_EQ(reactions, 2);
    expectReplaysAsReported(result, settings);
}

TEST(PlannerTest, TheFewestActionsAreClaimedOnlyWhereEveryPlanOfFewerWasRun) {
    // One action: the only plan of none is the base as it starts, which was run.
    const PlannerResult one = findPlan(settingsFor(30000, {1, 2}, 2, 3));
    ASSERT_TRUE(one.keepsAllAlive);
    EXPECT_EQ(one.value.actions, 1);
    EXPECT_TRUE(one.fewestProved);
    EXPECT_GT(one.bareLived, 20000);
    EXPECT_LE(one.bareLived, 30000);
    // Two: the plans of one action were not all run (they may act at any hour).
    const PlannerResult two = findPlan(settingsFor(52000, {3}, 2, 3));
    ASSERT_TRUE(two.keepsAllAlive);
    EXPECT_EQ(two.value.actions, 2);
    EXPECT_FALSE(two.fewestProved);
}

}  // namespace
