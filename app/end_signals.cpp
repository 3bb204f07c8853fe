#include "app/end_signals.h"

#include <signal.h>
#include <sys/time.h>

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

// Once an end signal has come, a write that blocks (standard output a pipe
// nobody reads, a terminal stopped with Ctrl-S) must not hold the game: the
// end signals and this alarm interrupt it instead of restarting it, and the
// alarm repeats until the process has died, for the writes of its exit too.
constexpr suseconds_t BLOCKED_WRITE_RETRY_US = 100'000;  // 0.1 s
// What no interrupted write frees (the window thread holding Allegro's lock in
// a talk with an X server that is stopped) is cut short: after this many
// alarms, 3 s, the game dies of the signal where it stands.
constexpr int STUCK_END_ALARMS = 30;

std::atomic<int> alarmsSinceEndSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onEndSignal(int number) {
    caughtSignal = number;
    quitFlag = true;
    itimerval every{};
    every.it_interval.tv_usec = BLOCKED_WRITE_RETRY_US;
    every.it_value.tv_usec = BLOCKED_WRITE_RETRY_US;
    setitimer(ITIMER_REAL, &every, nullptr);
}

extern "C" void dieOfCaughtSignal();

// Ends the write it interrupts; and the process, once its end is stuck.
extern "C" void onBlockedWriteAlarm(int) {
    if (++alarmsSinceEndSignal >= STUCK_END_ALARMS) {
        dieOfCaughtSignal();
    }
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

// The signal mask the game had before holdEndSignals, put back by takeEndSignals.
sigset_t maskBeforeHold;

sigset_t endSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : END_SIGNALS) {
        sigaddset(&set, number);
    }
    return set;
}

}  // namespace

unsigned holdEndSignals() {
    const sigset_t set = endSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &maskBeforeHold);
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
    // No SA_RESTART: a write blocked on the console returns at the signal.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < static_cast<int>(std::size(END_SIGNALS)); ++i) {
        action.sa_handler = (ignored & bitOf(i)) != 0 ? SIG_IGN : onEndSignal;
        sigaction(END_SIGNALS[i], &action, nullptr);
    }
    action.sa_handler = onBlockedWriteAlarm;
    sigaction(SIGALRM, &action, nullptr);
    pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

void ignoreBrokenConsole() { signal(SIGPIPE, SIG_IGN); }

int endSignal() { return caughtSignal; }

int popupDialogUntilEndSignal(DIALOG* dialog, int focus) {
    // What popup_dialog and do_dialog do, with the signal looked at between
    // two of the dialog's updates. The game's pointer is drawn on the screen,
    // which is the dialogs' too, so do_dialog's change of it has no part here.
    BITMAP* target = gui_get_screen();
    BITMAP* under = create_bitmap(dialog->w, dialog->h);
    if (under != nullptr) {
        scare_mouse_area(dialog->x, dialog->y, dialog->w, dialog->h);
        blit(target, under, dialog->x, dialog->y, 0, 0, dialog->w, dialog->h);
        unscare_mouse();
    }
    DIALOG_PLAYER* player = init_dialog(dialog, focus);
    while (update_dialog(player) != 0 && endSignal() == 0) {
    }
    const int closedBy = shutdown_dialog(player);
    if (under != nullptr) {
        scare_mouse_area(dialog->x, dialog->y, dialog->w, dialog->h);
        blit(under, target, 0, 0, dialog->x, dialog->y, dialog->w, dialog->h);
        unscare_mouse();
        destroy_bitmap(under);
    }
    return closedBy;
}

void dieOfEndSignalAtExit() { std::atexit(dieOfCaughtSignal); }

void dieOfEndSignal() { dieOfCaughtSignal(); }
