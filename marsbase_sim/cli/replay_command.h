#ifndef MARSBASE_MARSBASE_SIM_CLI_REPLAY_COMMAND_H
#define MARSBASE_MARSBASE_SIM_CLI_REPLAY_COMMAND_H

#include <cstdio>
#include <vector>

#include "marsbase_sim/cli/sim_options.h"
#include "marsbase_sim/run/action_file.h"

// --seeds LIST --actions FILE without --plan: the actions replayed on every
// seed of the list, side by side, the simulation's messages dropped. On
// `notes`, one line per seed (the first death or none, and since when the
// store has been full), then the verdict: whether everyone lives through
// --hours on every seed. Returns the exit code: 0 whatever the verdict, 2
// when the game refuses an action (on every seed alike: the tree decides).
int runReplayCommand(const SimOptions& options, const std::vector<Action>& actions,
                     std::FILE* notes);

#endif
