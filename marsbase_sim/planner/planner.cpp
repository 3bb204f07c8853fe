#include "marsbase_sim/planner/planner.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "marsbase_sim/ledger/ledger_forecast.h"
#include "marsbase_sim/planner/thread_pool.h"
#include "marsbase_sim/run/run_hours.h"
#include "marsbase_sim/run/run_station.h"
#include "modules/chemical_plant.h"
#include "modules/ledger_source.h"
#include "modules/module_tree.h"
#include "sim/ledger.h"
#include "sim/station_rates.h"

namespace {

constexpr int HOURS_PER_DAY = station_rates::HOURS_PER_DAY;
constexpr ResourceId BREATH = OXYGEN;  // the one need whose lack kills a colonist
constexpr int BEAM = 8;                // parents kept on each level
constexpr int CHILDREN = 24;           // children of each parent, the best scored
constexpr int PROBE_HOURS = 168;       // a farm's whole crop cycle
constexpr double PROBE_STOCK = 800;    // kg of each resource in the probe's store

// ---- running a plan --------------------------------------------------------

// Hours the whole crew lived on one seed: to the first death, or one past
// the horizon when nobody died (past the largest int, hence the wider type).
long long livedHours(const SeedRun& run, int hours) {
    return run.firstDeath != 0 ? run.firstDeath : static_cast<long long>(hours) + 1;
}

// What the ledger shows of one run, for the guide.
struct Trace : RunObserver {
    int fullSince = 0;   // the first hour of the run of hours that refused up to the end; 0: none
    int firstShort = 0;  // the first hour of a day in which the crew went short; 0: none
    std::array<double, RESOURCE_COUNT> stockAtFull{};
    std::array<double, RESOURCE_COUNT> stockAtEnd{};

