#ifndef MARSBASE_MARSBASE_SIM_PLANNER_PLAN_RUN_H
#define MARSBASE_MARSBASE_SIM_PLANNER_PLAN_RUN_H

#include <atomic>
#include <string>
#include <vector>

#include "marsbase_sim/planner/plan.h"

// What one seed's run of a plan came to, and what the planner's guide reads
// of it: when the store filled and when the crew first went short.
struct SeedRun {
    unsigned seed = 0;
    int firstDeath = 0;    // hour of the first death; 0: none up to the horizon
    double hoursLeft = 0;  // survivors: hours the oxygen lasts after the horizon at its
                           // last day's rate (FOREVER when it does not fall)
    int fullAt = 0;        // the first hour in which the store turned something away; 0: none
    int shortAt = 0;       // the first hour that began with too little food or water for
                           // the crew; 0: none
    int hoursRun = 0;      // the station-hours the run took

    static constexpr double FOREVER = 1e18;
};

// How a run of runPlan ended.
enum class PlanRunEnd {
    DONE,     // at the horizon or the first death: `run` holds what it came to
    STOPPED,  // `stop` was set: `run` holds nothing that counts
    REFUSED,  // the game refused a step at `run.hoursRun`
};

// Runs `plan` on `seed` up to `hours` or the first death. `stop`, when given
// and set, ends the run within some thousand hours.
PlanRunEnd runPlan(const Plan& plan, int hours, unsigned seed, SeedRun& run,
                   const std::atomic<bool>* stop = nullptr);

// The first hour in which the store turned something away, for `plan` on
// `seed` (0: none up to `hours` or the first death); the run ends there.
// `hoursRun` tells how far it went. STOPPED as runPlan.
PlanRunEnd runPlanUntilFull(const Plan& plan, int hours, unsigned seed, int& fullAt, int& hoursRun,
                            const std::atomic<bool>* stop = nullptr);

// The forecast after the horizon for `plan` on `seed`: the ledger's lines of
// what falls and when it runs out, and how full the store is.
std::vector<std::string> forecastAfter(const Plan& plan, int hours, unsigned seed);

#endif
