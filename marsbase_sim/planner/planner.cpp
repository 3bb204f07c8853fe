#include "marsbase_sim/planner/planner.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "marsbase_sim/planner/moves.h"
#include "marsbase_sim/planner/thread_pool.h"
#include "marsbase_sim/run/run_station.h"
#include "sim/station_rates.h"

namespace {

constexpr int HOURS_PER_DAY = station_rates::HOURS_PER_DAY;
// The parents kept on each level, each the best plan of its family: the
// families that look to need the fewest actions more, at what their storage
// modules added; those that live longest; and those first seen on the level
// that gained most, whose storage module is yet to show what their moves are
// worth.
constexpr int PROSPECTS = 6;
constexpr int LONGEST = 4;
constexpr int YOUNG = 3;
constexpr double LAG = 0.75;        // actions: see parentRules
constexpr double YOUNG_GAIN = 0.1;  // of what a storage module gains at best: see parentRules
// The children of each parent besides its storage module: the moves of one
// step, and of two (two plants set, a plant built and set), that gained most
// before; and of each, one move never made before.
constexpr int ONE_STEP_CHILDREN = 4;
constexpr int TWO_STEP_CHILDREN = 2;
constexpr int NEW_CHILDREN = 1;
// A step of a kept plan after the start is tried at the days its store would
// fill with up to this many of its storage modules fewer: the day that suits
// a reaction depends little on the room added since.
constexpr int FEWER_ROOM = 3;
constexpr double TELL_SECONDS = 0.2;  // the least time between two progress calls in a level
constexpr double NEVER = 1e18;        // the actions to go of a plan that gains nothing by room

// The tree as the plan leaves it after its steps of hours up to `hour`.
std::unique_ptr<Station> treeAt(const Plan& plan, int hour) {
    auto station = newRunStation(1, nullptr);
    std::size_t next = 0;
    std::string reason;
    while (next < plan.size() && plan[next].hour <= hour) {
        if (!applyPlanSteps(*station, plan, plan[next].hour, next, reason)) return nullptr;
    }
    return station;
}

Plan withMove(const Plan& plan, const Move& move) {
    Plan child = plan;
    child.insert(child.end(), move.steps.begin(), move.steps.end());
    sortPlan(child);
    return child;
}

// A family is the kinds of a plan's moves, one a line, sorted: the same
// moves at other hours, or builds in other places, are one family. Room from
// the start is no kind (a family's plans differ in it); room added to a full
// store is.
constexpr const char* ROOM_LATER = "room later";

std::vector<std::string> kindsOf(const std::string& family) {
    std::vector<std::string> kinds;
    for (std::size_t at = 0, end; at < family.size(); at = end + 1) {
        end = family.find('\n', at);
        kinds.push_back(family.substr(at, end - at));
    }
    return kinds;
}

std::string familyOf(std::vector<std::string> kinds) {
    std::sort(kinds.begin(), kinds.end());
    std::string family;
    for (const std::string& kind : kinds) family += kind + '\n';
    return family;
}

std::string familyWith(const std::string& family, const Move& move) {
    std::vector<std::string> kinds = kindsOf(family);
    if (move.room) {
        if (move.steps.front().hour == 0) return family;
        kinds.emplace_back(ROOM_LATER);
    }
    // A plant's reaction is told by the plant's number: the same reactions on
    // the plants the other way round are another family. Two plants set
    // together are the two moves, as when set one by one.
    const bool reactions =
        std::all_of(move.steps.begin(), move.steps.end(),
                    [](const PlanStep& step) { return step.verb == Verb::REACT; });
    const std::string& text = reactions ? move.effect : move.kind;
    for (std::size_t at = 0, end; !move.room && at < text.size(); at = end + PAIR.size()) {
        end = std::min(text.find(PAIR, at), text.size());
        kinds.push_back(text.substr(at, end - at));
    }
    return familyOf(kinds);
}

// The family of `plan`, whose moves are those of `family` made at other
// hours: room is the start's or later's as its hours now say.
std::string familyRetimed(const std::string& family, const Plan& plan) {
    std::vector<std::string> kinds;
    for (const std::string& kind : kindsOf(family)) {
        if (kind != ROOM_LATER) kinds.push_back(kind);
    }
    for (const PlanStep& step : plan) {
        if (step.verb == Verb::BUILD && step.moduleType == STORAGE && step.hour != 0)
            kinds.emplace_back(ROOM_LATER);
    }
    return familyOf(kinds);
}

// A plan of the search, with the move that made it.
struct Node : Candidate {
    std::string gainKey;     // the move's effect and the kind of hour it came at
    std::string contextKey;  // the same after its parent's family
    bool byRoom = false;     // its move was a storage module
    bool twoSteps = false;   // its move had two steps
    bool young = false;      // made by a move of two steps, and no plan of its family came before
    double parentSlope = 0;  // the hours a storage module added to its parent's family; 0: unknown
};

std::vector<Candidate*> candidatesOf(std::vector<Node>& batch);

// A move a parent may make, ranked for its children.
struct Option {
    Move move;
    std::string gainKey;     // "start set idle->sabatier on plant 0"
    std::string contextKey;  // the same after the parent's family
    std::string pick;        // the kind of move at that kind of hour: one of each is taken
    bool always = false;     // room from the start: always made
    bool known = false;      // made before, gaining `gain`
    double gain = 0;
};

class Search {
  public:
    explicit Search(const PlannerSettings& settings)
        : settings(settings),
          jobs(std::max(1, settings.jobs)),
          caller(std::this_thread::get_id()),
          evaluator(
              settings.hours, settings.seeds.size(),
              [this](const Candidate& c, std::size_t seed, SeedRun& run) {
                  return runPlan(c.plan, this->settings.hours, this->settings.seeds[seed], run,
                                 this->settings.stop);
              },
              [this](std::size_t count, const std::function<void(std::size_t)>& job) {
                  runJobs(count, job);
              }) {}

