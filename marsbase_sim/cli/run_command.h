#ifndef MARSBASE_MARSBASE_SIM_CLI_RUN_COMMAND_H
#define MARSBASE_MARSBASE_SIM_CLI_RUN_COMMAND_H

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "marsbase_sim/cli/exit_codes.h"
#include "marsbase_sim/cli/sim_options.h"
#include "marsbase_sim/run/action_file.h"
#include "sim/station.h"

// Why a caller's watch ends a run, and the exit code the run then returns.
struct RunStop {
    std::string reason;
    int exitCode;
};

// Looks at the base after hour `hour` (0 before the first tick) and its
// actions; returns a RunStop to end the run there, nothing to go on.
// marsbase-sim itself watches nothing; a program built on it may.
using HourWatch = std::function<std::optional<RunStop>(const Station& station, int hour)>;

// Where a run writes. The table, the messages and the notes are always
// there; the ledger's table, the ledger chart and the stock chart are written
// when their stream is given. None is owned.
struct RunOutputs {
    std::FILE* table;                  // the CSV table
    std::FILE* messages;               // the simulation's console messages
    std::FILE* notes;                  // the simulator's own notes (seed, errors, summary)
    std::FILE* ledger = nullptr;       // --ledger
    std::FILE* ledgerChart = nullptr;  // --plot-ledger
    std::FILE* chart = nullptr;        // --plot
    bool countMessages = false;        // messages for a terminal: counted, a line a stretch
};

// Runs the game's simulation for `options.hours` hours on a newRunStation,
// applying `actions` (ordered by hour) and
// writing to `outputs`. Each note comes after the messages written before it.
// Returns the exit code.
int runSimulation(const SimOptions& options, const std::vector<Action>& actions,
                  const std::string& actionsPath, const RunOutputs& outputs,
                  const HourWatch& watch = nullptr);

// The table's step on a terminal without --every: the least of 1, 2, 5, 10,
// 20, 50... hours that gives at most TERMINAL_TABLE_STEPS rows after hour 0
// (and the last hour's), so that a first run shows a screenful.
constexpr int TERMINAL_TABLE_STEPS = 10;
int terminalTableEvery(int hours);

// The whole program: standard streams, options, action file, output files,
// run. The output files are put in place only when the run succeeds, standard
// output and standard error included; the streams are checked again at exit.
int simulatorMain(int argc, const char* const* argv, const HourWatch& watch = nullptr);

#endif
