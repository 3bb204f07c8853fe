/*
 * Grows one crop at a time from the station's store, with two counters as its whole state. A
 * supplied hour advances growthHours and clears malnutritionHours; a failed hour only pauses
 * growth, until a random draw kills the crop. The display name is worked out from the same two
 * counters.
 */
#include "modules/hydroponic_farm.h"

#include <cstdio>

#include "modules/module_rates.h"
#include "sim/station.h"

using namespace module_rates;

HydroponicFarm::HydroponicFarm(Station& station, Module* parent, ModuleType type)
    : Module(station, parent, type), growthHours(0), malnutritionHours(0) {}

void HydroponicFarm::tick() {
    ResourceStore& store = station.store;
    // The nutrients stay taken when the carbon dioxide then fails.
    const bool supplied =
        store.consume(FARM_NUTRIENTS.resource, FARM_NUTRIENTS.kgPerHour) &&
        store.consume(FARM_CARBON_DIOXIDE.resource, FARM_CARBON_DIOXIDE.kgPerHour);
    if (supplied) {
        malnutritionHours = 0;
        ++growthHours;  // a dead crop at -1 starts again at 0
        store.produce(FARM_OXYGEN.resource, FARM_OXYGEN.kgPerHour);
    } else {
        ++malnutritionHours;
        bool died = false;
        // Drawn in every such hour, even for a crop that is dead already.
        if (malnutritionHours > FARM_SAFE_MALNUTRITION_HOURS &&
            station.random.draw() % FARM_CROP_DEATH_DRAWS < FARM_CROP_DEATH_CHANCE &&
            growthHours >= 0) {
            // From -1 the next supplied hour only reaches 0, so the crop after a death needs 169
            // supplied hours, not 168.
            growthHours = -1;
            died = true;
        }
        // Neither message ends its line: successive ones run on.
        station.console.write(died ? "Hydroponic crops died from lack of nutrients!"
                                   : "Not enough nutrients to sustain crop growth!");
    }
    // Equality is enough: growthHours rises by one at a time and is reset in the tick that reaches
    // 168.
    if (growthHours == FARM_GROWTH_CYCLE_HOURS) {
        growthHours = 0;
        // A draw of 1000 gives 1000 % 800 = 200, a factor of 200 * 0.00125 + 0.4 = 0.65, and so
        // 31.85 kg of food.
        const double factor =
            (station.random.draw() % FARM_HARVEST_STEPS) * FARM_HARVEST_STEP + FARM_HARVEST_BASE;
        store.produce(FOOD, factor * FARM_HARVEST_FOOD);
        store.produce(ORGANIC_WASTE, factor * FARM_HARVEST_ORGANIC_WASTE);
    }
}

const char* HydroponicFarm::displayName() {
    const char* name = MODULE_TYPES[type].name;
    // Tested first because a dead crop has malnutritionHours above 0 as well.
    if (growthHours < 0) {
        std::snprintf(displayBuffer, sizeof displayBuffer, "%s (Crop death!)", name);
    } else if (malnutritionHours > 0) {
        std::snprintf(displayBuffer, sizeof displayBuffer, "%s (Malnutrition!)", name);
    } else {
        // Integer division rounds down: 84 hours show 50%, 167 show 99%.
        std::snprintf(displayBuffer, sizeof displayBuffer, "%s (%i%% grown)", name,
                      growthHours * 100 / FARM_GROWTH_CYCLE_HOURS);
    }
    return displayBuffer;
}

int HydroponicFarm::openDialog() {
    return moduleDialogs ? moduleDialogs->farm(*this) : DIALOG_NOT_SHOWN;
}