    PlannerResult run();

  private:
    void runJobs(std::size_t count, const std::function<void(std::size_t)>& job);
    // Readies `node` as a child of `parent` and files it by its number of
    // actions, unless it was made before or the game would refuse a step.
    void file(Node node, const Node* parent);
    std::vector<std::pair<int, std::string>> moveHours(const Node& node) const;
    // The first hour in which the store of `node` turned something away on
    // any seed (the horizon when none did).
    int earliestFull(const Node& node) const;
    void addChildren(const Node& parent, bool everyMove);
    // Evaluates `batch` under `rules`; false when stopped.
    bool evaluate(std::vector<Node>& batch, const KeepRules& rules);
    // Evaluates a level's plans: its best first, then the parents of the next
    // levels (`kept`), re-timed where that may help. False when stopped.
    bool evaluateLevel(std::vector<Node>& batch, std::vector<std::size_t>& kept);
    // Adds to `batch` the kept plans with the steps of a later hour moved to
    // another of their own hours; false when there is none.
    bool addRetimed(std::vector<Node>& batch, const std::vector<std::size_t>& kept);
    // For each kept plan with steps after the start: the days on which the
    // store of its steps of the start first turns something away, on any
    // seed, and the same with up to FEWER_ROOM of its storage modules fewer.
    std::vector<std::vector<int>> hourZeroFills(const std::vector<Node>& batch,
                                                const std::vector<std::size_t>& kept);
    void learnGains(const std::vector<Node>& batch);
    void learnSlopes(const std::vector<Node>& batch);
    // The parents of the next levels (PROSPECTS, LONGEST, YOUNG).
    KeepRules parentRules() const;
    // The hours a storage module adds to a plan of the family of `node`.
    double roomRate(const Node& node) const;
    // The actions `node` looks to need more: the hours it falls short by, at
    // that rate.
    double actionsToGo(const Node& node) const;
    void trim();
    void takeIfBetter(const Node& node) {
        if (node.done() && !node.refused && betterValue(node.value, best.value)) best = node;
    }
    void keepBestDone(const std::vector<Node>& batch) {
        for (const Node& node : batch) takeIfBetter(node);
    }
    bool alive(const Candidate& c) const { return c.value.valid && c.value.lived > settings.hours; }
    PlannerResult resultOf() const;
    void tell() {
        told = std::chrono::steady_clock::now();
        if (settings.progress) settings.progress(resultOf());
    }

