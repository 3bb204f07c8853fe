#include "marsbase_sim/cli/run_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>

#include "marsbase_sim/charts/ledger_chart.h"
#include "marsbase_sim/charts/stock_chart.h"
#include "marsbase_sim/cli/file_rows.h"
#include "marsbase_sim/cli/plan_command.h"
#include "marsbase_sim/cli/replay_command.h"
#include "marsbase_sim/ledger/ledger_run.h"
#include "marsbase_sim/run/action_applier.h"
#include "marsbase_sim/run/csv_writer.h"
#include "marsbase_sim/run/message_count.h"
#include "marsbase_sim/run/run_hours.h"
#include "marsbase_sim/run/run_station.h"
#include "marsbase_sim/text/quote.h"
#include "sim/station_rates.h"
#include "standard_streams/standard_streams.h"

namespace {

constexpr std::size_t STREAM_BUFFER = 1 << 16;  // bytes buffered per output stream

// One line of the simulator's own on `notes`, after whatever the simulation
// has written to `console` so far; never run on after an open line such as
// "Not enough nutrients..." (`console` is null before the station exists).
void note(Console* console, std::FILE* notes, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void note(Console* console, std::FILE* notes, const char* format, ...) {
    if (console != nullptr) {
        if (console->lineOpen()) {
            console->write("\n");
        }
        flushStream(console->stream());  // keeps why it failed, for the exit check
    }
    std::fputs("marsbase-sim: ", notes);
    va_list args;
    va_start(args, format);
    std::vfprintf(notes, format, args);
    va_end(args);
    std::fputc('\n', notes);
    std::fflush(notes);
}

void summarise(std::FILE* notes, int hoursRun, unsigned seed, Station& station,
               const std::vector<int>& deathHours) {
    std::string deaths = "no deaths";
    if (!deathHours.empty()) {
        deaths = deathHours.size() == 1 ? "a death at hour" : "deaths at hours";
        for (std::size_t i = 0; i < deathHours.size(); ++i) {
            deaths += (i == 0 ? " " : ", ") + std::to_string(deathHours[i]);
        }
    }
    note(&station.console, notes, "%d hours run, seed %u, crew %zu of %d alive, %s", hoursRun, seed,
         station.crew.size(), station.initialCrew, deaths.c_str());
}

// At each hour's end: the caller's watch, which may stop the run (and keeps
// why), then the table's row: hour 0, every --every hours and the last hour.
struct HourEnd : RunObserver {
    HourEnd(const HourWatch& watch, CsvWriter& table, const SimOptions& options)
        : watch(watch), table(table), options(options) {}
    bool endHour(Station& station, int hour) override {
        if (watch) stop = watch(station, hour);
        if (stop) return false;
        if (hour % options.every == 0 || hour == options.hours) table.writeRow(hour, station);
        return true;
    }
    const HourWatch& watch;
    CsvWriter& table;
    const SimOptions& options;
    std::optional<RunStop> stop;
};

}  // namespace

int runSimulation(const SimOptions& options, const std::vector<Action>& actions,
                  const std::string& actionsPath, const RunOutputs& outputs,
                  const HourWatch& watch) {
    std::FILE* const csv = outputs.table;
    std::FILE* const notes = outputs.notes;
    const unsigned seed =
        options.seedGiven ? options.seed : static_cast<unsigned>(std::time(nullptr));
    if (!options.seedGiven) {
        note(nullptr, notes, "seed %u (from the clock; --seed %u repeats this run)", seed, seed);
    }
    const std::unique_ptr<Station> base = newRunStation(seed, outputs.messages);
    Station& station = *base;
    Console* const console = &station.console;

    std::optional<LedgerRun> ledger;
    std::string ledgerError;
    if (outputs.ledger != nullptr || outputs.ledgerChart != nullptr) {
        ledger.emplace(station, outputs.ledger);
    }
    std::optional<LedgerChart> ledgerChart;
    if (outputs.ledgerChart != nullptr) {
        ledgerChart.emplace(options.plotLedgerResource, options.hours, ledger->sourceNames());
    }
    CsvWriter table(csv, options.flows);
    table.writeHeader();
    std::optional<StockChart> chart;
    if (outputs.chart != nullptr) {
        chart.emplace(options.plotResources, options.plotTotal, options.plotCapacity,
                      options.hours);
    }
    DeathLog deaths(false);
    deaths.hours.reserve(static_cast<std::size_t>(station_rates::INITIAL_CREW));
    std::size_t nextAction = 0;
    ActionApplier applier(station);
    const ActionsDue applyDue = [&](int hour, std::string& reason) {
        return applier.applyDue(actions, hour, nextAction, reason);
    };
    std::optional<MessageCount> count;
    if (outputs.countMessages && outputs.messages != nullptr) {
        console->setSink(&count.emplace(outputs.messages));
    }
    HourEnd hourEnd(watch, table, options);
    std::vector<RunObserver*> observers = {&deaths, &hourEnd};
    if (count) observers.push_back(&*count);
    if (ledger) observers.push_back(&*ledger);
    if (ledgerChart) observers.push_back(&*ledgerChart);
    if (chart) observers.push_back(&*chart);

    const RunEnd end = runHours(station, options.hours, ledger ? ledger->dayLedger() : nullptr,
                                applyDue, observers);
    if (count) count->finish();  // before the notes, which come after the messages
    if (end.how != RunEnd::HORIZON) {
        std::fflush(csv);
        int code = EXIT_BAD_INPUT;
        if (end.how == RunEnd::REFUSED) {
            const Action& action = actions[nextAction];
            note(console, notes, "%s:%d: hour %d: cannot %s: %s",
                 quote(actionsPath, QuoteMarks::NONE).c_str(), action.line, end.hour,
                 verbInfo(action.verb).name, end.reason.c_str());
        } else {
            note(console, notes, "hour %d: %s", end.hour, hourEnd.stop->reason.c_str());
            code = hourEnd.stop->exitCode;
        }
        if (ledger) ledger->finish(ledgerError);  // the run fails already
        summarise(notes, end.hour, seed, station, deaths.hours);
        return code;
    }

    if (nextAction < actions.size()) {
        const std::size_t left = actions.size() - nextAction;
        note(console, notes, "%zu action%s after hour %d not applied (the first on line %d)", left,
             left == 1 ? "" : "s", options.hours, actions[nextAction].line);
    }
    int code = EXIT_OK;
    // Standard output is the caller's to check, with standard error.
    const bool tableFailed = !flushStream(csv);
    const int why = writeFailureReason(csv);  // stdio may have forgotten it
    if (tableFailed && csv != stdout) {
        note(console, notes, "--csv %s: cannot write: %s", quote(options.csvPath).c_str(),
             std::strerror(why));
        code = EXIT_IO_FAILURE;
    }
    if (ledger && !ledger->finish(ledgerError)) {
        note(console, notes, "--ledger %s: %s", quote(options.ledgerPath).c_str(),
             ledgerError.c_str());
        code = EXIT_IO_FAILURE;
    }
    summarise(notes, options.hours, seed, station, deaths.hours);
    if (ledger) {
        for (const std::string& line : ledger->forecastLines()) {
            note(console, notes, "%s", line.c_str());
        }
    }
    if (ledgerChart) {
        ledgerChart->endRun(*ledger->dayLedger());
        std::string error;
        if (!ledgerChart->write(outputs.ledgerChart, station.name, seed, error)) {
            note(console, notes, "--plot-ledger %s: %s", quote(options.plotLedgerPath).c_str(),
                 error.c_str());
            code = EXIT_IO_FAILURE;
        }
    }
    if (chart) {
        std::string error;
        if (!chart->write(outputs.chart, station.name, seed, error)) {
            note(console, notes, "--plot %s: %s", quote(options.plotPath).c_str(), error.c_str());
            code = EXIT_IO_FAILURE;
        }
    }
    return code;
}

int terminalTableEvery(int hours) {
    for (long long decade = 1;; decade *= 10) {
        for (const long long every : {decade, 2 * decade, 5 * decade}) {
            if (every * TERMINAL_TABLE_STEPS >= hours) return static_cast<int>(every);
        }
    }
}

namespace {

// The program once its standard streams are held.
int runProgram(int argc, const char* const* argv, const HourWatch& watch) {
    SimOptions options;
    std::string error;
    if (!parseSimOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "marsbase-sim: %s (see marsbase-sim --help)\n", error.c_str());
        return EXIT_BAD_INPUT;
    }
    if (options.help) {
        std::fputs(simHelp().c_str(), stdout);
        return EXIT_OK;
    }
    if (options.version) {
        std::fputs(simVersion, stdout);
        return EXIT_OK;
    }
    std::vector<Action> actions;
    if (!options.actionsPath.empty() && !readActionFile(options.actionsPath, actions, error)) {
        std::fprintf(stderr, "marsbase-sim: %s\n", error.c_str());
        return EXIT_BAD_INPUT;
    }

