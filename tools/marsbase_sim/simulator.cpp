/*
 * Runs the station hour by hour, applies the player's actions between ticks and writes a CSV
 * table, with a chart if asked. simulatorMain reads the options and actions, sets up the streams,
 * hands over to runSimulation and then puts stdout back. What the simulation prints passes through
 * ConsoleRelay, whose flag note consults before it adds a message. The station and the hour
 * counter are globals that runSimulation resets, so two runs must not overlap in one process.
 */
#include "tools/marsbase_sim/simulator.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "sim/station_rates.h"
#include "tools/marsbase_sim/base_actions.h"
#include "tools/marsbase_sim/csv_writer.h"
#include "tools/marsbase_sim/stock_chart.h"

namespace {

constexpr std::size_t STREAM_BUFFER = 1 << 16;  // bytes buffered per output stream

// The simulation's console messages pass through this stream on their way to
// descriptor 1. It remembers whether the last message ended its line, so that
// a note of the simulator never runs on after "Not enough nutrients..."
struct ConsoleRelay {
    bool lineOpen = false;

    // The C library calls this when it empties the stream's buffer; `cookie` is the relay given to
    // fopencookie. A write may take only part of the data, so the loop carries on from `done`.
    static ssize_t write(void* cookie, const char* data, std::size_t size) {
        auto* relay = static_cast<ConsoleRelay*>(cookie);
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::write(STDOUT_FILENO, data + done, size - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return done > 0 ? static_cast<ssize_t>(done) : -1;
            }
            done += static_cast<std::size_t>(n);
        }
        if (size > 0) {
            // Only the last byte counts: "a\nb" leaves the line open, "a\n" closes it.
            relay->lineOpen = data[size - 1] != '\n';
        }
        return static_cast<ssize_t>(size);
    }
};

ConsoleRelay* activeRelay = nullptr;  // set by simulatorMain while the relay is stdout

// One line of the simulator's own on `notes`, after whatever the simulation
// has written so far.
void note(std::FILE* notes, const char* format, ...) __attribute__((format(printf, 2, 3)));
void note(std::FILE* notes, const char* format, ...) {
    // Text still in the buffer has not reached the relay, so lineOpen would be out of date without
    // this flush.
    std::fflush(stdout);
    if (activeRelay != nullptr && activeRelay->lineOpen) {
        // This newline goes through the relay too, which clears lineOpen.
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    std::fputs("marsbase-sim: ", notes);
    va_list args;
    va_start(args, format);
    std::vfprintf(notes, format, args);
    va_end(args);
    std::fputc('\n', notes);
    std::fflush(notes);
}

// `deathHours` holds one entry per death, so two deaths in hour 40 and one in 97 read "deaths at
// hours 40, 40, 97".
void summarise(std::FILE* notes, int hoursRun, unsigned seed, const Station& station,
               const std::vector<int>& deathHours) {
    std::string deaths = "no deaths";
    if (!deathHours.empty()) {
        deaths = deathHours.size() == 1 ? "a death at hour" : "deaths at hours";
        for (std::size_t i = 0; i < deathHours.size(); ++i) {
            deaths += (i == 0 ? " " : ", ") + std::to_string(deathHours[i]);
        }
    }
    note(notes, "%d hours run, seed %u, crew %zu of %d alive, %s", hoursRun, seed,
         station.crew.size(), station.initialCrew, deaths.c_str());
}

}  // namespace

// Expects `actions` ordered by hour and `options.every` above zero, as it is a divisor. A refused
// action or a broken invariant ends the run early, with a summary but without a chart.
int runSimulation(const SimOptions& options, const std::vector<Action>& actions,
                  const std::string& actionsPath, std::FILE* csv, std::FILE* notes,
                  const HourCheck& check) {
    const unsigned seed =
        options.seedGiven ? options.seed : static_cast<unsigned>(std::time(nullptr));
    if (!options.seedGiven) {
        note(notes, "seed %u (from the clock; --seed %u repeats this run)", seed, seed);
    }
    // Seeding comes before the station is built, so that any rand() call made during construction
    // also follows the seed.
    std::srand(seed);
    hourCount = 0;
    theStation = std::make_unique<Station>(station_rates::STATION_LATITUDE,
                                           station_rates::STATION_LONGITUDE);
    Station& station = *theStation;

    CsvWriter table(csv, options.flows);
    table.writeHeader();
    std::optional<StockChart> chart;
    if (!options.plotPath.empty()) {
        chart.emplace(options.plotResources, options.hours);
    }
    std::vector<int> deathHours;
    deathHours.reserve(static_cast<std::size_t>(station_rates::INITIAL_CREW));
    std::size_t nextAction = 0;

    // Hour 0 is a pass without a tick, so 24 hours make 25 passes and 24 ticks. The exit is at the
    // bottom, after the last hour's row.
    for (int hour = 0;; ++hour) {
        if (hour > 0) {
            // Deaths are seen only as a smaller crew after the tick: from 5 to 3 records this hour
            // twice.
            const std::size_t crewBefore = station.crew.size();
            ++hourCount;
            station.tick(hourCount);
            for (std::size_t k = station.crew.size(); k < crewBefore; ++k) {
                deathHours.push_back(hour);
                if (chart) chart->recordDeath(hour);
            }
        }
        // The player acts between ticks: after hour H, before hour H + 1.
        for (; nextAction < actions.size() && actions[nextAction].hour == hour; ++nextAction) {
            // Only the front of the list is looked at, so an action out of order would hold up all
            // those behind it.
            const Action& action = actions[nextAction];
            std::string reason;
            if (!applyAction(station, action, reason)) {
                // Pushes out the rows of earlier hours before the message appears; the failing
                // hour itself gets no row.
                std::fflush(csv);
                note(notes, "%s:%d: hour %d: cannot %s: %s", actionsPath.c_str(), action.line, hour,
                     verbInfo(action.verb).name, reason.c_str());
                summarise(notes, hour, seed, station, deathHours);
                return EXIT_BAD_INPUT;
            }
        }
        // The check sees the base after this hour's actions, and also at hour 0. An empty string
        // means that all is well.
        if (check) {
            std::string broken = check(station);
            if (!broken.empty()) {
                std::fflush(csv);
                note(notes, "hour %d: invariant broken: %s", hour, broken.c_str());
                summarise(notes, hour, seed, station, deathHours);
                return EXIT_INVARIANT_BROKEN;
            }
        }
        const bool last = hour == options.hours;
        // The last hour gets a row even off the interval: 10 hours with `every` 4 give rows 0, 4,
        // 8 and 10.
        if (hour % options.every == 0 || last) {
            table.writeRow(hour, station);
        }
        if (chart) {
            chart->record(hour, station);
        }
        if (last) {
            break;
        }
    }

    // Whatever is left is due after the final hour. It is reported but does not change the exit
    // code.
    if (nextAction < actions.size()) {
        const std::size_t left = actions.size() - nextAction;
        note(notes, "%zu action%s after hour %d not applied (the first on line %d)", left,
             left == 1 ? "" : "s", options.hours, actions[nextAction].line);
    }
    int code = EXIT_OK;
    // ferror also catches a write that failed earlier in the run, which a successful last flush
    // would not show.
    if (std::fflush(csv) != 0 || std::ferror(csv)) {
        note(notes, "cannot write the table: %s", std::strerror(errno));
        code = EXIT_IO_FAILURE;
    }
    summarise(notes, options.hours, seed, station, deathHours);
    if (chart) {
        std::string error;
        if (!chart->write(options.plotPath, seed, error)) {
            note(notes, "chart: %s", error.c_str());
            code = EXIT_IO_FAILURE;
        }
    }
    return code;
}