    const PlannerSettings& settings;
    const MoveMaker moves;
    int jobs;  // threads: fewer than asked once the system would not make them all
    const std::thread::id caller;
    Evaluator evaluator;
    std::chrono::steady_clock::time_point told = std::chrono::steady_clock::now();
    std::set<std::string> seen;              // the keys of every plan made
    std::map<int, std::vector<Node>> pools;  // plans waiting, by their number of actions
    std::map<std::string, double> gains;     // by gainKey: lived gained the last time
    std::set<std::string> families;          // the families of the levels done
    // By family: the hours its storage module added, the last time; the most of them.
    std::map<std::string, double> slopes;
    double bestSlope = 0;
    double bestTotal = NEVER;  // the least level + actionsToGo of the last level's parents
    Node best;                 // the best plan evaluated on every seed
    long long bareLived = 0;
    std::map<std::string, int> fillDays;  // by the key of a plan of the start: its day of filling
    long long probeHours = 0;             // the hours run to find those days
    long long tried = 0;
    int level = 0;
    bool trimming = false;
    bool stopped = false;
};

void Search::runJobs(std::size_t count, const std::function<void(std::size_t)>& job) {
    const auto each = [&](std::size_t i) {
        job(i);
        // The caller's thread takes jobs too; between two it tells where the search is.
        if (std::this_thread::get_id() == caller &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - told).count() >=
                TELL_SECONDS)
            tell();
    };
    const int made = parallelFor(count, jobs, each);
    if (static_cast<std::size_t>(made) < std::min(count, static_cast<std::size_t>(jobs)))
        jobs = made;
}

void Search::file(Node node, const Node* parent) {
    node.key = planKey(node.plan);
    if (!seen.insert(node.key).second) return;
    std::vector<Action> actions;
    std::string reason;
    if (!planToActions(node.plan, actions, reason)) return;
    std::vector<std::size_t> order(settings.seeds.size());
    std::iota(order.begin(), order.end(), 0);
    if (parent != nullptr) {
        // The parent's hardest seeds first: the ones most likely to sink the child.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return livedHours(parent->runs[a], settings.hours) <
                   livedHours(parent->runs[b], settings.hours);
        });
        node.mustOutlive = parent->value.lived;
    }
    evaluator.prepare(node, std::move(order));
    const int size = static_cast<int>(node.plan.size());
    pools[size].push_back(std::move(node));
}

// The first hour of `hour` on any seed that ran (0: none).
int firstOnAnySeed(const Node& node, int SeedRun::*hour) {
    int earliest = 0;
    for (std::size_t s = 0; s < node.runs.size(); ++s) {
        const int at = node.runs[s].*hour;
        if (node.ran[s] && at > 0 && (earliest == 0 || at < earliest)) earliest = at;
    }
    return earliest;
}

int Search::earliestFull(const Node& node) const {
    const int full = firstOnAnySeed(node, &SeedRun::fullAt);
    return full > 0 ? full : settings.hours;
}

// The start, and the starts of the days in which the store first turned
// something away and the crew first went short, on any seed, each with its kind.
std::vector<std::pair<int, std::string>> Search::moveHours(const Node& node) const {
    std::vector<std::pair<int, std::string>> hours = {{0, "start"}};
    for (const auto& [hour, kind] :
         {std::pair<int, const char*>{firstOnAnySeed(node, &SeedRun::fullAt), "full"},
          std::pair<int, const char*>{firstOnAnySeed(node, &SeedRun::shortAt), "short"}}) {
        const int day = hour / HOURS_PER_DAY * HOURS_PER_DAY;
        if (day <= 0 || day >= settings.hours) continue;
        if (std::none_of(hours.begin(), hours.end(), [&](const auto& h) { return h.first == day; }))
            hours.emplace_back(day, kind);
    }
    return hours;
}

