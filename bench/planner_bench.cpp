// The planner's figures for bench/run_bench.py: the ten-year search on seeds
// 1-8 on one thread and on all cores (up to 8), as plans evaluated per second
// and the wall time to the plan, each the best of a few searches; and how the
// cost of one plan grows with the hours and the seeds. Prints one "name value"
// line per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "marsbase_sim/planner/planner.h"
#include "marsbase_sim/planner/thread_pool.h"

namespace {

constexpr int TEN_YEARS = 87600;  // hours
constexpr int MAX_CORES = 8;      // the goal's ratio counts cores up to this many
constexpr int MAX_ACTIONS = 10;
// Searches timed on all cores and on one; the best of them counts, so that a
// moment's load elsewhere on the machine, or a slower spell of its processors,
// does not make the speed-up.
constexpr int RUNS_ALL = 3;
constexpr int RUNS_ONE = 2;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The ten-year search on `jobs` threads, `runs` times; `seconds` is the
// shortest of their wall times.
PlannerResult search(int jobs, int runs, double& seconds) {
    PlannerSettings settings;
    settings.hours = TEN_YEARS;
    settings.seeds = {1, 2, 3, 4, 5, 6, 7, 8};
    settings.jobs = jobs;
    settings.maxActions = MAX_ACTIONS;
    PlannerResult result;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        result = findPlan(settings);
        const double took = secondsSince(start);
        seconds = run == 0 ? took : std::min(seconds, took);
    }
    return result;
}

// Wall time of one plan's runs on seeds 1..`seeds` for `hours`, one thread.
double timeOnePlan(const Plan& plan, int hours, unsigned seeds) {
    const auto start = std::chrono::steady_clock::now();
    for (unsigned seed = 1; seed <= seeds; ++seed) runPlanOnSeed(plan, hours, seed);
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const int cores = std::min(MAX_CORES, availableCores());
    double many = 0;
    const PlannerResult found = search(cores, quick ? 1 : RUNS_ALL, many);
    std::printf("cores %d\n", cores);
    std::printf("plans %lld\n", found.plansTried);
    std::printf("actions %d\n", found.value.actions);
    std::printf("modules %d\n", found.value.modules);
    std::printf("alive %d\n", found.keepsAllAlive ? 1 : 0);
    std::printf("seconds_all %.3f\n", many);
    std::printf("plans_per_s_all %.2f\n", static_cast<double>(found.plansTried) / many);
    if (!quick) {
        double one = 0;
        const PlannerResult alone = search(1, RUNS_ONE, one);
        std::printf("seconds_one %.3f\n", one);
        std::printf("plans_per_s_one %.2f\n", static_cast<double>(alone.plansTried) / one);
        std::printf("same_plan %d\n", alone.plan.size() == found.plan.size() &&
                                              planKey(alone.plan) == planKey(found.plan)
                                          ? 1
                                          : 0);
    }
    // One plan that lives through every horizon here: the cost of its runs.
    const Plan& plan = found.plan;
    const double quarter = timeOnePlan(plan, TEN_YEARS / 4, 1);
    const double half = timeOnePlan(plan, TEN_YEARS / 2, 1);
    const double whole = timeOnePlan(plan, TEN_YEARS, 1);
    const double eight = timeOnePlan(plan, TEN_YEARS, 8);
    std::printf("plan_seconds_quarter_1 %.4f\n", quarter);
    std::printf("plan_seconds_half_1 %.4f\n", half);
    std::printf("plan_seconds_whole_1 %.4f\n", whole);
    std::printf("plan_seconds_whole_8 %.4f\n", eight);
    return found.keepsAllAlive ? EXIT_SUCCESS : EXIT_FAILURE;
}
