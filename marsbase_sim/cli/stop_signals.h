#ifndef MARSBASE_MARSBASE_SIM_CLI_STOP_SIGNALS_H
#define MARSBASE_MARSBASE_SIM_CLI_STOP_SIGNALS_H

#include <atomic>

// SIGINT and SIGTERM during a plan search: the first stops the search, which
// then writes the best plan found so far; a second ends the program at once,
// by its default action. A signal the program was started with ignored (a
// job in the background of a shell without job control) stays ignored.
// While one exists, a StopSignals holds the handlers; its end puts back what
// was there before.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Set by the first signal; what the search watches.
    const std::atomic<bool>& stop() const;
    // The signal that stopped the search, or 0.
    int caught() const;
};

#endif
