#include "marsbase_sim/planner/evaluation.h"

#include <algorithm>
#include <set>
#include <utility>

bool betterValue(const PlanValue& a, const PlanValue& b) {
    if (a.valid != b.valid) return a.valid;
    if (a.lived != b.lived) return a.lived > b.lived;
    if (a.actions != b.actions) return a.actions < b.actions;
    if (a.modules != b.modules) return a.modules < b.modules;
    if (a.margin != b.margin) return a.margin > b.margin;
    return a.livedSum > b.livedSum;
}

long long livedHours(const SeedRun& run, int hours) {
    return run.firstDeath != 0 ? run.firstDeath : static_cast<long long>(hours) + 1;
}

long long gainOf(const Candidate& c) { return c.value.lived - c.mustOutlive; }

bool ranksBefore(const Candidate& a, const Candidate& b) {
    if (betterValue(a.value, b.value)) return true;
    if (betterValue(b.value, a.value)) return false;
    return a.key < b.key;
}

void Evaluator::prepare(Candidate& candidate, std::vector<std::size_t> order) const {
    candidate.order = std::move(order);
    candidate.runs.assign(seeds, SeedRun{});
    candidate.ran.assign(seeds, 0);
    candidate.runsDone = 0;
    candidate.refused = false;
    updateValue(candidate);
}

void Evaluator::updateValue(Candidate& c) const {
    PlanValue& value = c.value;
    value = PlanValue{};
    value.valid = !c.refused;
    value.lived = static_cast<long long>(hours) + 1;
    value.margin = PlanValue::FOREVER;
    value.actions = static_cast<int>(c.plan.size());
    value.modules = modulesBuilt(c.plan);
    for (std::size_t s = 0; s < seeds; ++s) {
        if (!c.ran[s]) {
            value.livedSum += static_cast<long long>(hours) + 1;
            continue;
        }
        const SeedRun& run = c.runs[s];
        const long long lived = livedHours(run, hours);
        value.lived = std::min(value.lived, lived);
        value.livedSum += lived;
        value.margin = std::min(value.margin, run.firstDeath != 0 ? 0.0 : run.hoursLeft);
    }
}

bool Evaluator::counts(const Candidate& c, const KeepRule& rule) const {
    return c.value.valid && c.value.lived > c.mustOutlive && (!rule.ranks || rule.ranks(c)) &&
           (rule.mustBeat == nullptr || betterValue(c.value, *rule.mustBeat));
}

namespace {

// Whether `a` comes before `b` in `rule`'s order. A plan not done shows the
// best it can come to, and the order is such that its value, once known,
// comes no earlier.
bool before(const Candidate& a, const Candidate& b, const KeepRule& rule) {
    if (rule.cost) {
        const double costA = rule.cost(a), costB = rule.cost(b);
        if (costA != costB) return costA < costB;
    }
    return ranksBefore(a, b);
}

}  // namespace

bool Evaluator::cannotBeKept(const std::vector<Candidate*>& batch, const Candidate& c,
                             const KeepRule& rule) const {
    // Whatever ranks before it now ranks before it for good.
    if (!counts(c, rule)) return true;
    if (!rule.byFamily) {
        int ahead = 0;
        for (const Candidate* d : batch) {
            if (d != &c && d->done() && counts(*d, rule) && before(*d, c, rule) &&
                ++ahead >= rule.count)
                return true;
        }
        return false;
    }
    // Of its family, the best it can come to (its family's rank), and the
    // plans done before it (its rank in the family).
    const Candidate* top = &c;
    int membersAhead = 0;
    for (const Candidate* d : batch) {
        if (d == &c || d->family != c.family || !counts(*d, rule)) continue;
        if (before(*d, *top, rule)) top = d;
        if (d->done() && before(*d, c, rule) && ++membersAhead >= rule.perFamily) return true;
    }
    std::vector<const std::string*> ahead;  // the other families with a plan done before `top`
    for (const Candidate* d : batch) {
        if (d->family == c.family || !d->done() || !counts(*d, rule) || !before(*d, *top, rule) ||
            std::any_of(ahead.begin(), ahead.end(),
                        [&](const std::string* f) { return *f == d->family; }))
            continue;
        if (static_cast<int>(ahead.size()) + 1 >= rule.count) return true;
        ahead.push_back(&d->family);
    }
    return false;
}

