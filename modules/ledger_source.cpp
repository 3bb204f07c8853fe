/*
 * Numbers a module for the ledger, a chemical plant by its current reaction.
 */
#include "modules/ledger_source.h"

#include "modules/chemical_plant.h"
#include "modules/module.h"

int ledgerSource(const Module& module) {
    if (module.type != CHEMICAL_PLANT) {
        return LEDGER_FIRST_MODULE + module.type;
    }
    // The cast relies on buildInSlot making this type a ChemicalPlant.
    return LEDGER_FIRST_REACTION + static_cast<const ChemicalPlant&>(module).reaction;
}
