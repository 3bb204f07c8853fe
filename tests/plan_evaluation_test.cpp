// The planner's evaluation: its cut-off keeps exactly the plans that running
// every plan on every seed keeps, under every kind of rule the search uses,
// with fewer runs; and a plan's value before all its seeds ran is the best it
// can come to.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "marsbase_sim/planner/evaluation.h"
#include "marsbase_sim/planner/thread_pool.h"

namespace {

constexpr int HOURS = 1000;

// Made-up plans whose run on each seed is drawn once: few distinct hours, so
// that plans tie, some living to the horizon.
struct Batch {
    std::vector<Candidate> plans;
    std::vector<std::vector<SeedRun>> outcomes;  // by plan, by seed
    std::vector<double> slopes;                  // by plan: what a cost rule divides by
    std::vector<char> marked;                    // by plan: what a `ranks` rule takes

    std::vector<Candidate*> view() {
        std::vector<Candidate*> all;
        for (Candidate& c : plans) all.push_back(&c);
        return all;
    }
};

Batch drawBatch(std::mt19937& random, std::size_t seeds) {
    std::uniform_int_distribution<int> count(1, 40), family(0, 5), hour(0, 8), coin(0, 1);
    Batch batch;
    const int plans = count(random);
    for (int p = 0; p < plans; ++p) {
        Candidate c;
        c.key = "plan " + std::to_string(p);
        c.family = "family " + std::to_string(family(random));
        c.mustOutlive = hour(random) * 100 - 1;
        c.plan.resize(static_cast<std::size_t>(coin(random)));  // one action or none
        std::vector<SeedRun> runs(seeds);
        for (std::size_t s = 0; s < seeds; ++s) {
            const int died = hour(random) * 125;  // 1000 and more: alive at the horizon
            runs[s].firstDeath = died > HOURS ? 0 : std::max(1, died);
            runs[s].hoursLeft = runs[s].firstDeath == 0 ? 100.0 * hour(random) : 0.0;
            runs[s].hoursRun = runs[s].firstDeath == 0 ? HOURS : runs[s].firstDeath;
        }
        batch.plans.push_back(c);
        batch.outcomes.push_back(runs);
        batch.slopes.push_back(1 + hour(random));
        batch.marked.push_back(static_cast<char>(coin(random)));
    }
    return batch;
}

// The rule sets of the search: the best plan; the parents (by a cost, by
// value, among the marked); a trim's (the best of all that beats a value).
std::vector<KeepRules> ruleSets(Batch& batch, const PlanValue& beat) {
    const auto index = [&batch](const Candidate& c) {
        return static_cast<std::size_t>(&c - batch.plans.data());
    };
    KeepRules parents(3);
    parents[0].count = 3;
    parents[0].perFamily = 2;
    parents[0].cost = [&batch, index](const Candidate& c) {
        return static_cast<double>(HOURS + 1 - c.value.lived) / batch.slopes[index(c)];
    };
    parents[1].count = 2;
    parents[2].count = 2;
    parents[2].ranks = [&batch, index](const Candidate& c) { return batch.marked[index(c)] != 0; };
    KeepRules trim(1);
    trim[0].byFamily = false;
    trim[0].mustBeat = &beat;
    KeepRules many(1);
    many[0].count = 4;
    many[0].byFamily = false;
    return {KeepRules(1), parents, trim, many};
}

Evaluator evaluatorOf(Batch& batch, std::size_t seeds) {
    return Evaluator(
        HOURS, seeds,
        [&batch](const Candidate& c, std::size_t seed, SeedRun& run) {
            run = batch.outcomes[static_cast<std::size_t>(&c - batch.plans.data())][seed];
            return PlanRunEnd::DONE;
        },
        [](std::size_t count, const std::function<void(std::size_t)>& job) {
            parallelFor(count, 3, job);
        });
}

void prepareAll(const Evaluator& evaluator, Batch& batch, std::size_t seeds, std::mt19937& random) {
    for (Candidate& c : batch.plans) {
        std::vector<std::size_t> order(seeds);
        for (std::size_t s = 0; s < seeds; ++s) order[s] = s;
        std::shuffle(order.begin(), order.end(), random);
        evaluator.prepare(c, order);
    }
}

TEST(PlanEvaluationTest, TheCutOffKeepsWhatRunningEveryPlanOnEverySeedKeeps) {
    std::mt19937 random(2024);
    long long cutRuns = 0, fullRuns = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const std::size_t seeds = 1 + static_cast<std::size_t>(trial % 5);
        Batch cut = drawBatch(random, seeds);
        Batch full = cut;
        PlanValue beat;
        beat.valid = true;
        beat.lived = HOURS + 1;
        beat.actions = 1;
        beat.margin = 300;
        const std::vector<KeepRules> cutRules = ruleSets(cut, beat);
        const std::vector<KeepRules> fullRules = ruleSets(full, beat);
        Evaluator cutting = evaluatorOf(cut, seeds);
        Evaluator everything = evaluatorOf(full, seeds);
        std::mt19937 orders(static_cast<unsigned>(trial));
        prepareAll(cutting, cut, seeds, orders);
        orders.seed(static_cast<unsigned>(trial));
        prepareAll(everything, full, seeds, orders);
        // As the search does: one set of rules after another on one batch.
        for (std::size_t r = 0; r < cutRules.size(); ++r) {
            SCOPED_TRACE("trial " + std::to_string(trial) + ", rules " + std::to_string(r));
            ASSERT_TRUE(cutting.evaluate(cut.view(), cutRules[r]));
            ASSERT_TRUE(everything.evaluate(full.view(), fullRules[r], true));
            EXPECT_EQ(cutting.kept(cut.view(), cutRules[r]),
                      everything.kept(full.view(), fullRules[r]));
            for (std::size_t k : cutting.kept(cut.view(), cutRules[r])) {
                EXPECT_TRUE(cut.plans[k].done());
                EXPECT_FALSE(betterValue(cut.plans[k].value, full.plans[k].value) ||
                             betterValue(full.plans[k].value, cut.plans[k].value));
            }
        }
        EXPECT_LE(cutting.seedRuns(), everything.seedRuns());
        cutRuns += cutting.seedRuns();
        fullRuns += everything.seedRuns();
    }
    EXPECT_LT(cutRuns, fullRuns * 3 / 4)
        << "the cut-off saved little: " << cutRuns << " of " << fullRuns;
}

