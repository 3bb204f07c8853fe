// marsbase-sim-checked: marsbase-sim that looks at the base's invariants after
// every hour and stops at the first one broken (the soak runs it).
#include <cstdio>
#include <optional>
#include <string>

#include "marsbase_sim/cli/run_command.h"
#include "tests/support/base_invariants.h"

namespace {

// Beside marsbase-sim's own exit codes, 0 to 2.
constexpr int EXIT_INVARIANT_BROKEN = 3;

}  // namespace

int main(int argc, char** argv) {
    test_support::BaseInvariants invariants;
    long long checks = 0;
    const int code = simulatorMain(
        argc, argv, [&](const Station& station, int /*hour*/) -> std::optional<RunStop> {
            ++checks;
            const std::string broken = invariants.check(station);
            if (broken.empty()) {
                return std::nullopt;
            }
            return RunStop{"invariant broken: " + broken, EXIT_INVARIANT_BROKEN};
        });
    if (code == EXIT_OK) {
        std::fprintf(stderr, "marsbase-sim: invariants held in all %lld hourly checks\n", checks);
    }
    return code;
}
