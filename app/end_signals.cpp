#include "app/end_signals.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <iterator>

#include "app/globals.h"

namespace {

constexpr int END_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Written by the handler: lock-free, and so safe there.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onEndSignal(int number) {
    caughtSignal = number;
    quitFlag = true;
}

unsigned bitOf(int index) { return 1U << static_cast<unsigned>(index); }

extern "C" void dieOfCaughtSignal() {
    const int number = caughtSignal;
    if (number == 0) {
        return;
    }
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
}

}  // namespace

unsigned ignoredEndSignals() {
    unsigned ignored = 0;
    for (int i = 0; i < static_cast<int>(std::size(END_SIGNALS)); ++i) {
        struct sigaction now {};
        if (sigaction(END_SIGNALS[i], nullptr, &now) == 0 && now.sa_handler == SIG_IGN) {
            ignored |= bitOf(i);
        }
    }
    return ignored;
}

void takeEndSignals(unsigned ignored) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < static_cast<int>(std::size(END_SIGNALS)); ++i) {
        action.sa_handler = (ignored & bitOf(i)) != 0 ? SIG_IGN : onEndSignal;
        sigaction(END_SIGNALS[i], &action, nullptr);
    }
}

int endSignal() { return caughtSignal; }

void dieOfEndSignalAtExit() { std::atexit(dieOfCaughtSignal); }
