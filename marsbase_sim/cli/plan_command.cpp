#include "marsbase_sim/cli/plan_command.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "marsbase_sim/cli/exit_codes.h"
#include "marsbase_sim/cli/stop_signals.h"
#include "marsbase_sim/planner/thread_pool.h"
#include "marsbase_sim/run/action_file.h"
#include "marsbase_sim/text/quote.h"
#include "sim/station_rates.h"
#include "standard_streams/standard_streams.h"

namespace {

// Seconds of wall time between two progress notes: on a terminal the status
// line is redrawn this often; elsewhere a note is a line of its own.
constexpr double STATUS_SECONDS = 0.25;
constexpr double PROGRESS_SECONDS = 10.0;
constexpr std::size_t DEFAULT_COLUMNS = 80;  // a terminal that does not tell its width

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void note(std::FILE* notes, const std::string& line) {
    std::fprintf(notes, "marsbase-sim: %s\n", line.c_str());
    std::fflush(notes);
}

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "all 10 colonists alive through hour 87600 on seeds 1-8".
std::string goal(const PlannerSettings& settings) {
    return "all " + std::to_string(station_rates::INITIAL_CREW) + " colonists alive through hour " +
           std::to_string(settings.hours) + " on " +
           (settings.seeds.size() == 1 ? "seed " : "seeds ") + formatSeeds(settings.seeds);
}

// "3 actions, the fewest found; 2 modules built".
std::string sizeOf(const PlannerResult& result) {
    std::string text = plural(result.value.actions, "action", "actions");
    if (result.keepsAllAlive && result.value.actions > 0)
        text += result.fewestProved ? ", the fewest" : ", the fewest found";
    return text + (result.keepsAllAlive && result.value.actions > 0 ? "; " : ", ") +
           plural(result.value.modules, "module", "modules") + " built";
}

std::string outcome(const PlannerResult& result, const PlannerSettings& settings) {
    if (result.keepsAllAlive) {
        return "it keeps " + goal(settings) + " (" + sizeOf(result) + ")";
    }
    return "no plan found keeps " + goal(settings) + "; this one lives longest, to the first " +
           "death at hour " + std::to_string(result.value.lived) + " (" + sizeOf(result) + ")";
}

// What is known of plans of fewer actions, when the plan keeps everyone
// alive: the plan of none was run; the others may act at any hour, and only
// where that is all of them is the claim made.
std::string fewer(const PlannerResult& result) {
    const std::string bare = std::to_string(result.bareLived);
    if (result.fewestProved)
        return "the fewest actions: without any, the first colonist dies at hour " + bare +
               ", and no plan has fewer than one";
    return "the fewest actions found, not proved: of the plans of fewer, only the one of none is "
           "ruled out (its first colonist dies at hour " +
           bare + ")";
}

// "lives to hour 95821 (3 actions, 3 modules)".
std::string bestSoFar(const PlannerResult& best) {
    if (!best.value.valid) return "nothing evaluated yet";
    const std::string built = plural(best.value.actions, "action", "actions") + ", " +
                              plural(best.value.modules, "module", "modules");
    if (best.keepsAllAlive) return "keeps everyone alive (" + built + ")";
    return "lives to hour " + std::to_string(best.value.lived) + " (" + built + ")";
}

// "level 3 of 10, 412 plans tried, 12 s".
std::string whereItIs(const PlannerResult& best, const PlannerSettings& settings, double seconds) {
    char took[32];
    std::snprintf(took, sizeof took, "%.0f s", seconds);
    return (best.trimming ? std::string("trimming")
                          : "level " + std::to_string(best.level) + " of " +
                                std::to_string(settings.maxActions)) +
           ", " + plural(best.plansTried, "plan", "plans") + " tried, " + took;
}

// The columns of the terminal on `stream`.
std::size_t columnsOf(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return DEFAULT_COLUMNS;
}

// How a search tells where it is: on a terminal, one status line drawn over
// itself; elsewhere a line now and then, with the best plan when it changed.
class Progress {
  public:
    Progress(std::FILE* notes, const PlannerSettings& settings)
        : notes(notes), settings(settings), terminal(isatty(fileno(notes)) == 1) {}

