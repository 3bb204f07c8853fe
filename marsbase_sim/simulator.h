#ifndef MARSBASE_MARSBASE_SIM_SIMULATOR_H
#define MARSBASE_MARSBASE_SIM_SIMULATOR_H

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marsbase_sim/action_file.h"
#include "marsbase_sim/sim_options.h"
#include "sim/station.h"

// Exit codes of marsbase-sim.
constexpr int EXIT_OK = 0;
constexpr int EXIT_IO_FAILURE = 1;  // a file could not be written
constexpr int EXIT_BAD_INPUT = 2;   // bad options or actions, or an action the game refuses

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
};

// The base of one run, as the game builds its one, whose farms draw the
// numbers rand() would give after srand(seed) from a sequence of the station's
// own, so that a run can be repeated in one process and runs can go side by
// side. Its console writes to `messages` (null: the messages are dropped).
// Memory that runs out while the base is built throws std::bad_alloc.
std::unique_ptr<Station> newRunStation(unsigned seed, std::FILE* messages);

// Runs the game's simulation for `options.hours` hours on a newRunStation,
// applying `actions` (ordered by hour) and
// writing to `outputs`. Each note comes after the messages written before it.
// Returns the exit code.
int runSimulation(const SimOptions& options, const std::vector<Action>& actions,
                  const std::string& actionsPath, const RunOutputs& outputs,
                  const HourWatch& watch = nullptr);

// The whole program: standard streams, options, action file, output files,
// run. The output files are put in place only when the run succeeds, standard
// output and standard error included; the streams are checked again at exit.
int simulatorMain(int argc, const char* const* argv, const HourWatch& watch = nullptr);

#endif
