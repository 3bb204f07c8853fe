#ifndef MARSBASE_TESTS_SUPPORT_SIMULATOR_RUN_H
#define MARSBASE_TESTS_SUPPORT_SIMULATOR_RUN_H

// The simulator's run loop driven in-process, as its tests drive it: an action
// file's text and the options in, the exit code and every stream read back.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "marsbase_sim/cli/run_command.h"
#include "marsbase_sim/cli/sim_options.h"
#include "marsbase_sim/run/action_file.h"
#include "tests/support/sim_test_support.h"

namespace test_support {

// Options for a run of `hours` hours on `seed`, with a row every `every` hours.
inline SimOptions simulatorOptions(int hours, unsigned seed, int every = 1) {
    SimOptions options;
    options.hours = hours;
    options.seedGiven = true;
    options.seed = seed;
    options.every = every;
    return options;
}

// What one run wrote, stream by stream.
struct SimulatorRun {
    int code = -1;
    std::string table;     // the CSV, its header included
    std::string messages;  // the station's console
    std::string notes;     // the simulator's own lines: seed, errors, summary, forecast
    std::string ledger;    // the ledger's table, when asked for
};

// Runs `options` with the actions of `actionText` (which must parse; the
// actions' file is named "plan.txt" in messages), each stream into a file of
// its own; `withLedger` adds the ledger's table.
inline SimulatorRun runSimulator(const SimOptions& options, const std::string& actionText,
                                 bool withLedger = false, const HourWatch& watch = nullptr) {
    std::vector<Action> actions;
    int badLine = 0;
    std::string reason;
    EXPECT_TRUE(parseActions(actionText, actions, badLine, reason)) << badLine << ": " << reason;
    RunOutputs outputs{std::tmpfile(), std::tmpfile(), std::tmpfile()};
    if (withLedger) outputs.ledger = std::tmpfile();
    SimulatorRun run;
    run.code = runSimulation(options, actions, "plan.txt", outputs, watch);
    run.table = test_support::contents(outputs.table);
    run.messages = test_support::contents(outputs.messages);
    run.notes = test_support::contents(outputs.notes);
    if (outputs.ledger != nullptr) {
        run.ledger = test_support::contents(outputs.ledger);
        std::fclose(outputs.ledger);
    }
    for (std::FILE* file : {outputs.table, outputs.messages, outputs.notes}) std::fclose(file);
    return run;
}

}  // namespace test_support

#endif