    bool endTick(Station& station, int hour, std::size_t /*died*/, double refused) override {
        if (refused <= 0.0) {
            fullSince = 0;
        } else if (fullSince == 0) {
            fullSince = hour;
            for (int id = 0; id < RESOURCE_COUNT; ++id)
                stockAtFull[id] = station.store.amount(ResourceId(id));
        }
        return true;
    }
    void endDay(int day, const Ledger& ledger) override {
        for (int id = 0; id < RESOURCE_COUNT && firstShort == 0; ++id) {
            if (ledger.at(ResourceId(id), LEDGER_COLONISTS).shortfall > 0.0)
                firstShort = day * HOURS_PER_DAY;
        }
    }
};

// The forecast after the horizon, kept as the run goes.
struct ForecastRun : RunObserver {
    LedgerForecast forecast;
    bool endTick(Station& /*station*/, int hour, std::size_t /*died*/, double refused) override {
        forecast.endHour(hour, refused);
        return true;
    }
    void endDay(int day, const Ledger& ledger) override { forecast.endFullDay(day, ledger); }
};

// The oxygen in store a day before the horizon, for its last day's fall.
struct OxygenDayBefore : RunObserver {
    explicit OxygenDayBefore(int hours, const Station& station)
        : hour(hours - HOURS_PER_DAY), left(station.store.amount(BREATH)) {}
    bool endTick(Station& station, int at, std::size_t /*died*/, double /*refused*/) override {
        if (at == hour) left = station.store.amount(BREATH);
        return true;
    }
    int hour;
    double left;
};

// Runs the plan on `seed` up to `hours` or the first death, `watchers` told
// as well and the ledger attached for them when there are any.
SeedRun runSeed(const Plan& plan, int hours, unsigned seed, bool& valid,
                std::vector<RunObserver*> watchers = {}, std::unique_ptr<Station>* keep = nullptr) {
    auto station = newRunStation(seed, nullptr);
    const auto ledger = watchers.empty() ? nullptr : std::make_unique<Ledger>();
    station->store.attachLedger(ledger.get());
    DeathLog deaths(true);
    OxygenDayBefore dayBefore(hours, *station);
    watchers.push_back(&deaths);
    watchers.push_back(&dayBefore);
    std::size_t next = 0;
    const RunEnd end = runHours(
        *station, hours, ledger.get(),
        [&](int hour, std::string& reason) {
            return applyPlanSteps(*station, plan, hour, next, reason);
        },
        watchers);
    SeedRun run;
    run.seed = seed;
    run.firstDeath = deaths.hours.empty() ? 0 : deaths.hours.front();
    valid = end.how != RunEnd::REFUSED;
    if (run.firstDeath == 0 && valid) {
        const double left = station->store.amount(BREATH);
        const double fall = (hours >= HOURS_PER_DAY ? dayBefore.left - left : 0.0) / HOURS_PER_DAY;
        run.hoursLeft = fall > 0.0 ? left / fall : PlanValue::FOREVER;
    }
    station->store.attachLedger(nullptr);
    if (keep) *keep = std::move(station);
    return run;
}

// ---- what each kind of module and reaction does ----------------------------

// kg per hour that a unit (a kind of module, or a chemical plant on a
// reaction) adds to each stock, and in all takes and gives.
struct Recipe {
    std::array<double, RESOURCE_COUNT> net{};
    double consumed = 0;
    double produced = 0;
    bool active() const { return consumed > 0 || produced > 0; }
};

// Units: module kinds 0..15, then CHEMICAL_PLANT on each reaction.
constexpr int UNIT_COUNT = MODULE_TYPE_COUNT + REACTION_COUNT;
int unitOf(ModuleType type, Reaction reaction) {
    return type == CHEMICAL_PLANT ? MODULE_TYPE_COUNT + reaction : type;
}

// Measures each unit with the game's own rules: built into a well-stocked
// store, run for a crop's cycle with the ledger attached.
std::array<Recipe, UNIT_COUNT> measureRecipes() {
    std::array<Recipe, UNIT_COUNT> recipes{};
    for (int unit = 0; unit < UNIT_COUNT; ++unit) {
        const ModuleType type = unit < MODULE_TYPE_COUNT ? ModuleType(unit) : CHEMICAL_PLANT;
        if (type == CHEMICAL_PLANT && unit < MODULE_TYPE_COUNT) continue;  // per reaction
        auto station = newRunStation(1, nullptr);
        Module& root = *station->rootModule;
        Module& storage = *root.child(3);
        for (int slot = 1; slot < Module::SLOT_COUNT; ++slot) storage.buildInSlot(slot, STORAGE);
        for (int id = 0; id < RESOURCE_COUNT; ++id)
            station->store.produce(ResourceId(id), PROBE_STOCK);
        storage.buildInSlot(0, type);
        Module* probe = storage.child(0);
        if (probe == nullptr) continue;
        if (type == CHEMICAL_PLANT)
            static_cast<ChemicalPlant*>(probe)->reaction = Reaction(unit - MODULE_TYPE_COUNT);
        const auto kept = std::make_unique<Ledger>();
        Ledger& ledger = *kept;
        station->store.attachLedger(&ledger);
        ledger.setSource(ledgerSource(*probe));
        // The probe's own hours alone; the ledger adds them up, never closed.
        runHours(*station, PROBE_HOURS, nullptr, nullptr, {}, [probe](int) { probe->tick(); });
        station->store.attachLedger(nullptr);
        Recipe& recipe = recipes[unit];
        const int source = ledgerSource(*probe);
        for (int id = 0; id < RESOURCE_COUNT; ++id) {
            const LedgerFigures& f = ledger.at(ResourceId(id), source);
            recipe.net[id] = (f.produced + f.refused - f.consumed) / PROBE_HOURS;
            recipe.consumed += f.consumed / PROBE_HOURS;
            recipe.produced += (f.produced + f.refused) / PROBE_HOURS;
        }
        if (type == STORAGE) recipe = Recipe{};
    }
    return recipes;
}

// ---- moves: what the player may do at an hour ------------------------------

struct Move {
    Plan steps;                         // one step, or a chemical plant's build and its reaction
    double delta[RESOURCE_COUNT] = {};  // kg per hour the move adds to each stock
    double consumed = 0, produced = 0;  // kg per hour it adds to the takes and gives
    bool storage = false;               // it adds room
    double score = 0;
};

bool isActive(const std::array<Recipe, UNIT_COUNT>& recipes, const Module& module) {
    const Reaction reaction =
        module.type == CHEMICAL_PLANT ? static_cast<const ChemicalPlant&>(module).reaction : IDLE;
    return recipes[unitOf(module.type, reaction)].active() || module.type == CHEMICAL_PLANT;
}

void addRecipe(Move& move, const Recipe& recipe, double sign) {
    for (int id = 0; id < RESOURCE_COUNT; ++id) move.delta[id] += sign * recipe.net[id];
    move.consumed += sign * recipe.consumed;
    move.produced += sign * recipe.produced;
}

// Every distinct move on `station`'s tree (the plan's steps up to `hour`
// applied): builds of the kinds that work or add room, one for each place in
// the order of the hourly walk; reactions; dismantling what works or adds room.
std::vector<Move> movesAt(Station& station, int hour,
                          const std::array<Recipe, UNIT_COUNT>& recipes) {
    std::vector<Move> moves;
    Module& root = *station.rootModule;
    std::vector<Module*> rows;
    forEachInRowOrder(root, 0, [&](Module& each, int) { rows.push_back(&each); });
    // Builds: a new module's place among the working modules decides what it does.
    // Of the places that are the same to the walk, the last row's: a new module
    // there moves no row that the player already knows.
    std::set<std::pair<int, int>> seen;  // (unit, place)
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        Module* parent = *it;
        int slot = 0;
        while (slot < Module::SLOT_COUNT && parent->child(slot) != nullptr) ++slot;
        if (slot == Module::SLOT_COUNT) continue;
        // The working modules walked before the new one: those before the parent's
        // next sibling subtree, i.e. up to the parent and its earlier slots' subtrees.
        int place = 0;
        bool passed = false;
        forEachInRowOrder(root, 0, [&](Module& each, int) {
            if (passed) return;
            if (isActive(recipes, each)) ++place;
            if (&each == parent) {
                // Everything in the parent's slots below `slot` comes before the new module.
                for (int s = 0; s < slot; ++s) {
                    if (Module* child = parent->child(s)) {
                        forEachInRowOrder(*child, 0, [&](Module& below, int) {
                            if (isActive(recipes, below)) ++place;
                        });
                    }
                }
                passed = true;
            }
        });
        for (int type = 0; type < MODULE_TYPE_COUNT; ++type) {
            const bool room = type == STORAGE;
            for (int reaction = 0; reaction < REACTION_COUNT; ++reaction) {
                if (type != CHEMICAL_PLANT && reaction > 0) break;
                if (type == CHEMICAL_PLANT && reaction == IDLE) continue;
                const int unit = unitOf(ModuleType(type), Reaction(reaction));
                if (!room && !recipes[unit].active()) continue;
                if (!seen.insert({unit, room ? 0 : place}).second) continue;
                Move move;
                PlanStep build;
                build.hour = hour;
                build.verb = Verb::BUILD;
                build.path = pathOf(*parent);
                build.slot = slot;
                build.moduleType = ModuleType(type);
                move.steps.push_back(build);
                if (type == CHEMICAL_PLANT) {
                    PlanStep react;
                    react.hour = hour;
                    react.verb = Verb::REACT;
                    react.path = build.path;
                    react.path.push_back(slot);
                    react.reaction = Reaction(reaction);
                    move.steps.push_back(react);
                }
                move.storage = room;
                addRecipe(move, recipes[unit], 1.0);
                moves.push_back(std::move(move));
            }
        }
    }
    for (Module* module : rows) {
        const Reaction current =
            module->type == CHEMICAL_PLANT ? static_cast<ChemicalPlant*>(module)->reaction : IDLE;
        const Recipe& now = recipes[unitOf(module->type, current)];
        if (module->type == CHEMICAL_PLANT) {
            for (int reaction = 0; reaction < REACTION_COUNT; ++reaction) {
                if (reaction == current) continue;
                Move move;
                PlanStep react;
                react.hour = hour;
                react.verb = Verb::REACT;
                react.path = pathOf(*module);
                react.reaction = Reaction(reaction);
                move.steps.push_back(react);
                addRecipe(move, recipes[unitOf(CHEMICAL_PLANT, Reaction(reaction))], 1.0);
                addRecipe(move, now, -1.0);
                moves.push_back(std::move(move));
            }
        }
        if (module != &root && isLeaf(*module) && (now.active() || module->type == STORAGE)) {
            Move move;
            PlanStep dismantle;
            dismantle.hour = hour;
            dismantle.verb = Verb::DISMANTLE;
            dismantle.path = pathOf(*module);
            move.steps.push_back(dismantle);
            addRecipe(move, now, -1.0);
            moves.push_back(std::move(move));
        }
    }
    return moves;
}

