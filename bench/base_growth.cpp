#include "bench/base_growth.h"

#include <array>
#include <deque>

#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module_rates.h"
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

void addDemand(Demand& demand, const Flow& flow) { demand[flow.resource] += flow.kgPerHour; }

// The most that `module` can take from the store in one hour.
void addModuleDemand(Demand& demand, Module& module) {
    switch (module.type) {
        case HYDROPONIC_FARM:
            addDemand(demand, FARM_NUTRIENTS);
            addDemand(demand, FARM_CARBON_DIOXIDE);
            break;
        case WASTE_RECYCLER:
            addDemand(demand, RECYCLER_INPUT);
            break;
        case MINER:
            for (const Flow& input : MINER_INPUT) {
                addDemand(demand, input);
            }
            break;
        case CHEMICAL_PLANT: {
            const ReactionInfo& rates = REACTIONS[static_cast<ChemicalPlant&>(module).reaction];
            // A two-input reaction needs its tested amounts in stock, which may
            // exceed what it takes.
            for (int i = 0; i < rates.inputCount; ++i) {
                const Flow& tested = rates.inputCount == 2 ? rates.tested[i] : rates.consumed[i];
                addDemand(demand, tested);
            }
            break;
        }
        default:
            break;
    }
    for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
        if (Module* child = module.child(slot)) {
            addModuleDemand(demand, *child);
        }
    }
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
    const double crew = static_cast<double>(station.crew.size());
    demand[FOOD] += crew * station_rates::FOOD_PER_HOUR;
    demand[WATER] += crew * station_rates::WATER_PER_HOUR;
    demand[OXYGEN] += crew * station_rates::OXYGEN_PER_HOUR;
    addModuleDemand(demand, *station.rootModule);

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