    void tell(const PlannerResult& best) {
        const double seconds = secondsSince(start);
        if (secondsSince(told) < (terminal ? STATUS_SECONDS : PROGRESS_SECONDS)) return;
        told = std::chrono::steady_clock::now();
        const std::string where = whereItIs(best, settings, seconds);
        if (terminal) {
            std::string line = "marsbase-sim: plan: " + where + "; best so far: " + bestSoFar(best);
            line.resize(std::min(line.size(), columnsOf(notes) - 1));  // a line that wraps stays
            std::fprintf(notes, "\r%s\x1b[K", line.c_str());
            std::fflush(notes);
            drawn = true;
            return;
        }
        const std::string text = best.value.valid ? planFileText(best, settings) : "";
        const bool changed = text != lastPlan;
        note(notes, "plan: " + where + "; the best so far " +
                        (best.value.valid ? bestSoFar(best) : "is not known yet") +
                        (changed && !text.empty() ? ", as a plan file:" : ""));
        if (changed) {
            for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
                end = text.find('\n', at);
                note(notes, "  " + text.substr(at, end - at));
            }
            lastPlan = text;
        }
    }
    // Ends the status line, so that the report starts on a line of its own.
    void end() {
        if (!drawn) return;
        std::fputs("\r\x1b[K", notes);
        std::fflush(notes);
        drawn = false;
    }
    double seconds() const { return secondsSince(start); }

  private:
    std::FILE* const notes;
    const PlannerSettings& settings;
    const bool terminal;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point told = start;
    bool drawn = false;
    std::string lastPlan;
};

std::string destination(const SimOptions& options) {
    return options.planPath == "-" ? std::string("standard output") : quote(options.planPath);
}

// Writes the plan file into `files` and puts it in place (to be taken back if
// the rest of the report does not get through); false with the reason said on
// `notes` when that fails.
bool writePlan(const PlannerResult& result, const PlannerSettings& settings,
               const SimOptions& options, OutputFiles& files, std::FILE* notes) {
    std::string error;
    std::FILE* plan = files.stream(OutputRole::PLAN);
    const std::string text = planFileText(result, settings);
    if (std::fwrite(text.data(), 1, text.size(), plan) != text.size() || !files.commit(error)) {
        note(notes, error.empty() ? "--plan " + quote(options.planPath) +
                                        ": cannot write: " + std::strerror(writeFailureReason(plan))
                                  : error);
        return false;
    }
    return true;
}

}  // namespace

std::string planFileText(const PlannerResult& result, const PlannerSettings& settings) {
    std::string text = "# A plan of marsbase-sim --plan: " + outcome(result, settings) + ".\n";
    // The seeds as --seeds takes them: no spaces.
    std::string seeds = formatSeeds(settings.seeds);
    for (std::size_t at; (at = seeds.find(", ")) != std::string::npos;) seeds.erase(at + 1, 1);
    text += "# Replay it with: marsbase-sim --hours " + std::to_string(settings.hours) +
            (settings.seeds.size() == 1 ? " --seed " : " --seeds ") + seeds + " --actions FILE\n";
    std::vector<Action> actions;
    std::string reason;
    planToActions(result.plan, actions, reason);  // the search made only steps the game allows
    const std::vector<std::string> words = describePlan(result.plan);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Action& action = actions[i];
        text += actionLine(action) + "  # " + (i < words.size() ? words[i] : "") + "\n";
    }
    return text;
}

