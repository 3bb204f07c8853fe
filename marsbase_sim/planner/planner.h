#ifndef MARSBASE_MARSBASE_SIM_PLANNER_PLANNER_H
#define MARSBASE_MARSBASE_SIM_PLANNER_PLANNER_H

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "marsbase_sim/planner/evaluation.h"
#include "marsbase_sim/planner/plan.h"
#include "marsbase_sim/planner/plan_run.h"

// The planner (--plan): searches for a plan that keeps the whole crew alive
// through `hours` on every seed, with the fewest actions it can find, then the
// fewest modules built. Where none is found, it returns the longest-lived plan.
//
// The search goes level by level, a level holding the plans of one number of
// actions; a plan of two steps (two chemical plants set together, a plant
// built and set) joins the level two above its parent's. On each level the
// plans are kept by family, what they do besides adding room: the best plan
// of each of the best families is a parent of the next levels. Its children
// are its moves at the start, at the hour its store filled and at the hour
// its crew first went short: a storage module always; the other moves ranked
// by what the same move gained the plans that made it before, the base as it
// starts having tried every move. A plan that lives no longer than its parent
// is no parent. The first level where a plan keeps everyone alive gives the
// fewest actions found; its best plan is then trimmed: a step dropped, a
// build replaced by a reaction, a reaction moved to another of those hours,
// as long as everyone still lives and it gets better.
//
// Each plan runs first on the seed that sank its parent soonest, and on the
// others only while it can still be kept (evaluation.h): the plans found are
// those that running every plan on every seed would find. Plans are evaluated
// side by side on `jobs` threads, each run on a station of its own; what is
// run does not depend on the number of threads, nor does the plan found; a
// larger maxActions only adds levels, so it never finds a worse plan.

// The farthest horizon the planner looks to, in hours (some 114 years): each
// plan it tries runs to it on every seed, at some millions of hours a second.
constexpr int MAX_PLAN_HOURS = 1000000;

struct PlannerResult;

struct PlannerSettings {
    int hours = 0;
    std::vector<unsigned> seeds;
    int jobs = 1;        // threads
    int maxActions = 0;  // plans of at most this many actions
    // Every plan run on every seed: the reference the evaluation's cut-off is
    // checked against (the same plans come of it, slower).
    bool everyRun = false;
    // When set, the search stops within a second and returns the best plan
    // found so far (null: it runs to its end).
    const std::atomic<bool>* stop = nullptr;
    // Told where the search is: after each level and each round of trimming,
    // and now and then while a level is evaluated (null: nobody is told).
    // Called on the thread that called findPlan.
    std::function<void(const PlannerResult& best)> progress;
};

struct PlannerResult {
    Plan plan;
    PlanValue value;
    std::vector<SeedRun> seeds;  // the plan's run on each seed, in the settings' order
    bool keepsAllAlive = false;
    // Proved, not only found: no plan of fewer actions keeps everyone alive.
    // Only where every such plan was run: none (the plan does nothing), or the
    // base as it starts (a plan of one action that it beats).
    bool fewestProved = false;
    long long bareLived = 0;     // the base as it starts: its value's lived
    long long plansTried = 0;    // plans evaluated, each as if on every seed
    long long seedRuns = 0;      // the runs made of them: the others could not change the plan
    long long stationHours = 0;  // the hours those runs simulated
    int threads = 0;        // the threads it ran on: fewer than asked when no more could be made
    int level = 0;          // the number of actions of the plans it is at (or ended at)
    bool trimming = false;  // it is trimming the plan that keeps everyone alive
    bool stopped = false;   // `stop` ended it: the plan is the best so far
};

// Runs `plan` on one seed up to `hours` or the first death.
SeedRun runPlanOnSeed(const Plan& plan, int hours, unsigned seed);

PlannerResult findPlan(const PlannerSettings& settings);

#endif