void Search::addChildren(const Node& parent, bool everyMove) {
    std::vector<Option> oneStep, twoStep;
    for (const auto& [hour, kind] : moveHours(parent)) {
        const auto tree = treeAt(parent.plan, hour);
        if (!tree) continue;
        for (Move& move : moves.movesAt(*tree, hour, true)) {
            Option option;
            option.gainKey = kind + " " + move.effect;
            option.contextKey = parent.family + '\t' + option.gainKey;
            option.pick = kind + " " + move.kind;
            // Room matters only once the store turns something away: before
            // that on every seed, room added is room from the start.
            if (move.room && hour != 0 && hour < earliestFull(parent)) continue;
            option.always = move.room && hour == 0;
            // What it gained a plan of the parent's family, else any plan.
            auto known = gains.find(option.contextKey);
            if (known == gains.end()) known = gains.find(option.gainKey);
            option.known = known != gains.end();
            option.gain = option.known ? known->second : 0.0;
            option.move = std::move(move);
            (option.move.steps.size() == 1 ? oneStep : twoStep).push_back(std::move(option));
        }
    }
    const auto make = [&](const Option& option) {
        Node child;
        child.plan = withMove(parent.plan, option.move);
        child.family = familyWith(parent.family, option.move);
        child.gainKey = option.gainKey;
        child.contextKey = option.contextKey;
        child.byRoom = option.move.room;
        child.twoSteps = option.move.steps.size() == 2;
        const auto slope = slopes.find(parent.family);
        child.parentSlope = parent.byRoom           ? static_cast<double>(gainOf(parent))
                            : slope != slopes.end() ? slope->second
                                                    : parent.parentSlope;
        const std::size_t before = seen.size();
        file(std::move(child), &parent);
        return seen.size() > before;
    };
    for (std::vector<Option>* options : {&oneStep, &twoStep}) {
        if (everyMove) {
            for (const Option& option : *options) make(option);
            continue;
        }
        // Room first, then by what the move gained before, one of each kind;
        // a move that gained too little is not made again.
        const auto first = [](const Option& option) { return option.always; };
        std::stable_sort(options->begin(), options->end(), [&](const Option& a, const Option& b) {
            return first(a) != first(b) ? first(a) : a.gain > b.gain;
        });
        int gainers = options == &oneStep ? ONE_STEP_CHILDREN : TWO_STEP_CHILDREN;
        int fresh = NEW_CHILDREN;
        std::set<std::string> picked;
        // What a move must have gained: anything; but one that builds must
        // have beaten as many storage modules, which build as much.
        const double room = roomRate(parent);
        const auto enough = [room](const Option& option) {
            const int built = modulesBuilt(option.move.steps);
            return option.gain > 0 && (built == 0 || option.gain > built * room);
        };
        for (const Option& option : *options) {
            int ignored = 1;
            int& quota = first(option) ? ignored : option.known ? gainers : fresh;
            if (quota == 0 || (option.known && !first(option) && !enough(option)) ||
                picked.count(option.pick) != 0)
                continue;
            if (make(option)) {
                picked.insert(option.pick);
                --quota;
            }
        }
    }
}

std::vector<Candidate*> candidatesOf(std::vector<Node>& batch) {
    std::vector<Candidate*> candidates;
    for (Node& node : batch) candidates.push_back(&node);
    return candidates;
}

KeepRules Search::parentRules() const {
    // A family that looks to end with more actions than the best one looked
    // to a level before, give or take LAG, is left behind: it would have to
    // gain more than its storage modules ever did.
    const double limit = bestTotal + LAG - level;
    // A young family, whose storage modules have yet to show their rate, is
    // not judged.
    const auto promising = [this, limit](const Candidate& c) {
        const Node& node = static_cast<const Node&>(c);
        return node.young || actionsToGo(node) <= limit;
    };
    KeepRules rules(3);
    rules[0].count = PROSPECTS;
    rules[0].perFamily = 2;  // the same moves at other hours may grow better with more room
    rules[0].cost = [this](const Candidate& c) { return actionsToGo(static_cast<const Node&>(c)); };
    rules[0].ranks = promising;
    rules[1].count = LONGEST;  // judged by how long they live alone, whatever they look to need
    rules[2].count = YOUNG;
    rules[2].cost = [](const Candidate& c) { return -static_cast<double>(gainOf(c)); };
    // A young family earns its place by gaining a good part of what room gains.
    const double floor = YOUNG_GAIN * bestSlope;
    rules[2].ranks = [floor](const Candidate& c) {
        return static_cast<const Node&>(c).young && static_cast<double>(gainOf(c)) >= floor;
    };
    return rules;
}

