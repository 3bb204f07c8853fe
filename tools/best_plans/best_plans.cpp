// best_plans --seeds LIST [--hours H] [--jobs N] [--max-actions A] [--max-added K]
//            [--no-dismantling] [--no-later] [--horizons LIST]
// The best plans of a family that a player would try, found by trying every
// one of them on every seed of LIST: for each horizon up to H (262 800 by
// default), the plan with the fewest actions, then the fewest modules built,
// that keeps all 10 colonists alive through it on every seed. It is the
// yardstick of the planner (tests/data/best_known_plans.txt) and shares none
// of its code: it runs the base with the simulator's run library alone.
// It ends with the table's row for H, or with --horizons for those horizons
// and for the horizons on each side of every best plan's first death.
//
// The family (family.h). At hour 0, before the first tick:
// - any number of new storage modules, chained from the storage in row 8;
// - each of the two chemical plants (rows 6 and 7) on any of the 7 reactions;
// - up to K (--max-added, 1 by default) new working modules, each a chemical
//   plant on one of the 6 working reactions (built and set: two actions), an
//   air processor, a waste recycler or a hydroponic farm, in any of the five
//   places of the hourly walk where a module can go, in any order;
// - dismantling the farm, the recycler, both or neither (--no-dismantling:
//   neither).
// And for the plans that only build storage and set the two plants, at the
// start of the day in which the store first turns production away on any
// seed of LIST (unless --no-later): any number of storage modules more, and
// either plant or both set to another reaction. Each plan has at most A
// actions (--max-actions, 10 by default).
// Left out, as no help to a crew that dies of want of oxygen in a full store:
// miners (they burn oxygen and fill the store with minerals), the kinds with no
// hourly work (they only give slots) and dismantling the air processor (the
// base's oxygen, below both plants).
//
// Why trying the plans below is trying the whole family:
// - Only the working modules' order in the hourly walk (pre-order), their
//   reactions and the store's capacity decide a run: the other modules have no
//   hourly work, a storage module only adds 10 000 kg of room wherever it is
//   (checked at the start of every search: checkStorageAnywhere), an idle plant
//   does nothing, and a new module starts as the layout's own did at hour 0.
//   Plans that agree on those, at hour 0 and after the later hour (the plan's
//   key), are one plan: the cheapest of them stands for all. For the same
//   reason a plant dismantled is a plant set idle, and a new idle plant is no
//   plan at all: neither is in the family.
// - Plans go in levels of (actions, modules), the goal's order. A plan matters
//   only when it lives longer than the best of every cheaper level (else a
//   cheaper plan does all it does), and at least as long as the best of its own
//   level found so far. So each seed is run only up to the plan's first death
//   on the seeds run before it, and a plan is given up at the first seed on
//   which someone dies before it could matter. Once a level's best lives
//   through H, no dearer plan can matter. These cuts lose no plan that could
//   be a best one; plans of one level run in chunks, each chunk knowing the
//   best of the chunks before it, so the result and the counts do not depend
//   on the threads.
// A plan's life is the hour of its first death on any seed, or H + 1: it keeps
// everyone alive through every horizon below its life.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "marsbase_sim/run/action_applier.h"
#include "marsbase_sim/run/action_file.h"
#include "marsbase_sim/run/run_hours.h"
#include "marsbase_sim/run/run_station.h"
#include "sim/ledger.h"
#include "sim/station_rates.h"
#include "tools/best_plans/family.h"

