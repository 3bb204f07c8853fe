#ifndef MARSBASE_TESTS_SUPPORT_PLAN_REPLAY_H
#define MARSBASE_TESTS_SUPPORT_PLAN_REPLAY_H

// A search's settings, and its plan replayed through the action file's reader
// on each seed, as the planner's tests check it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "marsbase_sim/cli/exit_codes.h"
#include "marsbase_sim/cli/plan_command.h"
#include "marsbase_sim/planner/planner.h"
#include "tests/support/simulator_run.h"

namespace test_support {

// The summary's end for the run of the plan on `seed`, replayed from the plan
// file's text through the action file's reader.
inline std::string replaySummary(const std::string& planText, int hours, unsigned seed) {
    const SimulatorRun run =
        runSimulator(simulatorOptions(hours, seed, hours > 0 ? hours : 1), planText);
    EXPECT_EQ(run.code, EXIT_OK) << run.notes;
    return run.notes;
}

// Each seed's replay ends as the planner said: no deaths, or the first at its hour.
inline void expectReplaysAsReported(const PlannerResult& result, const PlannerSettings& settings) {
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

inline PlannerSettings settingsFor(int hours, std::vector<unsigned> seeds, int jobs,
                                   int maxActions) {
    PlannerSettings settings;
    settings.hours = hours;
    settings.seeds = std::move(seeds);
    settings.jobs = jobs;
    settings.maxActions = maxActions;
    return settings;
}

}  // namespace test_support

#endif
