/*
 * Replays one list of actions on several seeds and reports how each base fares. Each seed gets a
 * station of its own, run hour by hour while a death log and a watch on the store look on, and the
 * outcome is boiled down to a small record. The runs are spread over threads, each record in the
 * slot of its seed. The notes are written once the runs are over, in the order of the list, and
 * end in a verdict unless the game refused an action.
 */
#include "marsbase_sim/cli/replay_command.h"

#include <memory>
#include <string>

#include "marsbase_sim/cli/exit_codes.h"
#include "marsbase_sim/planner/thread_pool.h"
#include "marsbase_sim/run/action_applier.h"
#include "marsbase_sim/run/run_hours.h"
#include "marsbase_sim/run/run_station.h"
#include "marsbase_sim/text/quote.h"
#include "sim/station_rates.h"

namespace {

// What one seed's replay came to.
struct Replay {
    RunEnd end;
    int firstDeath = 0;  // 0: none through the horizon
    int fullSince = 0;   // the first hour of the run of hours that refused up to the end; 0: none
    std::size_t refusedAction = 0;  // REFUSED: the index of the action the game refused
};

// Since when the store has turned production away, hour after hour, as the
// ledger's forecast tells it.
struct FullWatch : RunObserver {
    bool endTick(Station& station, int hour, std::size_t /*died*/, double /*refused*/) override {
        const double away = station.store.turnedAway;
        // The total of what was turned away is compared with the hour before: growth starts or
        // continues a stretch, no growth ends it. Totals of 0, 5, 5, 9, 12 at hours 1 to 5 set 2,
        // clear it at hour 3, then set 4 and keep it.
        if (away <= awayBefore) {
            fullSince = 0;
        } else if (fullSince == 0) {
            fullSince = hour;
        }
        awayBefore = away;
        return true;
    }
    double awayBefore = 0.0;
    int fullSince = 0;
};

Replay replay(const SimOptions& options, const std::vector<Action>& actions, unsigned seed) {
    const std::unique_ptr<Station> station = newRunStation(seed, nullptr);
    ActionApplier applier(*station);
    // Outlives the hourly calls, which take it by reference and move it along the list.
    std::size_t next = 0;
    DeathLog deaths(true);
    FullWatch full;
    Replay replay;
    replay.end = runHours(*station, options.hours, nullptr,
                          [&](int hour, std::string& reason) {
                              return applier.applyDue(actions, hour, next, reason);
                          },
                          {&deaths, &full});
    replay.firstDeath = deaths.hours.empty() ? 0 : deaths.hours.front();
    replay.fullSince = full.fullSince;
    // Names the refused action only when the run ended in REFUSED; after any other end it must not
    // be used as an index, as it may be past the last action.
    replay.refusedAction = next;
    return replay;
}

void note(std::FILE* notes, const std::string& line) {
    std::fprintf(notes, "marsbase-sim: %s\n", line.c_str());
    std::fflush(notes);
}

}  // namespace

int runReplayCommand(const SimOptions& options, const std::vector<Action>& actions,
                     std::FILE* notes) {
    const std::vector<unsigned>& seeds = options.seeds;
    // Sized before the threads start, so that each job writes its own element and needs no lock.
    std::vector<Replay> replays(seeds.size());
    parallelFor(seeds.size(), options.jobs > 0 ? options.jobs : availableCores(),
                [&](std::size_t i) { replays[i] = replay(options, actions, seeds[i]); });
    const std::string goal = "all " + std::to_string(station_rates::INITIAL_CREW) +
                             " colonists alive through hour " + std::to_string(options.hours) +
                             " on " + (seeds.size() == 1 ? "seed " : "seeds ") + formatSeeds(seeds);
    int firstDeath = 0;
    unsigned firstSeed = 0;
    std::size_t losing = 0;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const Replay& run = replays[i];
        if (run.end.how == RunEnd::REFUSED) {
            const Action& action = actions[run.refusedAction];
            note(notes, quote(options.actionsPath, QuoteMarks::NONE) + ":" +
                            std::to_string(action.line) + ": hour " + std::to_string(run.end.hour) +
                            ": cannot " + verbInfo(action.verb).name + ": " + run.end.reason);
            return EXIT_BAD_INPUT;
        }
        std::string line = "seed " + std::to_string(seeds[i]) + ": ";
        line += run.firstDeath != 0 ? "first death at hour " + std::to_string(run.firstDeath)
                                    : "no death through hour " + std::to_string(options.hours);
        line += run.fullSince != 0 ? "; store full since hour " + std::to_string(run.fullSince)
                                   : "; store never full";
        note(notes, line);
        if (run.firstDeath != 0) {
            ++losing;
            // The strict comparison keeps the earlier seed of a tie: deaths at hours 900, 700 and
            // 700 on seeds 1, 2 and 3 name seed 2.
            if (firstDeath == 0 || run.firstDeath < firstDeath) {
                firstDeath = run.firstDeath;
                firstSeed = seeds[i];
            }
        }
    }
    if (losing == 0) {
        note(notes, "the actions keep " + goal);
    } else {
        note(notes, "the actions do not keep " + goal + ": the first death comes at hour " +
                        std::to_string(firstDeath) + " on seed " + std::to_string(firstSeed) +
                        ", and " + std::to_string(losing) + " of " + std::to_string(seeds.size()) +
                        " seeds lose a colonist");
    }
    return EXIT_OK;
}