namespace {

constexpr int DEFAULT_HOURS = 262800;  // thirty years
constexpr int CHUNK_PER_THREAD = 16;   // plans of a chunk for each thread
constexpr int HOURS_PER_DAY = station_rates::HOURS_PER_DAY;
constexpr long long MAX_LIST = 100000;  // seeds or horizons of one range

struct Options {
    std::vector<unsigned> seeds;
    std::string seedsText;
    int hours = DEFAULT_HOURS;
    int jobs = 8;
    FamilyLimits limits;
    std::vector<int> horizons;
};

void usage() {
    std::fprintf(
        stderr,
        "usage: best_plans --seeds LIST [--hours H] [--jobs N] [--max-actions A]\n"
        "                  [--max-added K] [--no-dismantling] [--no-later] [--horizons LIST]\n");
}

bool parseNumber(const char* text, long long min, long long max, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= min && value <= max;
}

// "1-8", "1,3,9-16": in the order given.
bool parseList(const std::string& text, std::vector<long long>& values, long long max) {
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string item = text.substr(from, comma - from);
        const std::size_t dash = item.find('-');
        long long first = 0;
        long long last = 0;
        if (dash == std::string::npos) {
            if (!parseNumber(item.c_str(), 0, max, first)) return false;
            last = first;
        } else if (!parseNumber(item.substr(0, dash).c_str(), 0, max, first) ||
                   !parseNumber(item.substr(dash + 1).c_str(), first, max, last)) {
            return false;
        }
        if (last - first > MAX_LIST) return false;
        for (long long v = first; v <= last; ++v) values.push_back(v);
        from = comma + 1;
    }
    return !values.empty();
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--no-dismantling") {
            options.limits.dismantling = false;
            continue;
        }
        if (name == "--no-later") {
            options.limits.later = false;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        long long number = 0;
        std::vector<long long> list;
        if (name == "--seeds" && parseList(value, list, 0xffffffffLL)) {
            for (long long seed : list) options.seeds.push_back(static_cast<unsigned>(seed));
            options.seedsText = value;
        } else if (name == "--hours" && parseNumber(value, 1, 100000000, number)) {
            options.hours = static_cast<int>(number);
        } else if (name == "--jobs" && parseNumber(value, 1, 1024, number)) {
            options.jobs = static_cast<int>(number);
        } else if (name == "--max-actions" && parseNumber(value, 0, 100, number)) {
            options.limits.maxActions = static_cast<int>(number);
        } else if (name == "--max-added" && parseNumber(value, 0, 10, number)) {
            options.limits.maxAdded = static_cast<int>(number);
        } else if (name == "--horizons" && parseList(value, list, 100000000)) {
            for (long long hour : list) options.horizons.push_back(static_cast<int>(hour));
        } else {
            return false;
        }
    }
    return !options.seeds.empty();
}

// The plan's actions joined, as the table holds them ("-" for none).
std::string planText(const std::vector<Action>& actions) {
    std::string text;
    for (const Action& action : actions) {
        if (!text.empty()) text += "; ";
        text += actionLine(action);
    }
    return text.empty() ? "-" : text;
}

// ---- running a plan ---------------------------------------------------------

struct Counts {
    std::atomic<long long> seedRuns{0};
    std::atomic<long long> stationHours{0};
};

// The hour of the first death within `hours` on `seed` with `actions`; 0 when
// nobody dies. The run stops there.
int firstDeath(const std::vector<Action>& actions, unsigned seed, int hours, Counts* counts) {
    const std::unique_ptr<Station> station = newRunStation(seed, nullptr);
    ActionApplier applier(*station);
    std::size_t next = 0;
    std::string reason;
    DeathLog deaths(true);
    const RunEnd end = runHours(
        *station, hours, nullptr,
        [&](int hour, std::string& why) { return applier.applyDue(actions, hour, next, why); },
        {&deaths});
    if (end.how == RunEnd::REFUSED) {
        std::fprintf(stderr, "best_plans: the game refused an action of a plan: %s\n",
                     end.reason.c_str());
        std::exit(1);
    }
    if (counts != nullptr) {
        ++counts->seedRuns;
        counts->stationHours += end.hour;
    }
    return deaths.hours.empty() ? 0 : deaths.hours.front();
}

// What trying a plan came to: its life, or that it was given up.
struct Outcome {
    long long life = 0;  // the first death on any seed; hours + 1 when none
    bool givenUp = false;
};

