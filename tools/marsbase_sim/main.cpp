// marsbase-sim: the game's simulation without a screen, for balancing the base
// and checking it from outside. The checked build looks at the base's
// invariants after every hour and stops at the first one broken.
#include "tools/marsbase_sim/simulator.h"

#ifdef MARSBASE_SIM_CHECKED
#include <cstdio>

#include "tests/support/base_invariants.h"
#endif

int main(int argc, char** argv) {
#ifdef MARSBASE_SIM_CHECKED
    BaseInvariants invariants;
    long long checks = 0;
    const int code = simulatorMain(argc, argv, [&](const Station& station) {
        ++checks;
        return invariants.check(station);
    });
    if (code == EXIT_OK) {
        std::fprintf(stderr, "marsbase-sim: invariants held in all %lld hourly checks\n", checks);
    }
    return code;
#else
    return simulatorMain(argc, argv);
#endif
}