    // Every output is checked and opened before the first hour.
    OutputFiles files;
    if (!files.open(fileRows(options), error)) {
        std::fprintf(stderr, "marsbase-sim: %s\n", error.c_str());
        return EXIT_BAD_INPUT;
    }
    if (!options.planPath.empty()) {
        return runPlanCommand(options, files, stderr);
    }
    if (options.seedsGiven) {
        const int code = runReplayCommand(options, actions, stderr);
        return code == EXIT_OK && standardStreamsFailed() ? EXIT_IO_FAILURE : code;
    }

    // The table goes to its file or to standard output. The simulation's
    // messages go to standard output, as in the game, or to standard error when
    // the table takes standard output, so that the table stays clean; the
    // simulator's own notes always go to standard error.
    RunOutputs outputs{files.stream(OutputRole::TABLE), nullptr, stderr};
    const bool csvOnStdout = outputs.table == stdout;
    outputs.messages = csvOnStdout ? stderr : stdout;
    // --quiet drops them (a console without a stream), --messages keeps them apart.
    if (options.quiet) {
        outputs.messages = nullptr;
    } else if (!options.messagesPath.empty()) {
        outputs.messages = files.stream(OutputRole::MESSAGES);
    }
    // A terminal gets a screenful: a table of a few rows at round hours unless
    // --every asks otherwise, and the messages counted. Pipes and files get
    // everything, as --messages FILE does.
    const bool tableOnTerminal = outputs.table == stdout && isatty(STDOUT_FILENO) == 1;
    if (tableOnTerminal && !options.everyGiven) {
        options.every = terminalTableEvery(options.hours);
    }
    outputs.countMessages = options.messagesPath.empty() && outputs.messages != nullptr &&
                            isatty(fileno(outputs.messages)) == 1;
    outputs.ledger = files.stream(OutputRole::LEDGER);
    outputs.ledgerChart = files.stream(OutputRole::LEDGER_CHART);
    outputs.chart = files.stream(OutputRole::CHART);
    // Nothing has been written to either standard stream yet; the notes flush
    // at each line. The buffers outlive the run: standard output is flushed at exit.
    static char stdoutBuffer[STREAM_BUFFER];
    static char messageBuffer[STREAM_BUFFER];
    // On a terminal each row shows as it is written, among the counted messages.
    std::setvbuf(stdout, stdoutBuffer, tableOnTerminal ? _IOLBF : _IOFBF, STREAM_BUFFER);
    if (outputs.messages != stdout && outputs.messages != nullptr) {
        std::setvbuf(outputs.messages, messageBuffer, _IOFBF, STREAM_BUFFER);
    }