// Runs `actions` on the seeds in `order`, each up to the first death found so
// far; gives up at a death at or before `beat`, or before `reach`.
Outcome tryPlan(const std::vector<Action>& actions, const std::vector<unsigned>& order, int hours,
                long long beat, long long reach, Counts& counts) {
    Outcome outcome;
    outcome.life = static_cast<long long>(hours) + 1;
    for (unsigned seed : order) {
        const int death = firstDeath(actions, seed, static_cast<int>(outcome.life - 1), &counts);
        if (death == 0) continue;
        outcome.life = death;
        if (death <= beat || death < reach) {
            outcome.givenUp = true;
            return outcome;
        }
    }
    return outcome;
}

// A storage module does the same wherever it stands: three chained from the
// storage in row 8, three on the landing pad and three on the habitat leave
// the same store, to the bit, after some years with working plants.
bool checkStorageAnywhere() {
    constexpr int HOURS = 40000;
    constexpr unsigned SEED = 1;
    const char* places[][3] = {
        {"0 build 8 0 storage", "0 build 9 0 storage", "0 build 10 0 storage"},
        {"0 build 1 0 storage", "0 build 1 1 storage", "0 build 1 2 storage"},
        {"0 build 2 2 storage", "0 build 2 3 storage", "0 build 3 0 storage"}};
    std::vector<std::vector<double>> stores;
    for (const auto& place : places) {
        std::string text = "0 react 6 h2o_electrolysis\n0 react 7 direct_co2_reduction\n";
        for (const char* line : place) text += std::string(line) + "\n";
        std::vector<Action> actions;
        int badLine = 0;
        std::string reason;
        if (!parseActions(text, actions, badLine, reason)) return false;
        const std::unique_ptr<Station> station = newRunStation(SEED, nullptr);
        ActionApplier applier(*station);
        std::size_t next = 0;
        const RunEnd end = runHours(
            *station, HOURS, nullptr,
            [&](int hour, std::string& why) { return applier.applyDue(actions, hour, next, why); },
            {});
        if (end.how != RunEnd::HORIZON) return false;
        std::vector<double> store = {station->store.total, station->store.capacity,
                                     static_cast<double>(station->crew.size())};
        for (int id = 0; id < RESOURCE_COUNT; ++id)
            store.push_back(station->store.amount(ResourceId(id)));
        stores.push_back(store);
    }
    for (const std::vector<double>& store : stores) {
        if (std::memcmp(store.data(), stores[0].data(), store.size() * sizeof(double)) != 0)
            return false;
    }
    return true;
}

// Stops a run at the first hour in which the store refused production.
class FirstRefusal : public RunObserver {
  public:
    bool endTick(Station& /*station*/, int at, std::size_t /*died*/, double refused) override {
        if (refused > 0.0 && hour == 0) hour = at;
        return hour == 0;
    }
    int hour = 0;  // 0: none
};

// The hour at the start of the day in which the store first refused production
// on any of `seeds` with `actions` (all at hour 0), within `hours`; 0 when it
// did not, or did on the first day.
int fillDay(const std::vector<Action>& actions, const std::vector<unsigned>& seeds, int hours) {
    int first = 0;
    for (unsigned seed : seeds) {
        const std::unique_ptr<Station> station = newRunStation(seed, nullptr);
        Ledger ledger;
        station->store.attachLedger(&ledger);
        ActionApplier applier(*station);
        std::size_t next = 0;
        FirstRefusal refusal;
        runHours(
            *station, first > 0 ? first : hours, &ledger,
            [&](int hour, std::string& why) { return applier.applyDue(actions, hour, next, why); },
            {&refusal});
        station->store.attachLedger(nullptr);
        if (refusal.hour > 0) first = refusal.hour;
    }
    return first > 0 ? (first - 1) / HOURS_PER_DAY * HOURS_PER_DAY : 0;
}

// ---- the search -------------------------------------------------------------