double Search::roomRate(const Node& node) const {
    // A storage module's child shows its family's rate itself; a family yet
    // to show one has its parent's (a move seldom changes what room is
    // worth), and a young one the best seen, so that it is not left behind.
    if (node.byRoom) return static_cast<double>(gainOf(node));
    if (const auto known = slopes.find(node.family); known != slopes.end()) return known->second;
    return node.young || node.parentSlope <= 0 ? bestSlope : node.parentSlope;
}

double Search::actionsToGo(const Node& node) const {
    const long long short_ = static_cast<long long>(settings.hours) + 1 - node.value.lived;
    if (short_ <= 0) return 0;
    const double slope = roomRate(node);
    return slope > 0 ? static_cast<double>(short_) / slope : NEVER;
}

void Search::learnSlopes(const std::vector<Node>& batch) {
    std::map<std::string, double> seen;
    for (const Node& node : batch) {
        if (!node.byRoom || node.runsDone == 0 || node.refused) continue;
        double& slope = seen.emplace(node.family, 0.0).first->second;
        slope = std::max(slope, static_cast<double>(gainOf(node)));
    }
    for (const auto& [family, slope] : seen) slopes[family] = slope;
    for (const auto& [family, slope] : slopes) bestSlope = std::max(bestSlope, slope);
}

bool Search::evaluate(std::vector<Node>& batch, const KeepRules& rules) {
    const bool done = evaluator.evaluate(candidatesOf(batch), rules, settings.everyRun);
    if (!done) stopped = true;
    return done;
}

bool Search::evaluateLevel(std::vector<Node>& batch, std::vector<std::size_t>& kept) {
    // The plans as made, then once more with those re-timed that are kept.
    for (bool retimed = false;; retimed = true) {
        // The best plan of the level first: when it keeps everyone alive, the
        // search ends with it, and what the others come to matters no more.
        KeepRules rules(1);
        if (!evaluate(batch, rules)) return false;
        kept = evaluator.kept(candidatesOf(batch), rules);
        if (!kept.empty()) takeIfBetter(batch[kept.front()]);
        if (alive(best)) return true;
        rules = parentRules();
        if (!evaluate(batch, rules)) return false;
        kept = evaluator.kept(candidatesOf(batch), rules);
        if (retimed || !addRetimed(batch, kept)) return true;
    }
}

std::vector<std::vector<int>> Search::hourZeroFills(const std::vector<Node>& batch,
                                                    const std::vector<std::size_t>& kept) {
    // Each kept plan's steps of the start, with its last storage modules left
    // out one by one: the plans whose days of filling are asked for.
    std::vector<std::vector<std::string>> asked(kept.size());
    std::vector<std::pair<std::string, Plan>> runs;  // not known yet, each once
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const Plan& plan = batch[kept[k]].plan;
        if (std::all_of(plan.begin(), plan.end(),
                        [](const PlanStep& step) { return step.hour == 0; }))
            continue;  // its own day of filling is its start's
        Plan start;
        for (const PlanStep& step : plan) {
            if (step.hour == 0) start.push_back(step);
        }
        for (int fewer = 0; fewer <= FEWER_ROOM; ++fewer) {
            std::vector<Action> actions;
            std::string reason;
            if (fewer > 0) {
                const auto last = std::find_if(start.rbegin(), start.rend(), [](const PlanStep& s) {
                    return s.verb == Verb::BUILD && s.moduleType == STORAGE;
                });
                if (last == start.rend()) break;
                start.erase(std::next(last).base());
                if (!planToActions(start, actions, reason)) break;
            }
            const std::string key = planKey(start);
            asked[k].push_back(key);
            if (fillDays.count(key) == 0 &&
                std::none_of(runs.begin(), runs.end(),
                             [&](const auto& r) { return r.first == key; }))
                runs.emplace_back(key, start);
        }
    }
    // Each to its first refusal on every seed, side by side.
    const std::size_t seeds = settings.seeds.size();
    std::vector<int> fullAt(runs.size() * seeds, 0), hoursRun(runs.size() * seeds, 0);
    runJobs(runs.size() * seeds, [&](std::size_t j) {
        if (runPlanUntilFull(runs[j / seeds].second, settings.hours, settings.seeds[j % seeds],
                             fullAt[j], hoursRun[j], settings.stop) == PlanRunEnd::STOPPED)
            fullAt[j] = -1;
    });
    for (std::size_t r = 0; r < runs.size(); ++r) {
        int earliest = 0;
        bool whole = true;
        for (std::size_t s = 0; s < seeds; ++s) {
            const int at = fullAt[r * seeds + s];
            probeHours += hoursRun[r * seeds + s];
            whole = whole && at >= 0;
            if (at > 0 && (earliest == 0 || at < earliest)) earliest = at;
        }
        if (whole) fillDays[runs[r].first] = earliest / HOURS_PER_DAY * HOURS_PER_DAY;
    }
    std::vector<std::vector<int>> days(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        for (const std::string& key : asked[k]) {
            const auto day = fillDays.find(key);
            if (day != fillDays.end() && day->second > 0 && day->second < settings.hours)
                days[k].push_back(day->second);
        }
    }
    return days;
}

