#include "modules/module.h"

#include <cstddef>
#include <new>

#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module_rates.h"
#include "sim/station.h"

using namespace module_rates;

namespace {

// Offers each product to the store in order; what finds no room is lost.
template <std::size_t N>
void produceAll(ResourceStore& store, const Flow (&products)[N]) {
    for (const Flow& product : products) {
        store.produce(product.resource, product.kgPerHour);
    }
}

}  // namespace

const ModuleDialogs* moduleDialogs = nullptr;

Module::Module(Station& station, Module* parent, ModuleType type)
    : type(type), displayBuffer{}, station(station), parent(parent) {
    if (type == STORAGE) {
        station.store.capacity += STORAGE_CAPACITY;
    }
}

Module::~Module() {
    if (type == STORAGE) {
        station.store.capacity -= STORAGE_CAPACITY;
    }
}

void Module::tick() {
    ResourceStore& store = station.store;
    switch (type) {
        case WASTE_RECYCLER:
            if (store.consume(RECYCLER_INPUT.resource, RECYCLER_INPUT.kgPerHour)) {
                produceAll(store, RECYCLER_OUTPUT);
            }
            return;
        case MINER: {
            const Flow& methane = MINER_INPUT[0];
            const Flow& oxygen = MINER_INPUT[1];
            if (store.hasAtLeast(methane.resource, methane.kgPerHour) &&
                store.hasAtLeast(oxygen.resource, oxygen.kgPerHour)) {
                store.consume(methane.resource, methane.kgPerHour);
                store.consume(oxygen.resource, oxygen.kgPerHour);
                produceAll(store, MINER_OUTPUT);
            }
            return;
        }
        case AIR_PROCESSOR:
            produceAll(store, AIR_PROCESSOR_OUTPUT);
            return;
        default:
            return;  // the other kinds do no hourly work
    }
}

const char* Module::displayName() { return MODULE_TYPES[type].name; }

int Module::openDialog() {
    return moduleDialogs ? moduleDialogs->details(*this) : DIALOG_NOT_SHOWN;
}

void Module::buildInSlot(int slot, ModuleType type) {
    if (slot < 0 || slot >= SLOT_COUNT || children[slot] || type < 0 || type >= MODULE_TYPE_COUNT) {
        return;
    }
    Module* built;
    if (type == HYDROPONIC_FARM) {
        built = new (std::nothrow) HydroponicFarm(station, this, type);
    } else if (type == CHEMICAL_PLANT) {
        built = new (std::nothrow) ChemicalPlant(station, this, type);
    } else {
        built = new (std::nothrow) Module(station, this, type);
    }
    children[slot].reset(built);  // null when no memory could be had: the slot stays empty
}
