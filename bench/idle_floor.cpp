// The floor of the waiting game's cost (bench/idle_usage.py): Allegro started
// as the game starts it (app/start_up.h), with its drivers, window and screen
// mode, waiting in the game's own loop (app/main_loop.h) with nothing to do at
// a tick: no station, nothing drawn.
// What the game costs beyond this is its own work. Escape or the window's
// close button end it, as they end the game.
#include <allegro.h>

#include <cstdio>
#include <string>

#include "app/main_loop.h"
#include "app/start_up.h"

namespace {

void nothing() {}
void noWheel(int /*delta*/) {}

}  // namespace

int main() {
    if (const std::string failure = startAllegro(); !failure.empty()) {
        std::fprintf(stderr, "idle_floor: %s\n", failure.c_str());
        return 1;
    }
    show_mouse(screen);
    runLoop({nothing, noWheel, nothing});
    return 0;
}
END_OF_MAIN()
