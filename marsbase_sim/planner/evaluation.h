#ifndef MARSBASE_MARSBASE_SIM_PLANNER_EVALUATION_H
#define MARSBASE_MARSBASE_SIM_PLANNER_EVALUATION_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "marsbase_sim/planner/plan.h"
#include "marsbase_sim/planner/plan_run.h"

// How good a plan is, in the goal's order.
struct PlanValue {
    static constexpr double FOREVER = SeedRun::FOREVER;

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

// Hours the whole crew lived on one seed: to the first death, or one past the
// horizon when nobody died (past the largest int, hence the wider type).
long long livedHours(const SeedRun& run, int hours);

// One plan of the search and what its runs have shown so far.
struct Candidate {
    Plan plan;
    std::string key;                 // planKey: the same for the same steps
    std::string family;              // what it does besides adding room, its hours left out
    long long mustOutlive = -1;      // it counts only if it lives longer than this (its parent)
    std::vector<std::size_t> order;  // the seeds' indexes, in the order they run
    std::vector<SeedRun> runs;       // by seed index, those run so far
    std::vector<char> ran;           // by seed index
    std::size_t runsDone = 0;
    bool refused = false;  // the game refused a step: never kept
    // Its value once every seed ran; until then the best it can still come
    // to, the seeds not run living to the horizon with no end in sight.
    PlanValue value;

    bool done() const { return runsDone == ran.size(); }
};

// Whether `a` comes before `b` in the kept order: the better value, then the
// lower key, so that no two plans tie.
bool ranksBefore(const Candidate& a, const Candidate& b);

// Hours `c` lived beyond its mustOutlive: what its move gained.
long long gainOf(const Candidate& c);

// One way the plans of a batch are kept: the first `count` families in its
// order, each by its best plan, and of each the first `perFamily` plans (or
// the first `count` plans, when `byFamily` is false), among the plans it
// ranks that outlive their mustOutlive and, when `mustBeat` is given, are
// better than it.
struct KeepRule {
    int count = 1;
    bool byFamily = true;
    int perFamily = 1;
    // The order: by this, least first, then as ranksBefore (null: as
    // ranksBefore alone). It must not rise as the plan's lived rises, all else
    // the same, so that the best a plan can come to is never ranked after it.
    std::function<double(const Candidate&)> cost;
    // The plans it ranks (null: all): a mark of the plan's, or a test of how
    // good it is that, failing for the best a plan can come to, fails for it.
    std::function<bool(const Candidate&)> ranks;
    const PlanValue* mustBeat = nullptr;
};
using KeepRules = std::vector<KeepRule>;

// Evaluates the batches of one search on its seeds: each plan first on the
// seed that sank its parent soonest, then the other seeds only while some
// rule may still keep it. The plans kept are exactly those a run of every
// plan on every seed would keep: a plan is dropped once the best it can come
// to ranks, under every rule, after what that rule keeps already. Runs go
// side by side; which runs are made depends on the batch alone, never on the
// threads that make them.
class Evaluator {
  public:
    // Runs the candidate on its seed of index `seed`.
    using RunSeed =
        std::function<PlanRunEnd(const Candidate& candidate, std::size_t seed, SeedRun& run)>;
    // Runs job(i) for each i below count, side by side.
    using RunJobs = std::function<void(std::size_t count, const std::function<void(std::size_t)>&)>;

    Evaluator(int hours, std::size_t seeds, RunSeed runSeed, RunJobs runJobs)
        : hours(hours), seeds(seeds), runSeed(std::move(runSeed)), runJobs(std::move(runJobs)) {}

    // Readies a new candidate: no run yet, its seeds in `order` (every index
    // once). Its plan, key, family and mustOutlive are the caller's.
    void prepare(Candidate& candidate, std::vector<std::size_t> order) const;

    // Runs what `rules` need of `batch` (which may have been evaluated under
    // other rules before); with `everything`, every plan on every seed.
    // Returns false when a run was stopped.
    bool evaluate(const std::vector<Candidate*>& batch, const KeepRules& rules,
                  bool everything = false);

    // The plans `rules` keep of an evaluated batch, by index: the first rule's
    // best first, then what each other rule adds.
    std::vector<std::size_t> kept(const std::vector<Candidate*>& batch,
                                  const KeepRules& rules) const;

    long long seedRuns() const { return runs; }
    long long stationHours() const { return hoursRun; }

  private:
    void runAll(const std::vector<Candidate*>& batch,
                const std::vector<std::pair<std::size_t, std::size_t>>& jobs);
    void updateValue(Candidate& candidate) const;
    // Whether `c`, not done, can no longer be kept by `rule` whatever its
    // seeds not run give.
    bool cannotBeKept(const std::vector<Candidate*>& batch, const Candidate& c,
                      const KeepRule& rule) const;
    bool counts(const Candidate& c, const KeepRule& rule) const;
    // The first `count` of `rule` among `indexes`, best first.
    std::vector<std::size_t> firstOf(const std::vector<Candidate*>& batch,
                                     std::vector<std::size_t> indexes, const KeepRule& rule) const;

    const int hours;
    const std::size_t seeds;
    const RunSeed runSeed;
    const RunJobs runJobs;
    long long runs = 0;
    long long hoursRun = 0;
    bool stopped = false;
};

#endif
