#include "modules/chemical_plant.h"

#include <cstdio>

#include "modules/module_rates.h"
#include "sim/station.h"

using namespace module_rates;

ChemicalPlant::ChemicalPlant(Station& station, Module* parent, ModuleType type)
    : Module(station, parent, type), reaction(IDLE) {}

void ChemicalPlant::tick() {
    if (reaction < 0 || reaction >= REACTION_COUNT) {
        return;  // not a reaction: nothing happens
    }
    const ReactionInfo& rates = REACTIONS[reaction];
    ResourceStore& store = station.store;
    if (rates.inputCount == 0) {
        return;
    }
    if (rates.inputCount == 1) {
        if (!store.consume(rates.consumed[0].resource, rates.consumed[0].kgPerHour)) {
            return;
        }
    } else {
        for (const Flow& input : rates.tested) {
            if (!store.hasAtLeast(input.resource, input.kgPerHour)) {
                return;
            }
        }
        for (const Flow& input : rates.consumed) {
            store.consume(input.resource, input.kgPerHour);
        }
    }
    for (int i = 0; i < rates.productCount; ++i) {
        store.produce(rates.products[i].resource, rates.products[i].kgPerHour);
    }
}

const char* ChemicalPlant::displayName() {
    std::snprintf(displayBuffer, sizeof displayBuffer, "%s (%s)", MODULE_TYPES[type].name,
                  REACTIONS[reaction].name);
    return displayBuffer;
}

int ChemicalPlant::openDialog() {
    return moduleDialogs ? moduleDialogs->chemicalPlant(*this) : DIALOG_NOT_SHOWN;
}
