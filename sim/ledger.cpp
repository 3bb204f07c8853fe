#include "sim/ledger.h"

#include "modules/chemical_plant.h"
#include "modules/module.h"

int Ledger::reactionSource(const Module& chemicalPlant) {
    const Reaction reaction = static_cast<const ChemicalPlant&>(chemicalPlant).reaction;
    // A plant on no valid reaction does nothing: any source will do.
    return LEDGER_FIRST_REACTION + (reaction >= 0 && reaction < REACTION_COUNT ? reaction : IDLE);
}

namespace {

// The lowest source in a set of sources.
int firstSource(std::uint32_t sources) { return __builtin_ctz(sources); }

}  // namespace

double Ledger::net(ResourceId id) const {
    double sum = 0.0;
    for (std::uint32_t left = touched[id]; left != 0; left &= left - 1) {
        const LedgerFigures& f = figures[id][firstSource(left)];
        sum += f.produced - f.consumed;
    }
    return sum;
}

void Ledger::clear() {
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        for (std::uint32_t left = touched[id]; left != 0; left &= left - 1) {
            figures[id][firstSource(left)] = LedgerFigures{};
        }
        touched[id] = 0;
    }
}