bool Search::addRetimed(std::vector<Node>& batch, const std::vector<std::size_t>& kept) {
    // A step made at the day an ancestor's store filled may do better at the
    // day this plan's store fills, more room having put that day off, or at
    // another of its hours: each such step, and those of one hour together;
    // and room may do better later than from the start.
    const std::size_t before = batch.size();
    const auto add = [&](const Node& node, Plan plan) {
        Node moved = node;
        moved.plan = std::move(plan);
        sortPlan(moved.plan);
        moved.family = familyRetimed(node.family, moved.plan);
        moved.key = planKey(moved.plan);
        std::vector<Action> actions;
        std::string reason;
        if (!seen.insert(moved.key).second || !planToActions(moved.plan, actions, reason)) return;
        moved.gainKey.clear();  // not the move's doing
        moved.contextKey.clear();
        evaluator.prepare(moved, node.order);
        batch.push_back(std::move(moved));
    };
    const std::vector<std::vector<int>> fills = hourZeroFills(batch, kept);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const Node node = batch[kept[k]];
        std::set<int> later;  // the hours of its steps after the start
        for (const PlanStep& step : node.plan) {
            if (step.hour != 0) later.insert(step.hour);
        }
        std::vector<int> targets;
        for (const auto& [hour, kind] : moveHours(node)) targets.push_back(hour);
        for (const int hour : fills[k]) {
            if (std::find(targets.begin(), targets.end(), hour) == targets.end())
                targets.push_back(hour);
        }
        for (const int hour : targets) {
            for (const int old : later) {
                if (hour == old) continue;
                Plan all = node.plan;
                for (PlanStep& step : all) step.hour = step.hour == old ? hour : step.hour;
                add(node, all);
            }
            // Each step alone; of the storage modules the last, which no
            // other is built onto (the game refuses the others), and only to
            // where room makes a difference.
            for (std::size_t s = 0; s < node.plan.size(); ++s) {
                const PlanStep& step = node.plan[s];
                const bool room = step.verb == Verb::BUILD && step.moduleType == STORAGE;
                if (step.hour == hour || (step.hour == 0 && !room) ||
                    (room && hour != 0 && hour < earliestFull(node)))
                    continue;
                Plan one = node.plan;
                one[s].hour = hour;
                add(node, one);
            }
        }
    }
    tried += static_cast<long long>(batch.size() - before);
    return batch.size() > before;
}

void Search::learnGains(const std::vector<Node>& batch) {
    std::map<std::string, std::pair<double, int>> sums;
    for (const Node& node : batch) {
        if (node.runsDone == 0 || node.refused || node.gainKey.empty()) continue;
        for (const std::string* key : {&node.gainKey, &node.contextKey}) {
            auto& [sum, count] = sums[*key];
            sum += static_cast<double>(gainOf(node));
            ++count;
        }
    }
    for (const auto& [key, sum] : sums) gains[key] = sum.first / sum.second;
}