TEST(PlanEvaluationTest, APlanNotRunOnEverySeedShowsTheBestItCanComeTo) {
    Batch batch;
    Candidate c;
    c.key = "plan";
    c.mustOutlive = -1;
    batch.plans = {c};
    batch.outcomes = {std::vector<SeedRun>(3)};
    batch.outcomes[0][0].firstDeath = 500;
    batch.outcomes[0][1].hoursLeft = 40;
    batch.outcomes[0][2].firstDeath = 300;
    Evaluator evaluator = evaluatorOf(batch, 3);
    evaluator.prepare(batch.plans[0], {1, 0, 2});
    const PlanValue untouched = batch.plans[0].value;
    EXPECT_EQ(untouched.lived, HOURS + 1);
    EXPECT_EQ(untouched.livedSum, 3 * (HOURS + 1));
    ASSERT_TRUE(evaluator.evaluate(batch.view(), KeepRules(1)));
    const PlanValue known = batch.plans[0].value;
    EXPECT_TRUE(batch.plans[0].done());
    EXPECT_EQ(known.lived, 300);
    EXPECT_EQ(known.livedSum, 500 + HOURS + 1 + 300);
    EXPECT_EQ(known.margin, 0.0);
    EXPECT_TRUE(betterValue(untouched, known));
    EXPECT_EQ(evaluator.seedRuns(), 3);
    EXPECT_EQ(evaluator.stationHours(), 0);  // the made-up runs took no hours
}

}  // namespace
