#include "bench/base_growth.h"

#include <array>
#include <deque>
#include <iterator>

#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module_catalogue.h"
#include "modules/module_rates.h"
#include "modules/module_tree.h"
#include "modules/production_rule.h"
#include "modules/reactions.h"
#include "sim/station.h"
#include "sim/station_rates.h"

using namespace module_rates;

namespace {

struct MixEntry {
    ModuleType type;
    Reaction reaction;  // for chemical plants only
};

// One round of the mix; growth repeats it.
constexpr MixEntry MIX[] = {
    {HYDROPONIC_FARM, IDLE},
    {WASTE_RECYCLER, IDLE},
    {MINER, IDLE},
    {AIR_PROCESSOR, IDLE},
    {CHEMICAL_PLANT, SABATIER},
    {CHEMICAL_PLANT, H2O_ELECTROLYSIS},
    {CHEMICAL_PLANT, DIRECT_CO2_REDUCTION},
    {CHEMICAL_PLANT, REVERSE_WATER_GAS_SHIFT},
    {CHEMICAL_PLANT, CH4_PYROLYSIS},
    {CHEMICAL_PLANT, CO2_C_REDUCTION},
    {STORAGE, IDLE},
    {HABITAT, IDLE},
    {X_NODE, IDLE},
};
constexpr int MIX_SIZE = sizeof MIX / sizeof MIX[0];

// The spare share of stock above the exact demand.
constexpr double STOCK_MARGIN = 1.5;

using Demand = std::array<double, RESOURCE_COUNT>;  // kg per hour, by ResourceId

// A colonist eats and drinks, returning organic waste when fed; then breathes.
constexpr ProductionRule MEALS = {
    {},
    {{FOOD, station_rates::FOOD_PER_HOUR}, {WATER, station_rates::WATER_PER_HOUR}},
    {{ORGANIC_WASTE, station_rates::ORGANIC_WASTE_PER_HOUR}},
};
constexpr ProductionRule BREATH = {
    {},
    {{OXYGEN, station_rates::OXYGEN_PER_HOUR}},
    {{CARBON_DIOXIDE, station_rates::CARBON_DIOXIDE_PER_HOUR}},
};
constexpr StoreWork COLONIST_WORK[] = {&MEALS, &BREATH};

// A supplied farm takes its nutrients, then its carbon dioxide, and gives oxygen.
constexpr ProductionRule FARM_HOUR = {{}, {FARM_NUTRIENTS, FARM_CARBON_DIOXIDE}, {FARM_OXYGEN}};

// What `module` does to the store in an hour; null for the kinds that do no
// hourly work.
StoreWork moduleWork(const Module& module) {
    switch (module.type) {
        case HYDROPONIC_FARM:
            return &FARM_HOUR;
        case CHEMICAL_PLANT:
            return &REACTIONS[static_cast<const ChemicalPlant&>(module).reaction].rule;
        default:
            return MODULE_TYPES[module.type].rule;
    }
}

void addDemand(Demand& demand, const FlowList<ProductionRule::MAX_INPUTS>& flows) {
    for (const Flow& flow : flows) {
        demand[flow.resource] += flow.kgPerHour;
    }
}

// The most that `work` can take from the store in one hour: a rule that tests
// needs its tested amounts in stock, which may exceed what it takes.
void addWorkDemand(Demand& demand, const ProductionRule& work) {
    addDemand(demand, work.tested.count > 0 ? work.tested : work.consumed);
}

// Whether `work` calls the store at all (IDLE does not).
bool doesAnything(const ProductionRule& work) {
    return work.tested.count + work.consumed.count + work.products.count > 0;
}

}  // namespace

void growBase(Station& station, int moduleCount) {
    // Modules that may still have a free slot, oldest first.
    std::deque<Module*> open;
    // The initial layout, in walk order.
    std::deque<Module*> walk{station.rootModule.get()};
    int count = 0;
    while (!walk.empty()) {
        Module* module = walk.front();
        walk.pop_front();
        ++count;
        open.push_back(module);
        for (int slot = Module::SLOT_COUNT - 1; slot >= 0; --slot) {
            if (Module* child = module->child(slot)) {
                walk.push_front(child);
            }
        }
    }
    int built = 0;
    while (count < moduleCount) {
        Module* parent = open.front();
        int slot = 0;
        while (slot < Module::SLOT_COUNT && parent->child(slot) != nullptr) {
            ++slot;
        }
        if (slot == Module::SLOT_COUNT) {
            open.pop_front();
            continue;
        }
        const MixEntry& entry = MIX[built++ % MIX_SIZE];
        parent->buildInSlot(slot, entry.type);
        Module* child = parent->child(slot);
        if (child == nullptr) {
            return;  // out of memory: the caller finds the base short of its size
        }
        if (entry.type == CHEMICAL_PLANT) {
            static_cast<ChemicalPlant*>(child)->reaction = entry.reaction;
        }
        open.push_back(child);
        ++count;
    }
}

bool stockFor(Station& station, int hours) {
    Demand demand{};
    for (StoreWork work : storeWorkOf(station)) {
        addWorkDemand(demand, *work);
    }

    ResourceStore& store = station.store;
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const ResourceId resource = static_cast<ResourceId>(id);
        const double wanted = STOCK_MARGIN * hours * demand[id];
        if (store.amount(resource) < wanted) {
            store.produce(resource, wanted - store.amount(resource));
        }
        if (store.amount(resource) < wanted) {
            return false;
        }
    }
    // Start from a clean day: what the stocking offered is no flow of the base.
    store.rollDailyFlows();
    store.rollDailyFlows();
    return true;
}

std::vector<StoreWork> moduleStoreWorkOf(Module& root) {
    std::vector<StoreWork> work;
    forEachInRowOrder(root, 0, [&work](const Module& module, int) {
        const StoreWork own = moduleWork(module);
        if (own != nullptr && doesAnything(*own)) {
            work.push_back(own);
        }
    });
    return work;
}

std::vector<StoreWork> storeWorkOf(const Station& station) {
    std::vector<StoreWork> work;
    for (std::size_t i = 0; i < station.crew.size(); ++i) {
        work.insert(work.end(), std::begin(COLONIST_WORK), std::end(COLONIST_WORK));
    }
    const std::vector<StoreWork> modules = moduleStoreWorkOf(*station.rootModule);
    work.insert(work.end(), modules.begin(), modules.end());
    return work;
}

int runStoreWork(ResourceStore& store, const std::vector<StoreWork>& work) {
    int shortSteps = 0;
    for (StoreWork step : work) {
        if (!runRule(store, *step)) {
            ++shortSteps;
        }
    }
    return shortSteps;
}
