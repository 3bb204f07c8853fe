#ifndef MARSBASE_MARSBASE_SIM_PLANNER_PLANNER_H
#define MARSBASE_MARSBASE_SIM_PLANNER_PLANNER_H

#include <functional>
#include <string>
#include <vector>

#include "marsbase_sim/planner/plan.h"

// The planner (--plan): searches for the plan that keeps the whole crew alive
// through `hours` on every seed, with the fewest actions, then the fewest
// modules built. Where none is found, it returns the longest-lived plan.
//
// The search goes level by level, a level holding the plans of one number of
// actions. The best plans of a level are the parents of the next: each
// parent's hardest seed is run again with the ledger, which tells what runs
// out, what fills the store and when; every action the game allows on the
// tree at those hours is scored by what it does to those resources (its
// recipe, measured by running the game's own modules), and the best scored
// become the parent's children. The first level where a plan keeps everyone
// alive gives the fewest actions; its plans are then trimmed: a step dropped,
// or a build replaced by a reaction, as long as everyone still lives.
//
// Plans are evaluated side by side on `jobs` threads, each run on a station
// of its own; results are kept in the order of the candidates, so the plan
// found does not depend on the number of threads.

// The farthest horizon the planner looks to, in hours (some 114 years): each
// plan it tries runs to it on every seed, at about a million hours a second.
constexpr int MAX_PLAN_HOURS = 1000000;

struct PlannerResult;

struct PlannerSettings {
    int hours = 0;
    std::vector<unsigned> seeds;
    int jobs = 1;        // threads
    int maxActions = 0;  // plans of at most this many actions
    // Told the best plan so far after each level of the search and each round
    // of trimming (null: nobody is told).
    std::function<void(const PlannerResult& best)> progress;
};

// What one seed's run of a plan came to.
struct SeedRun {
    unsigned seed = 0;
    int firstDeath = 0;    // hour of the first death; 0: none up to the horizon
    double hoursLeft = 0;  // survivors: hours the oxygen lasts after the horizon at its
                           // last day's rate (PlanValue::FOREVER when it does not fall)
};

// How good a plan is, in the goal's order.
struct PlanValue {
    static constexpr double FOREVER = 1e18;

    bool valid = false;      // every step was one the game allows
    long long lived = 0;     // the first death on any seed; hours + 1 when nobody died
    long long livedSum = 0;  // the same summed over the seeds
    double margin = 0;       // all alive: the least hoursLeft over the seeds
    int actions = 0;
    int modules = 0;
};

// True when `a` is better than `b`: lives longer, then fewer actions, then
// fewer modules, then more margin after the horizon, then longer on the seeds
// together.
bool betterValue(const PlanValue& a, const PlanValue& b);

// Runs `plan` on one seed up to `hours` or the first death.
SeedRun runPlanOnSeed(const Plan& plan, int hours, unsigned seed);

struct PlannerResult {
    Plan plan;
    PlanValue value;
    std::vector<SeedRun> seeds;  // the plan's run on each seed, in the settings' order
    bool keepsAllAlive = false;
    long long plansTried = 0;  // plans evaluated, each on every seed
    int threads = 0;           // the threads it ran on: fewer than asked when no more could be made
};

PlannerResult findPlan(const PlannerSettings& settings);

// The forecast after the horizon for `plan` on `seed`: the ledger's lines of
// what falls and when it runs out, and how full the store is.
std::vector<std::string> forecastAfter(const Plan& plan, int hours, unsigned seed);

#endif
