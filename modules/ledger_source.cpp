#include "modules/ledger_source.h"

#include "modules/chemical_plant.h"
#include "modules/module.h"

int ledgerSource(const Module& module) {
    if (module.type != CHEMICAL_PLANT) {
        return LEDGER_FIRST_MODULE + module.type;
    }
    const Reaction reaction = static_cast<const ChemicalPlant&>(module).reaction;
    // A plant on no valid reaction does nothing: any source will do.
    return LEDGER_FIRST_REACTION + (reaction >= 0 && reaction < REACTION_COUNT ? reaction : IDLE);
}
