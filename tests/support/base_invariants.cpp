/*
 * Tests a station's rules in a fixed order and describes the first one broken: module tree,
 * capacity, stocks, total, crew. The storage count comes out of the tree walk, so capacity is
 * judged only after the tree proved sound. The remembered crew size moves on only when every rule
 * held.
 */
#include "tests/support/base_invariants.h"

#include <cmath>
#include <cstdio>

#include "modules/module_rates.h"

namespace {

// 17 significant digits tell any two doubles apart, so even a drift in the last bit shows in the
// message.
std::string kg(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

namespace test_support {

std::string BaseInvariants::check(const Station& station) {
    const ResourceStore& store = station.store;

    int storageCount = 0;
    std::string broken = checkModuleTree(
        *station.rootModule,
        [](const Module& m, int slot) -> const Module* { return m.child(slot); },
        [](const Module& m) -> const Module* { return m.parent; },
        [](const Module& m) { return m.type == STORAGE; }, pending, storageCount);
    if (!broken.empty()) {
        return broken;
    }
    const double expected = module_rates::STORAGE_CAPACITY * storageCount;
    if (store.capacity != expected) {
        return "capacity " + kg(store.capacity) + " kg with " + std::to_string(storageCount) +
               " storage modules (expected " + kg(expected) + " kg)";
    }

    double sum = 0;
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const double amount = store.amount(static_cast<ResourceId>(id));
        if (!(amount >= 0)) {  // also catches NaN
            return std::string("stock of ") + RESOURCES[id].displayName + " is " + kg(amount) +
                   " kg";
        }
        sum += amount;
    }
    // Written as a negated <= so that a NaN total is reported too. For stocks of 2400 kg the
    // allowance is 0.0024 kg; below 1 kg it stays at that for 1 kg.
    if (!(std::fabs(store.total - sum) <= TOTAL_TOLERANCE * std::fmax(std::fabs(sum), 1.0))) {
        return "total " + kg(store.total) + " kg but the stocks sum to " + kg(sum) + " kg";
    }

    const std::size_t crew = station.crew.size();
    // Before the first check lastCrew is the largest size_t, so any starting crew passes.
    if (crew > lastCrew) {
        return "crew grew from " + std::to_string(lastCrew) + " to " + std::to_string(crew);
    }
    lastCrew = crew;
    return "";
}

}  // namespace test_support
