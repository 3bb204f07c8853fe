#ifndef MARSBASE_MARSBASE_SIM_CLI_PLAN_COMMAND_H
#define MARSBASE_MARSBASE_SIM_CLI_PLAN_COMMAND_H

#include <cstdio>
#include <string>
#include <vector>

#include "marsbase_sim/cli/sim_options.h"
#include "marsbase_sim/output_files/output_files.h"
#include "marsbase_sim/planner/planner.h"

// --plan FILE: the search, its report on `notes` in words a player can follow
// (the actions, the first death on each seed, what would end the base after
// the horizon, the plans tried and the time taken) and the plan file, an
// action file that --actions replays, written into `files` (opened, the plan's
// path checked before the search) and put in place once complete. Returns the
// exit code.
int runPlanCommand(const SimOptions& options, OutputFiles& files, std::FILE* notes);

// The plan file's text: a comment that says what the plan does, then one
// action a line, each with the step in words as its comment.
std::string planFileText(const PlannerResult& result, const PlannerSettings& settings);

#endif
