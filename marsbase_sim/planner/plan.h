#ifndef MARSBASE_MARSBASE_SIM_PLANNER_PLAN_H
#define MARSBASE_MARSBASE_SIM_PLANNER_PLAN_H

#include <string>
#include <vector>

#include "marsbase_sim/run/action_file.h"
#include "modules/module.h"
#include "sim/station.h"

// A plan of the planner: what the player does, and when. A step names its
// module by the slots that lead to it from the ops center, which building or
// dismantling elsewhere does not change; the panel's row, which the action
// file needs, is worked out when the step happens.
struct PlanStep {
    int hour = 0;  // after this hour's tick (0: before the first)
    Verb verb = Verb::BUILD;
    std::vector<int> path;               // slots from the root: build: the parent; else the module
    int slot = 0;                        // build only
    ModuleType moduleType = OPS_CENTER;  // build only
    Reaction reaction = IDLE;            // react only
};

using Plan = std::vector<PlanStep>;

// The order in which a plan's steps happen: by hour; within an hour builds
// (nearest the root first), then reactions, then dismantling (farthest from
// the root first), so that a step never waits for a later one of its hour.
void sortPlan(Plan& plan);

// A text that two plans share exactly when they are the same steps.
std::string planKey(const Plan& plan);

// The modules a plan builds.
int modulesBuilt(const Plan& plan);

// Applies `step` to the module at its path, through the same rules as the
// action file, and gives it as `action`, with its module's row in the tree as
// it stood when `withRow` (else -1); false with the reason when the game
// would refuse it.
bool applyPlanStep(Station& station, const PlanStep& step, bool withRow, Action& action,
                   std::string& reason);

// Applies the steps of `plan` from `next` on whose hour is `hour`, through
// the same rules as the action file; returns false with the reason when the
// game would refuse one. `next` moves past the steps applied.
bool applyPlanSteps(Station& station, const Plan& plan, int hour, std::size_t& next,
                    std::string& reason);

// The whole plan as action-file actions, with the rows that each step finds
// at its hour (the tree changes only by the steps themselves). False with the
// reason when a step would be refused.
bool planToActions(const Plan& plan, std::vector<Action>& actions, std::string& reason);

// "hour 0: build a storage module onto the habitat in row 2, in its slot 2":
// each step in words for a player, with the rows and names of the tree as it
// stands just before the step.
std::vector<std::string> describePlan(const Plan& plan);

#endif
