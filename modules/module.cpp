#include "modules/module.h"

#include <new>

#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module_rates.h"
#include "modules/module_tree.h"
#include "modules/production_rule.h"
#include "sim/station.h"

using namespace module_rates;

const ModuleDialogs* moduleDialogs = nullptr;

Module::Module(Station& station, Module* parent, ModuleType type)
    : type(type), displayBuffer{}, station(station), parent(parent) {
    if (type == STORAGE) {
        station.store.capacity += STORAGE_CAPACITY;
    }
}

Module::~Module() {
    // The subtree goes leaf by leaf, from the deepest up, so that no destructor
    // recurses as deep as the tree: each module destroyed here holds nothing.
    Module* node = this;
    while (true) {
        Module* child = nullptr;
        for (int slot = 0; slot < SLOT_COUNT && child == nullptr; ++slot) {
            child = node->children[slot].get();
        }
        if (child != nullptr) {
            node = child;
            continue;
        }
        if (node == this) {
            break;
        }
        Module* parent = node->parent;
        const int slot = slotOf(*node);
        if (slot < SLOT_COUNT) {
            parent->children[slot].reset();
        }
        node = parent;
    }
    if (type == STORAGE) {
        station.store.capacity -= STORAGE_CAPACITY;
    }
}

void Module::tick() {
    // The kinds without a rule do no hourly work.
    if (const ProductionRule* rule = MODULE_TYPES[type].rule) {
        runRule(station.store, *rule);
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