int simulatorMain(int argc, const char* const* argv, const HourCheck& check) {
    SimOptions options;
    std::string error;
    if (!parseSimOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "marsbase-sim: %s (see marsbase-sim --help)\n", error.c_str());
        return EXIT_BAD_INPUT;
    }
    if (options.help) {
        std::fputs(simUsage, stdout);
        return EXIT_OK;
    }
    std::vector<Action> actions;
    // The action file is read before the table is opened, because opening for writing empties an
    // existing file and bad input should not cost the user the old table.
    if (!options.actionsPath.empty() && !readActionFile(options.actionsPath, actions, error)) {
        std::fprintf(stderr, "marsbase-sim: %s\n", error.c_str());
        return EXIT_BAD_INPUT;
    }

    // The table goes to its file or to standard output; the simulation's
    // messages stay on standard output, or go to standard error when the table
    // takes standard output, so that it stays clean: the table then keeps a
    // copy of descriptor 1 to itself, and descriptor 1 is pointed at 2.
    std::FILE* csv = nullptr;
    const bool csvOnStdout = options.csvPath == "-";
    if (csvOnStdout) {
        // Text already buffered belongs to the old standard output and must leave before
        // descriptor 1 is redirected.
        std::fflush(stdout);
        // The copy has to be made first, since dup2 closes the old descriptor 1.
        const int tableFd = dup(STDOUT_FILENO);
        csv = tableFd < 0 ? nullptr : fdopen(tableFd, "w");
        if (csv == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            std::fprintf(stderr, "marsbase-sim: cannot set up standard output: %s\n",
                         std::strerror(errno));
            return EXIT_IO_FAILURE;
        }
    } else {
        csv = std::fopen(options.csvPath.c_str(), "w");
        if (csv == nullptr) {
            std::fprintf(stderr, "marsbase-sim: %s: cannot write: %s\n", options.csvPath.c_str(),
                         std::strerror(errno));
            return EXIT_IO_FAILURE;
        }
    }
    std::setvbuf(csv, nullptr, _IOFBF, STREAM_BUFFER);
    // Static because the stream made from it is not closed here and may still call back with its
    // address after this function returns.
    static ConsoleRelay relay;
    std::FILE* messages =
        fopencookie(&relay, "w", {nullptr, ConsoleRelay::write, nullptr, nullptr});
    if (messages == nullptr) {
        std::fprintf(stderr, "marsbase-sim: cannot set up the console: %s\n", std::strerror(errno));
        return EXIT_IO_FAILURE;
    }
    std::setvbuf(messages, nullptr, _IOFBF, STREAM_BUFFER);
    std::FILE* const originalStdout = stdout;
    stdout = messages;  // glibc lets stdout be reassigned; printf follows it
    activeRelay = &relay;

    int code = runSimulation(options, actions, options.actionsPath, csv, stderr, check);

    // The flush must come while stdout is still the relay's stream, or the simulation's last
    // messages would stay in its buffer.
    std::fflush(stdout);
    activeRelay = nullptr;
    stdout = originalStdout;
    // Closing writes out the last buffered bytes and can fail on its own. An earlier error code is
    // kept.
    if (std::fclose(csv) != 0 && code == EXIT_OK) {
        std::fprintf(stderr, "marsbase-sim: %s: cannot write: %s\n",
                     csvOnStdout ? "standard output" : options.csvPath.c_str(),
                     std::strerror(errno));
        code = EXIT_IO_FAILURE;
    }
    return code;
}