// The tree as the plan leaves it after its steps of hours up to `hour`.
std::unique_ptr<Station> treeAt(const Plan& plan, int hour) {
    auto station = newRunStation(1, nullptr);
    std::size_t next = 0;
    std::string reason;
    for (int at = 0; next < plan.size() && plan[next].hour <= hour;) {
        at = plan[next].hour;
        if (!applyPlanSteps(*station, plan, at, next, reason)) return nullptr;
    }
    return station;
}

// ---- the guide: what the ledger says of a run ------------------------------

// How much a move helps against what ended `trace`'s run: making breath is
// good; so is taking what filled the store since it was full, and room when it
// was full. In a full store what a move gives beyond what it takes is refused.
double scoreMove(const Move& move, const Trace& trace) {
    const bool full = trace.fullSince > 0;
    double filling[RESOURCE_COUNT] = {};
    double fillTotal = 0;
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const double before = full ? trace.stockAtFull[id] : ResourceStore::INITIAL_AMOUNT;
        filling[id] = std::max(0.0, trace.stockAtEnd[id] - before);
        fillTotal += filling[id];
    }
    double kept = 1.0;  // the share of the move's output that finds room
    if (full && move.produced > 0) kept = std::clamp(move.consumed / move.produced, 0.0, 1.0);
    double score = 0;
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        double delta = move.delta[id];
        if (delta > 0) delta *= kept;
        if (id == BREATH) score += delta;
        if (fillTotal > 0) score -= delta * filling[id] / fillTotal;
    }
    if (move.storage && full) score += 1.0;  // per hour: the breath a full store turns away
    return score;
}