// Runs job(i) for i in [0, count) on `jobs` threads.
template <typename Job>
void onThreads(std::size_t count, int jobs, const Job& job) {
    std::atomic<std::size_t> nextJob{0};
    const auto work = [&] {
        for (std::size_t i; (i = nextJob++) < count;) job(i);
    };
    std::vector<std::thread> threads;
    const int extra =
        static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(jobs))) - 1;
    for (int t = 0; t < extra; ++t) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
}

struct Best {
    int actions = 0;
    int modules = 0;
    long long life = 0;
    std::vector<Action> plan;
    std::vector<int> deaths;  // on each seed of the options' order, to the horizon; 0: none
    std::string key;
};

std::vector<Action> actionsOf(const FamilyPlan& plan) {
    std::vector<Action> actions;
    std::string reason;
    if (!plan.toActions(actions, reason)) {
        std::fprintf(stderr, "best_plans: the game refused a plan of the family (%s): %s\n",
                     plan.key().c_str(), reason.c_str());
        std::exit(1);
    }
    return actions;
}

// Adds to `family` the plans that do what one of its plain plans does at hour
// 0, and more at the start of the day in which its store first refuses
// production on any seed (the same day for the plans that do the same at hour 0).
void addLaterPlans(std::vector<FamilyPlan>& family, const Options& options) {
    std::vector<const FamilyPlan*> firsts;  // one plain plan for each walk
    std::unordered_map<std::string, std::size_t> byWalk;
    for (const FamilyPlan& plan : family) {
        if (plan.plain() && byWalk.emplace(plan.walk(), firsts.size()).second)
            firsts.push_back(&plan);
    }
    std::vector<int> days(firsts.size());
    onThreads(firsts.size(), options.jobs, [&](std::size_t i) {
        days[i] = fillDay(actionsOf(*firsts[i]), options.seeds, options.hours);
    });
    std::vector<FamilyPlan> later;
    for (const FamilyPlan& plan : family) {
        if (!plan.plain()) continue;
        const int day = days[byWalk.at(plan.walk())];
        if (day == 0) continue;
        for (FamilyPlan& each : laterPlans(plan, day, options.limits)) later.push_back(each);
    }
    family.insert(family.end(), later.begin(), later.end());
}

std::string deathsText(const std::vector<unsigned>& seeds, const std::vector<int>& deaths) {
    std::string text;
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        text += (s ? ", " : "") + std::to_string(seeds[s]) + ": " +
                (deaths[s] ? std::to_string(deaths[s]) : std::string("none"));
    }
    return text;
}

