#include "marsbase_sim/cli/plan_command.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "marsbase_sim/cli/exit_codes.h"
#include "marsbase_sim/planner/thread_pool.h"
#include "marsbase_sim/text/quote.h"
#include "sim/station_rates.h"
#include "standard_streams/standard_streams.h"

namespace {

// Seconds of wall time: a search that takes longer tells the best plan so far
// at the end of a level, no more often than this.
constexpr double PROGRESS_SECONDS = 10.0;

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

std::string outcome(const PlannerResult& result, const PlannerSettings& settings) {
    const std::string size = plural(result.value.actions, "action", "actions") + ", " +
                             plural(result.value.modules, "module", "modules") + " built";
    if (result.keepsAllAlive) {
        return "it keeps " + goal(settings) + " (" + size + ")";
    }
    return "no plan found keeps " + goal(settings) + "; this one lives longest, to the first " +
           "death at hour " + std::to_string(result.value.lived) + " (" + size + ")";
}

}  // namespace

std::string planFileText(const PlannerResult& result, const PlannerSettings& settings) {
    std::string text = "# A plan of marsbase-sim --plan: " + outcome(result, settings) + ".\n";
    text += "# Replay it with: marsbase-sim --hours " + std::to_string(settings.hours) +
            " --seed S --actions FILE\n";
    std::vector<Action> actions;
    std::string reason;
    planToActions(result.plan, actions, reason);  // every step was applied in the search
    const std::vector<std::string> words = describePlan(result.plan);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Action& action = actions[i];
        std::string line = std::to_string(action.hour) + " " + verbInfo(action.verb).name + " " +
                           std::to_string(action.row);
        if (action.verb == Verb::BUILD) {
            line +=
                " " + std::to_string(action.slot) + " " + MODULE_TYPES[action.moduleType].csvKey;
        } else if (action.verb == Verb::REACT) {
            line += std::string(" ") + REACTIONS[action.reaction].csvKey;
        }
        text += line + "  # " + (i < words.size() ? words[i] : "") + "\n";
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

    const auto start = std::chrono::steady_clock::now();
    // A long search says what it has found now and then: a user who stops it
    // keeps that much.
    auto told = start;
    settings.progress = [&](const PlannerResult& best) {
        if (secondsSince(told) < PROGRESS_SECONDS) return;
        told = std::chrono::steady_clock::now();
        char after[32];
        std::snprintf(after, sizeof after, "%.0f s", secondsSince(start));
        note(notes, std::string("plan: still searching after ") + after + ", " +
                        plural(best.plansTried, "plan", "plans") +
                        " tried; the best so far, as a plan file:");
        const std::string text = planFileText(best, settings);
        for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            note(notes, "  " + text.substr(at, end - at));
        }
    };
    const PlannerResult result = findPlan(settings);
    const double seconds = secondsSince(start);

    // The plan goes to a file with no name yet, put in place before the
    // report says so, and taken back if the rest of the report does not get
    // through: an interrupted search leaves nothing behind.
    std::FILE* plan = files.stream(OutputRole::PLAN);
    const std::string text = planFileText(result, settings);
    if (std::fwrite(text.data(), 1, text.size(), plan) != text.size() || !files.commit(error)) {
        note(notes, error.empty() ? "--plan " + quote(options.planPath) +
                                        ": cannot write: " + std::strerror(writeFailureReason(plan))
                                  : error);
        return EXIT_IO_FAILURE;
    }
    note(notes, "plan written to " + quote(options.planPath) + ": " + outcome(result, settings));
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
    note(notes, plural(result.plansTried, "plan", "plans") + " tried, each on " +
                    plural(static_cast<long long>(settings.seeds.size()), "seed", "seeds") +
                    ", in " + took + " on " + plural(result.threads, "thread", "threads"));
    if (standardStreamsFailed()) {
        if (!files.takeBack(error)) note(notes, error);
        return EXIT_IO_FAILURE;
    }
    return EXIT_OK;
}