void Search::trim() {
    trimming = true;
    for (bool better = true; better && !stopped;) {
        better = false;
        tell();
        pools.clear();
        const Node current = best;
        const auto hours = moveHours(current);
        for (std::size_t i = 0; i < current.plan.size(); ++i) {
            const PlanStep& step = current.plan[i];
            Plan without = current.plan;
            without.erase(without.begin() + static_cast<long>(i));
            Node dropped;
            dropped.plan = without;
            file(std::move(dropped), &current);
            if (step.verb == Verb::BUILD) {
                // A move with no module in the build's place.
                if (const auto tree = treeAt(without, step.hour)) {
                    for (const Move& move : moves.movesAt(*tree, step.hour, false)) {
                        if (modulesBuilt(move.steps) != 0) continue;
                        Node replaced;
                        replaced.plan = withMove(without, move);
                        file(std::move(replaced), &current);
                    }
                }
            } else if (step.verb == Verb::REACT) {
                for (const auto& [hour, kind] : hours) {
                    if (hour == step.hour) continue;
                    Node moved;
                    moved.plan = without;
                    moved.plan.push_back(step);
                    moved.plan.back().hour = hour;
                    sortPlan(moved.plan);
                    file(std::move(moved), &current);
                }
            }
        }
        std::vector<Node> variants;
        for (auto& [size, pool] : pools) {
            for (Node& node : pool) {
                node.mustOutlive = settings.hours;  // only a plan that keeps everyone alive
                variants.push_back(std::move(node));
            }
        }
        pools.clear();
        tried += static_cast<long long>(variants.size());
        KeepRules rules(1);
        rules[0].byFamily = false;
        rules[0].mustBeat = &current.value;
        evaluate(variants, rules);
        const std::vector<std::size_t> top = evaluator.kept(candidatesOf(variants), rules);
        if (!top.empty()) {
            best = variants[top.front()];
            better = true;
        }
    }
    trimming = false;
}

PlannerResult Search::run() {
    Node root;
    root.mustOutlive = -1;
    file(root, nullptr);
    std::vector<Node> batch = std::move(pools[0]);
    pools.erase(0);
    tried = static_cast<long long>(batch.size());
    if (!evaluate(batch, KeepRules(1)) || batch.empty()) return resultOf();
    best = batch.front();
    bareLived = best.value.lived;
    tell();
    if (!alive(best)) addChildren(best, true);
    for (level = 1; level <= settings.maxActions && !alive(best) && !pools.empty(); ++level) {
        const auto pool = pools.find(level);
        if (pool == pools.end()) continue;
        batch = std::move(pool->second);
        pools.erase(pool);
        tried += static_cast<long long>(batch.size());
        for (Node& node : batch) node.young = node.twoSteps && families.count(node.family) == 0;
        std::vector<std::size_t> kept;
        if (!evaluateLevel(batch, kept)) break;
        for (const Node& node : batch) families.insert(node.family);
        learnGains(batch);
        learnSlopes(batch);
        // What the parents of this level look to need, for the next level's.
        bestTotal = NEVER;
        for (std::size_t i : kept) {
            if (!batch[i].young) bestTotal = std::min(bestTotal, level + actionsToGo(batch[i]));
        }
        tell();
        if (alive(best)) break;
        for (std::size_t i : kept) addChildren(batch[i], false);
    }
    if (stopped) {
        keepBestDone(batch);
    } else if (alive(best)) {
        trim();
    }
    level = std::min(level, settings.maxActions);
    tell();
    return resultOf();
}

PlannerResult Search::resultOf() const {
    PlannerResult result;
    result.plan = best.plan;
    result.value = best.value;
    result.seeds.reserve(best.runs.size());
    for (const SeedRun& run : best.runs) result.seeds.push_back(run);
    result.keepsAllAlive = alive(best);
    // Every plan of no action is the base as it starts, which was run.
    result.fewestProved =
        result.keepsAllAlive &&
        (best.plan.empty() || (best.plan.size() == 1 && bareLived <= settings.hours));
    result.bareLived = bareLived;
    result.plansTried = tried;
    result.seedRuns = evaluator.seedRuns();
    result.stationHours = evaluator.stationHours() + probeHours;
    result.threads = jobs;
    result.level = level;
    result.trimming = trimming;
    result.stopped = stopped;
    return result;
}

}  // namespace

SeedRun runPlanOnSeed(const Plan& plan, int hours, unsigned seed) {
    SeedRun run;
    runPlan(plan, hours, seed, run);
    return run;
}

PlannerResult findPlan(const PlannerSettings& settings) { return Search(settings).run(); }
