#include "app/main_loop.h"

#include <allegro.h>
#include <sys/prctl.h>

#include <cstdint>

#include "app/end_signals.h"
#include "app/globals.h"
#include "sim/station.h"
#include "ui/main_screen.h"
#include "ui/module_panel.h"

void timerCallback() { tickFlag = true; }

void closeHook() { quitFlag = true; }

namespace {
constexpr int SCANCODE_SHIFT = 8;  // readkey() returns the scancode in bits 8..15
constexpr unsigned long WAIT_TIMER_SLACK_NS = 4'000'000;  // 4 ms
}  // namespace

void coarsenTimerSlack() { prctl(PR_SET_TIMERSLACK, WAIT_TIMER_SLACK_NS, 0, 0, 0); }

void runLoop(const LoopWork& work) {
    int previousButtons = 0;
    int previousWheel = 0;
    std::uint8_t lastScancode = 0;

    while (!quitFlag) {
        // Wait for the timer, polling the input on every pass; never sleep.
        while (!tickFlag) {
            rest(0);
            if (quitFlag) {
                if (endSignal() != 0) {
                    return;  // a signal ends the game at once, without another hour
                }
                tickFlag = true;  // this pass is the last of the wait
            }
            if (mouse_b == 0 && previousButtons != 0) {
                work.onRelease();
            }
            if (mouse_z != previousWheel) {
                work.onWheel(mouse_z - previousWheel);
            }
            previousButtons = mouse_b;
            previousWheel = mouse_z;
            if (keypressed()) {
                lastScancode = static_cast<std::uint8_t>(readkey() >> SCANCODE_SHIFT);
            }
        }

        tickFlag = false;
        work.onTick();

        // Escape counts only when it is the last key read before this tick.
        if (lastScancode == KEY_ESC) {
            break;
        }
    }
}

namespace {

void panelClick() { thePanel->onClick(); }
void panelWheel(int delta) { thePanel->onWheel(delta); }
void simulatedHour() {
    ++hourCount;
    theStation->tick(hourCount);
    drawMainScreen();
}

constexpr LoopWork GAME_WORK = {panelClick, panelWheel, simulatedHour};

}  // namespace

void runMainLoop() { runLoop(GAME_WORK); }