// The hours at which the guide tries a parent's moves: the start, the day the
// store filled and the day the crew first went short (the day's first hour).
std::vector<int> moveHours(const Trace& trace, int hours) {
    std::set<int> chosen = {0};
    for (int hour : {trace.fullSince, trace.firstShort}) {
        if (hour > 0) {
            const int day = hour / HOURS_PER_DAY * HOURS_PER_DAY;
            if (day < hours) chosen.insert(day);
        }
    }
    return {chosen.begin(), chosen.end()};
}

Plan withMove(const Plan& plan, const Move& move) {
    Plan child = plan;
    child.insert(child.end(), move.steps.begin(), move.steps.end());
    sortPlan(child);
    return child;
}

// ---- the search ------------------------------------------------------------

struct Candidate {
    Plan plan;
    std::string key;
    PlanValue value;
    std::vector<SeedRun> runs;
};

class Search {
  public:
    explicit Search(const PlannerSettings& settings)
        : settings(settings), recipes(measureRecipes()), jobs(std::max(1, settings.jobs)) {}

    PlannerResult run();

  private:
    // Evaluates every candidate not yet seen on every seed, side by side.
    void evaluate(std::vector<Candidate>& batch);
    // parallelFor on the threads that can be made.
    void runJobs(std::size_t count, const std::function<void(std::size_t)>& job) {
        const int made = parallelFor(count, jobs, job);
        if (static_cast<std::size_t>(made) < std::min(count, static_cast<std::size_t>(jobs)))
            jobs = made;
    }
    std::vector<Candidate> childrenOf(const std::vector<Candidate>& parents);
    Candidate trim(Candidate best);
    PlannerResult resultOf(const Candidate& best) const;
    void tell(const Candidate& best) const {
        if (settings.progress) settings.progress(resultOf(best));
    }
    bool alive(const Candidate& c) const { return c.value.valid && c.value.lived > settings.hours; }
    static void sortBest(std::vector<Candidate>& batch) {
        std::stable_sort(batch.begin(), batch.end(), [](const Candidate& a, const Candidate& b) {
            if (betterValue(a.value, b.value)) return true;
            if (betterValue(b.value, a.value)) return false;
            return a.key < b.key;
        });
    }

