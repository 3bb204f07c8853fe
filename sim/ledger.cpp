/*
 * Totals and resets the figures by walking the set bits of touched, so sources that never called
 * are skipped.
 */
#include "sim/ledger.h"

namespace {

// The lowest source in a set of sources.
int firstSource(std::uint32_t sources) { return __builtin_ctz(sources); }

}  // namespace

double Ledger::net(ResourceId id) const {
    double sum = 0.0;
    // Each step drops the lowest set bit: 0b101 visits source 0, then source 2.
    for (std::uint32_t left = touched[id]; left != 0; left &= left - 1) {
        const LedgerFigures& f = figures[firstSource(left)][id];
        sum += f.produced - f.consumed;
    }
    return sum;
}

// Leaves refusedInHour as it is; takeRefused resets that.
void Ledger::clear() {
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        for (std::uint32_t left = touched[id]; left != 0; left &= left - 1) {
            figures[firstSource(left)][id] = LedgerFigures{};
        }
        touched[id] = 0;
    }
}