void printRow(int horizon, const Options& options, const Best& best) {
    std::printf("%d %s %d %d exhaustive %s\n", horizon, options.seedsText.c_str(), best.actions,
                best.modules, planText(best.plan).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!checkStorageAnywhere()) {
        std::fprintf(stderr, "best_plans: storage modules in other places ran otherwise\n");
        return 1;
    }
    std::vector<FamilyPlan> family = enumerateFamily(options.limits);
    if (options.limits.later) addLaterPlans(family, options);
    const long long enumerated = static_cast<long long>(family.size());
    keepCheapest(family);
    std::printf(
        "# best_plans: seeds %s, horizon %d, at most %d actions, %d added working "
        "module(s), dismantling %s, later actions %s\n",
        options.seedsText.c_str(), options.hours, options.limits.maxActions,
        options.limits.maxAdded, options.limits.dismantling ? "on" : "off",
        options.limits.later ? "on" : "off");
    std::printf("# family: %lld plans, %zu distinct\n", enumerated, family.size());

    Counts counts;
    std::vector<unsigned> order = options.seeds;
    std::vector<Best> frontier;
    long long beat = 0;  // the best life of the cheaper levels
    long long tried = 0;
    const std::size_t chunk = static_cast<std::size_t>(options.jobs) * CHUNK_PER_THREAD;
    for (std::size_t first = 0; first < family.size() && beat <= options.hours;) {
        const int actions = family[first].actions();
        const int modules = family[first].modules();
        std::size_t last = first;
        while (last < family.size() && family[last].actions() == actions &&
               family[last].modules() == modules)
            ++last;
        long long reach = 0;  // the best life of this level so far
        std::size_t bestPlan = last;
        for (std::size_t from = first; from < last; from += chunk) {
            const std::size_t count = std::min(chunk, last - from);
            std::vector<Outcome> outcomes(count);
            onThreads(count, options.jobs, [&](std::size_t i) {
                outcomes[i] =
                    tryPlan(actionsOf(family[from + i]), order, options.hours, beat, reach, counts);
            });
            tried += static_cast<long long>(count);
            for (std::size_t i = 0; i < count; ++i) {
                if (!outcomes[i].givenUp && outcomes[i].life > beat && outcomes[i].life > reach) {
                    reach = outcomes[i].life;
                    bestPlan = from + i;
                }
            }
        }
        std::printf("# level %d actions, %d modules: %zu plans; ", actions, modules, last - first);
        if (bestPlan == last) {
            std::printf("none outlives the cheaper levels\n");
        } else {
            Best best;
            best.actions = actions;
            best.modules = modules;
            best.life = reach;
            best.plan = actionsOf(family[bestPlan]);
            best.key = family[bestPlan].key();
            best.deaths.resize(options.seeds.size());
            onThreads(options.seeds.size(), options.jobs, [&](std::size_t s) {
                best.deaths[s] = firstDeath(best.plan, options.seeds[s], options.hours, nullptr);
            });
            std::printf("the best lives to hour %lld [%s]: %s\n#   first deaths: %s\n", best.life,
                        best.key.c_str(), planText(best.plan).c_str(),
                        deathsText(options.seeds, best.deaths).c_str());
            // The next level's hardest seeds first: those this plan lost soonest.
            order.clear();
            std::vector<std::size_t> index(options.seeds.size());
            for (std::size_t s = 0; s < index.size(); ++s) index[s] = s;
            std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
                const long long da = best.deaths[a] ? best.deaths[a] : options.hours + 1LL;
                const long long db = best.deaths[b] ? best.deaths[b] : options.hours + 1LL;
                return da < db;
            });
            for (std::size_t s : index) order.push_back(options.seeds[s]);
            beat = reach;
            frontier.push_back(best);
        }
        std::fflush(stdout);
        first = last;
    }

    // The rows: each horizon asked for, and on each side of every life within
    // their range, where the best count changes; without --horizons, H alone.
    std::vector<int> horizons = options.horizons;
    if (horizons.empty()) {
        horizons.push_back(options.hours);
    } else {
        const int low = *std::min_element(horizons.begin(), horizons.end());
        for (const Best& best : frontier) {
            for (long long hour : {best.life - 1, best.life}) {
                if (hour >= low && hour <= options.hours)
                    horizons.push_back(static_cast<int>(hour));
            }
        }
    }
    std::sort(horizons.begin(), horizons.end());
    horizons.erase(std::unique(horizons.begin(), horizons.end()), horizons.end());
    for (int horizon : horizons) {
        const auto best = std::find_if(frontier.begin(), frontier.end(),
                                       [&](const Best& b) { return b.life > horizon; });
        if (best == frontier.end()) {
            std::printf("# %d %s: no plan of the family keeps everyone alive\n", horizon,
                        options.seedsText.c_str());
        } else {
            printRow(horizon, options, *best);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Every plan was tried, or is dearer than one that lives through the horizon.
    const std::string untried =
        tried == static_cast<long long>(family.size())
            ? ""
            : ", the other " + std::to_string(family.size() - static_cast<std::size_t>(tried)) +
                  " dearer than a plan that keeps everyone alive through hour " +
                  std::to_string(options.hours);
    std::printf(
        "# exhaustive over the family: %lld plans tried of the %zu distinct ones%s; %lld seed "
        "runs, %lld station-hours, %.1f s on %d threads\n",
        tried, family.size(), untried.c_str(), counts.seedRuns.load(), counts.stationHours.load(),
        seconds, options.jobs);
    return 0;
}