    const PlannerSettings& settings;
    const std::array<Recipe, UNIT_COUNT> recipes;
    std::set<std::string> seen;
    long long tried = 0;
    int jobs;  // threads: fewer than asked once the system would not make them all
};

void Search::evaluate(std::vector<Candidate>& batch) {
    std::vector<Candidate> fresh;
    for (Candidate& c : batch) {
        c.key = planKey(c.plan);
        if (seen.insert(c.key).second) fresh.push_back(std::move(c));
    }
    batch = std::move(fresh);
    const std::size_t seeds = settings.seeds.size();
    std::vector<SeedRun> runs(batch.size() * seeds);
    std::vector<char> valid(runs.size(), 1);
    runJobs(runs.size(), [&](std::size_t i) {
        bool ok = true;
        runs[i] = runSeed(batch[i / seeds].plan, settings.hours, settings.seeds[i % seeds], ok);
        valid[i] = ok;
    });
    for (std::size_t c = 0; c < batch.size(); ++c) {
        PlanValue& value = batch[c].value;
        value = PlanValue{};
        value.valid = true;
        value.lived = static_cast<long long>(settings.hours) + 1;
        value.margin = PlanValue::FOREVER;
        value.actions = static_cast<int>(batch[c].plan.size());
        value.modules = modulesBuilt(batch[c].plan);
        for (std::size_t s = 0; s < seeds; ++s) {
            const SeedRun& run = runs[c * seeds + s];
            value.valid = value.valid && valid[c * seeds + s];
            const long long lived = livedHours(run, settings.hours);
            value.lived = std::min(value.lived, lived);
            value.livedSum += lived;
            value.margin = std::min(value.margin, run.firstDeath != 0 ? 0.0 : run.hoursLeft);
            batch[c].runs.push_back(run);
        }
    }
    tried += static_cast<long long>(batch.size());
}

std::vector<Candidate> Search::childrenOf(const std::vector<Candidate>& parents) {
    // Each parent's hardest seed again, with the ledger.
    std::vector<Trace> traces(parents.size());
    runJobs(parents.size(), [&](std::size_t p) {
        const Candidate& parent = parents[p];
        std::size_t hardest = 0;
        for (std::size_t s = 1; s < parent.runs.size(); ++s) {
            if (livedHours(parent.runs[s], settings.hours) <
                livedHours(parent.runs[hardest], settings.hours))
                hardest = s;
        }
        bool ok = true;
        Trace& trace = traces[p];
        std::unique_ptr<Station> station;
        runSeed(parent.plan, settings.hours, parent.runs[hardest].seed, ok, {&trace}, &station);
        for (int id = 0; id < RESOURCE_COUNT; ++id)
            trace.stockAtEnd[id] = station->store.amount(ResourceId(id));
    });
    std::vector<Candidate> children;
    for (std::size_t p = 0; p < parents.size(); ++p) {
        std::vector<Move> scored;
        for (int hour : moveHours(traces[p], settings.hours)) {
            const auto tree = treeAt(parents[p].plan, hour);
            if (!tree) continue;
            for (Move& move : movesAt(*tree, hour, recipes)) {
                move.score = scoreMove(move, traces[p]);
                scored.push_back(std::move(move));
            }
        }
        std::stable_sort(scored.begin(), scored.end(),
                         [](const Move& a, const Move& b) { return a.score > b.score; });
        const int room = settings.maxActions - static_cast<int>(parents[p].plan.size());
        int taken = 0;
        for (const Move& move : scored) {
            if (taken == CHILDREN) break;
            if (static_cast<int>(move.steps.size()) > room) continue;
            Candidate child;
            child.plan = withMove(parents[p].plan, move);
            if (seen.count(planKey(child.plan)) != 0) continue;
            children.push_back(std::move(child));
            ++taken;
        }
    }
    return children;
}

