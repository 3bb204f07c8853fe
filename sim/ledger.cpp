#include "sim/ledger.h"

#include "modules/chemical_plant.h"
#include "modules/module.h"

void Ledger::setSource(const Module& module) {
    if (module.type == CHEMICAL_PLANT) {
        const Reaction reaction = static_cast<const ChemicalPlant&>(module).reaction;
        // A plant on no valid reaction does nothing: any source will do.
        current =
            LEDGER_FIRST_REACTION + (reaction >= 0 && reaction < REACTION_COUNT ? reaction : IDLE);
    } else {
        current = LEDGER_FIRST_MODULE + module.type;
    }
}

double Ledger::net(ResourceId id) const {
    double sum = 0.0;
    for (const LedgerFigures& f : figures[id]) {
        sum += f.produced - f.consumed;
    }
    return sum;
}

void Ledger::clear() {
    for (auto& resource : figures) {
        for (LedgerFigures& f : resource) {
            f = LedgerFigures{};
        }
    }
}