std::vector<std::size_t> Evaluator::firstOf(const std::vector<Candidate*>& batch,
                                            std::vector<std::size_t> indexes,
                                            const KeepRule& rule) const {
    std::sort(indexes.begin(), indexes.end(),
              [&](std::size_t a, std::size_t b) { return before(*batch[a], *batch[b], rule); });
    std::vector<std::size_t> first;
    int families = 0;
    for (std::size_t i : indexes) {
        if (!rule.byFamily) {
            if (static_cast<int>(first.size()) == rule.count) break;
            first.push_back(i);
            continue;
        }
        const auto members = std::count_if(first.begin(), first.end(), [&](std::size_t k) {
            return batch[k]->family == batch[i]->family;
        });
        if (members == 0 ? families == rule.count : members == rule.perFamily) continue;
        families += members == 0 ? 1 : 0;
        first.push_back(i);
    }
    return first;
}

void Evaluator::runAll(const std::vector<Candidate*>& batch,
                       const std::vector<std::pair<std::size_t, std::size_t>>& jobs) {
    std::vector<SeedRun> results(jobs.size());
    std::vector<PlanRunEnd> ends(jobs.size(), PlanRunEnd::STOPPED);
    // The runs likely longest first, so that the threads end together: a
    // plan that has lived longer so far, or whose parent did.
    const auto expected = [&](std::size_t j) {
        const Candidate& c = *batch[jobs[j].first];
        return c.runsDone > 0 ? c.value.lived : c.mustOutlive;
    };
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return expected(a) > expected(b); });
    runJobs(jobs.size(), [&](std::size_t i) {
        const std::size_t j = order[i];
        ends[j] = runSeed(*batch[jobs[j].first], jobs[j].second, results[j]);
    });
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        if (ends[j] == PlanRunEnd::STOPPED) {
            stopped = true;
            continue;
        }
        Candidate& c = *batch[jobs[j].first];
        ++runs;
        hoursRun += results[j].hoursRun;
        if (ends[j] == PlanRunEnd::REFUSED) {
            // The tree decides what the game allows, the same on every seed.
            c.refused = true;
            std::fill(c.ran.begin(), c.ran.end(), 1);
            c.runsDone = seeds;
        } else if (!c.ran[jobs[j].second]) {
            c.ran[jobs[j].second] = 1;
            c.runs[jobs[j].second] = results[j];
            ++c.runsDone;
        }
        updateValue(c);
    }
}

bool Evaluator::evaluate(const std::vector<Candidate*>& batch, const KeepRules& rules,
                         bool everything) {
    const auto open = [&](const Candidate& c, const KeepRule& rule) {
        return !c.done() && !cannotBeKept(batch, c, rule);
    };
    const auto anyOpen = [&](const Candidate& c) {
        return std::any_of(rules.begin(), rules.end(),
                           [&](const KeepRule& rule) { return open(c, rule); });
    };
    // Each plan first on its first seed, side by side: until some plans are
    // done, nothing ranks before any.
    std::vector<std::pair<std::size_t, std::size_t>> jobs;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Candidate& c = *batch[i];
        if (c.done() || (!everything && (c.runsDone > 0 || !anyOpen(c)))) continue;
        for (std::size_t s : c.order) {
            if (!c.ran[s]) jobs.emplace_back(i, s);
            if (!everything) break;
        }
    }
    if (!jobs.empty()) runAll(batch, jobs);
    // Then, round by round, the plans that a rule would keep if their seeds
    // not run went as well as they can: every seed left of each, side by side.
    // A round done, the ranks are known better, and the rest is seen again.
    while (!stopped) {
        std::set<std::size_t> chosen;
        for (const KeepRule& rule : rules) {
            std::vector<std::size_t> contenders;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const Candidate& c = *batch[i];
                if (c.done() ? counts(c, rule) : open(c, rule)) contenders.push_back(i);
            }
            for (std::size_t i : firstOf(batch, contenders, rule)) {
                if (!batch[i]->done()) chosen.insert(i);
            }
        }
        if (chosen.empty()) break;
        jobs.clear();
        for (std::size_t i : chosen) {
            for (std::size_t s : batch[i]->order) {
                if (!batch[i]->ran[s]) jobs.emplace_back(i, s);
            }
        }
        runAll(batch, jobs);
    }
    return !stopped;
}

std::vector<std::size_t> Evaluator::kept(const std::vector<Candidate*>& batch,
                                         const KeepRules& rules) const {
    std::vector<std::size_t> all;
    for (const KeepRule& rule : rules) {
        std::vector<std::size_t> done;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (batch[i]->done() && counts(*batch[i], rule)) done.push_back(i);
        }
        for (std::size_t i : firstOf(batch, done, rule)) {
            if (std::find(all.begin(), all.end(), i) == all.end()) all.push_back(i);
        }
    }
    return all;
}
