// marsbase-sim-checked: marsbase-sim that looks at the base's invariants after
// every hour and stops at the first one broken (the soak runs it).
#include <cstdio>

#include "marsbase_sim/simulator.h"
#include "tests/support/base_invariants.h"

int main(int argc, char** argv) {
    BaseInvariants invariants;
    long long checks = 0;
    const int code = simulatorMain(argc, argv, [&](const Station& station, int /*hour*/) {
        ++checks;
        return invariants.check(station);
    });
    if (code == EXIT_OK) {
        std::fprintf(stderr, "marsbase-sim: invariants held in all %lld hourly checks\n", checks);
    }
    return code;
}
