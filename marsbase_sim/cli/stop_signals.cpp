#include "marsbase_sim/cli/stop_signals.h"

#include <signal.h>

#include <iterator>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM};

// Written by the handler: lock-free, and so safe there.
std::atomic<bool> stopped{false};
std::atomic<int> stoppedBy{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction before[std::size(STOP_SIGNALS)];
bool taken[std::size(STOP_SIGNALS)];

extern "C" void onStopSignal(int number) {
    if (stopped.exchange(true)) {
        // The second: the program ends now, as the signal ends it by default.
        signal(number, SIG_DFL);
        raise(number);  // delivered once this handler returns
        return;
    }
    stoppedBy = number;
    // The next one, whichever it is, ends the program.
    for (const int each : STOP_SIGNALS) signal(each, SIG_DFL);
}

}  // namespace

StopSignals::StopSignals() {
    stopped = false;
    stoppedBy = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int each : STOP_SIGNALS) sigaddset(&action.sa_mask, each);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
        taken[i] = sigaction(STOP_SIGNALS[i], nullptr, &before[i]) == 0 &&
                   before[i].sa_handler != SIG_IGN &&
                   sigaction(STOP_SIGNALS[i], &action, nullptr) == 0;
    }
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
        // A stop that came has put the default action there already.
        if (taken[i]) sigaction(STOP_SIGNALS[i], &before[i], nullptr);
    }
}

const std::atomic<bool>& StopSignals::stop() const { return stopped; }

int StopSignals::caught() const { return stoppedBy; }