int runPlanCommand(const SimOptions& options, OutputFiles& files, std::FILE* notes) {
    std::string error;
    PlannerSettings settings;
    settings.hours = options.hours;
    settings.seeds = options.seeds;
    settings.jobs = options.jobs > 0 ? options.jobs : availableCores();
    settings.maxActions = options.maxActions;
    if (settings.hours > MAX_PLAN_HOURS) {
        note(notes, "--plan looks ahead at most " + plural(MAX_PLAN_HOURS, "hour", "hours") +
                        ", not --hours " + std::to_string(settings.hours));
        return EXIT_BAD_INPUT;
    }
    note(notes, "plan: searching for " + goal(settings) + ", at most " +
                    plural(settings.maxActions, "action", "actions") + ", on " +
                    plural(settings.jobs, "thread", "threads"));
    // A report that cannot get through fails the run, plan and all: no search for it.
    if (standardStreamsFailed()) return EXIT_IO_FAILURE;

    Progress progress(notes, settings);
    settings.progress = [&](const PlannerResult& best) { progress.tell(best); };
    PlannerResult result;
    int stoppedBy = 0;
    {
        const StopSignals signals;
        settings.stop = &signals.stop();
        result = findPlan(settings);
        stoppedBy = signals.caught();
    }
    progress.end();
    const double seconds = progress.seconds();

    if (result.stopped) {
        // The best plan so far, written whole, and what it does in one line.
        const std::string why = std::string("search stopped by SIG") + sigabbrev_np(stoppedBy);
        if (!result.value.valid) {
            note(notes, why + " before any plan was evaluated: nothing written");
        } else if (writePlan(result, settings, options, files, notes)) {
            note(notes, why + " at " + whereItIs(result, settings, seconds) +
                            ": the best plan so far written to " + destination(options) + ": " +
                            outcome(result, settings));
        }
        return EXIT_SIGNAL_BASE + stoppedBy;
    }

    // The plan goes to a file with no name yet, put in place before the
    // report says so, and taken back if the rest of the report does not get
    // through: an interrupted search leaves nothing behind.
    if (!writePlan(result, settings, options, files, notes)) return EXIT_IO_FAILURE;
    note(notes, "plan written to " + destination(options) + ": " + outcome(result, settings));
    const std::vector<std::string> words = describePlan(result.plan);
    if (words.empty() && result.keepsAllAlive) {
        note(notes, "  nothing to do: the base as it starts lasts");
    } else if (words.empty()) {
        note(notes, settings.maxActions == 0
                        ? "  nothing done: --max-actions 0 allows no action"
                        : "  nothing to do: no plan of at most " +
                              plural(settings.maxActions, "action", "actions") +
                              " lives longer than the base as it starts");
    }
    for (const std::string& line : words) note(notes, "  " + line);
    if (result.keepsAllAlive && !words.empty()) note(notes, fewer(result));

    std::string deaths;
    const SeedRun* lastToEnd = nullptr;  // of the survivors, the one whose oxygen ends first
    for (const SeedRun& run : result.seeds) {
        deaths += (deaths.empty() ? "" : ", ") + std::string("seed ") + std::to_string(run.seed) +
                  (run.firstDeath == 0 ? " none" : " at hour " + std::to_string(run.firstDeath));
        if (run.firstDeath == 0 && (lastToEnd == nullptr || run.hoursLeft < lastToEnd->hoursLeft))
            lastToEnd = &run;
    }
    note(notes, "first death: " +
                    (lastToEnd != nullptr && result.keepsAllAlive
                         ? std::string(result.seeds.size() == 1 ? "none" : "none on any seed")
                         : deaths));
    if (lastToEnd != nullptr) {
        note(notes, "after hour " + std::to_string(settings.hours) + ", on seed " +
                        std::to_string(lastToEnd->seed) + ", the first to run short:");
        for (const std::string& line : forecastAfter(result.plan, settings.hours, lastToEnd->seed))
            note(notes, "  " + line);
    }
    char took[32];
    std::snprintf(took, sizeof took, "%.1f s", seconds);
    const long long runsInFull = result.plansTried * static_cast<long long>(settings.seeds.size());
    // What the search did: the runs a full evaluation would make, the runs
    // it made, and the hours those simulated.
    note(notes, plural(result.plansTried, "plan", "plans") + " tried, " +
                    plural(result.seedRuns, "seed run", "seed runs") + " of " +
                    std::to_string(runsInFull) + ", " +
                    plural(result.stationHours, "station-hour", "station-hours") + ", in " + took +
                    " on " + plural(result.threads, "thread", "threads"));
    if (standardStreamsFailed()) {
        if (!files.takeBack(error)) note(notes, error);
        return EXIT_IO_FAILURE;
    }
    return EXIT_OK;
}
