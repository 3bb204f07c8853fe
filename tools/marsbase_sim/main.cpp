// marsbase-sim: the game's simulation without a screen, for balancing the base
// and checking it from outside. The checked build looks at the base's
// invariants after every hour and stops at the first one broken.
#include "tools/marsbase_sim/simulator.h"

#ifdef MARSBASE_SIM_CHECKED
#include "tests/support/base_invariants.h"
#endif

int main(int argc, char** argv) {
#ifdef MARSBASE_SIM_CHECKED
    BaseInvariants invariants;
    return simulatorMain(
        argc, argv, [&invariants](const Station& station) { return invariants.check(station); });
#else
    return simulatorMain(argc, argv);
#endif
}
