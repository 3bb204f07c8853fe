#include "modules/chemical_plant.h"

#include <cstdio>

#include "modules/module_rates.h"
#include "sim/station.h"

using namespace module_rates;

const char* const reactionNames[REACTION_COUNT] = {
    "idle",
    "sabatier",
    "H2O electrolysis",
    "direct CO2 reduction",
    "reverse water-gas shift",
    "CH4 pyrolysis",
    "CO2+C reduction",
};

static_assert(sizeof REACTIONS / sizeof REACTIONS[0] == REACTION_COUNT,
              "one rate entry per reaction");

ChemicalPlant::ChemicalPlant(Station& station, Module* parent, int type)
    : Module(station, parent, type), reaction(IDLE) {}

void ChemicalPlant::tick() {
    if (reaction < 0 || reaction >= REACTION_COUNT) {
        return;  // not a reaction: nothing happens
    }
    const ReactionRates& rates = REACTIONS[reaction];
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
    std::snprintf(displayBuffer, sizeof displayBuffer, "%s (%s)", moduleTypeNames[type],
                  reactionNames[reaction]);
    return displayBuffer;
}