// Trims a plan that keeps everyone alive: drops a step, or puts a move with
// fewer modules (a reaction, a dismantling) in a build's place, while everyone
// still lives; until nothing more can go.
Candidate Search::trim(Candidate best) {
    for (bool better = true; better;) {
        better = false;
        std::vector<Candidate> variants;
        for (std::size_t i = 0; i < best.plan.size(); ++i) {
            Plan without = best.plan;
            without.erase(without.begin() + static_cast<long>(i));
            variants.push_back(Candidate{without, "", {}, {}});
            if (best.plan[i].verb != Verb::BUILD) continue;
            const int hour = best.plan[i].hour;
            const auto tree = treeAt(without, hour);
            if (!tree) continue;
            for (const Move& move : movesAt(*tree, hour, recipes)) {
                if (modulesBuilt(move.steps) == 0 && move.steps.size() == 1) {
                    variants.push_back(Candidate{withMove(without, move), "", {}, {}});
                }
            }
        }
        evaluate(variants);
        sortBest(variants);
        if (!variants.empty() && alive(variants.front()) &&
            betterValue(variants.front().value, best.value)) {
            best = std::move(variants.front());
            better = true;
            tell(best);
        }
    }
    return best;
}

PlannerResult Search::run() {
    std::vector<Candidate> level = {Candidate{}};
    evaluate(level);
    Candidate best = level.front();
    // Pools of plans by their number of actions, filled by the levels before.
    std::map<int, std::vector<Candidate>> pools;
    for (int actions = 0; actions <= settings.maxActions; ++actions) {
        if (actions > 0) {
            level = std::move(pools[actions]);
            pools.erase(actions);
            evaluate(level);
        }
        sortBest(level);
        if (!level.empty() && betterValue(level.front().value, best.value)) best = level.front();
        tell(best);
        if (alive(best)) break;
        if (level.size() > static_cast<std::size_t>(BEAM)) level.resize(BEAM);
        for (Candidate& child : childrenOf(level)) {
            pools[static_cast<int>(child.plan.size())].push_back(std::move(child));
        }
    }
    if (alive(best)) best = trim(std::move(best));
    return resultOf(best);
}

PlannerResult Search::resultOf(const Candidate& best) const {
    PlannerResult result;
    result.plan = best.plan;
    result.value = best.value;
    result.seeds = best.runs;
    result.keepsAllAlive = alive(best);
    result.plansTried = tried;
    result.threads = jobs;
    return result;
}

}  // namespace

bool betterValue(const PlanValue& a, const PlanValue& b) {
    if (a.valid != b.valid) return a.valid;
    if (a.lived != b.lived) return a.lived > b.lived;
    if (a.actions != b.actions) return a.actions < b.actions;
    if (a.modules != b.modules) return a.modules < b.modules;
    if (a.margin != b.margin) return a.margin > b.margin;
    return a.livedSum > b.livedSum;
}

SeedRun runPlanOnSeed(const Plan& plan, int hours, unsigned seed) {
    bool valid = true;
    return runSeed(plan, hours, seed, valid);
}

PlannerResult findPlan(const PlannerSettings& settings) { return Search(settings).run(); }

std::vector<std::string> forecastAfter(const Plan& plan, int hours, unsigned seed) {
    ForecastRun forecast;
    std::unique_ptr<Station> station;
    bool valid = true;
    runSeed(plan, hours, seed, valid, {&forecast}, &station);
    return forecast.forecast.lines(station->store);
}