    if (options.every > 1 && !options.everyGiven) {
        note(nullptr, stderr, "on a terminal, a row every %d hours (--every K)", options.every);
    }
    int code = runSimulation(options, actions, options.actionsPath, outputs, watch);

    if (outputs.messages != nullptr) flushStream(outputs.messages);
    // A table row, message or note that did not get through fails the run
    // (the exit check says so).
    if (code == EXIT_OK && standardStreamsFailed()) {
        code = EXIT_IO_FAILURE;
    }
    // The files take their place only after a run that succeeded; otherwise
    // they are discarded, and what was there stays as it was.
    if (code == EXIT_OK && !files.commit(error)) {
        std::fprintf(stderr, "marsbase-sim: %s\n", error.c_str());
        code = EXIT_IO_FAILURE;
    }
    return code;
}

}  // namespace

int simulatorMain(int argc, const char* const* argv, const HourWatch& watch) {
    // Before anything is opened, so that no output file takes a closed
    // standard descriptor; the streams are checked at exit.
    if (!openStandardDescriptors()) {
        return EXIT_IO_FAILURE;
    }
    checkStandardStreamsAtExit("marsbase-sim");
    // Memory runs out in the action file's text, the actions, the row index or
    // the tables' room: the run ends with one line, its output files discarded
    // on the way out.
    try {
        return runProgram(argc, argv, watch);
    } catch (const std::bad_alloc&) {
        std::fputs("marsbase-sim: out of memory\n", stderr);
        return EXIT_IO_FAILURE;
    }
}
