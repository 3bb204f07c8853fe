#ifndef MARSBASE_MARSBASE_SIM_CLI_EXIT_CODES_H
#define MARSBASE_MARSBASE_SIM_CLI_EXIT_CODES_H

// Exit codes of marsbase-sim.
constexpr int EXIT_OK = 0;
constexpr int EXIT_IO_FAILURE = 1;  // a file could not be written
constexpr int EXIT_BAD_INPUT = 2;   // bad options or actions, or an action the game refuses
// A plan search stopped by a signal, its best plan written: this plus the signal.
constexpr int EXIT_SIGNAL_BASE = 128;

#endif
