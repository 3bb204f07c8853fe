#ifndef MARSBASE_MODULES_MODULE_RATES_H
#define MARSBASE_MODULES_MODULE_RATES_H

#include "modules/production_rule.h"

// What the modules do each hour. Masses in kg; an hourly rate is the daily
// amount / 24, computed in double (41.0 / 24, never a rounded literal).
namespace module_rates {

constexpr double STORAGE_CAPACITY = 10000.0;  // kg of space per storage module

// The rules of the plain kinds that work, each named by its kind's row of
// MODULE_TYPES (modules/module_catalogue.h).
// clang-format off
// Waste recycler: 41 kg of organic waste a day into 25 kg of water and 10 kg of nutrients.
inline constexpr ProductionRule RECYCLER_RULE = {
    /* tested */   {},
    /* consumed */ {{ORGANIC_WASTE, 41.0 / 24}},
    /* products */ {{WATER, 25.0 / 24}, {HYDROPONIC_NUTRIENTS, 10.0 / 24}},
};
// Miner: 40 kg of methane and 50 kg of oxygen a day into 131 kg of minerals,
// stored in this order (earlier ones take the space first when it is short).
inline constexpr ProductionRule MINER_RULE = {
    /* tested */   {{METHANE, 40.0 / 24}, {OXYGEN, 50.0 / 24}},
    /* consumed */ {{METHANE, 40.0 / 24}, {OXYGEN, 50.0 / 24}},
    /* products */ {{ALUMINIUM, 20.0 / 24}, {IRON, 40.0 / 24},     {SODIUM, 13.0 / 24},
                    {PHOSPHORUS, 14.0 / 24}, {SILICON, 28.0 / 24},  {TITANIUM, 7.0 / 24},
                    {POTASSIUM, 5.0 / 24},   {MANGANESE, 4.0 / 24}},
};
// Air processor: 10 kg of water and 50 kg of oxygen a day, from the air alone.
inline constexpr ProductionRule AIR_PROCESSOR_RULE = {
    /* tested */   {},
    /* consumed */ {},
    /* products */ {{WATER, 10.0 / 24}, {OXYGEN, 50.0 / 24}},
};
// clang-format on
static_assert(takesWhatItTested(MINER_RULE), "the miner takes what it tested");

// Hydroponic farm: a crop grows for 168 well-supplied hours, then is harvested.
constexpr int FARM_GROWTH_CYCLE_HOURS = 168;
constexpr int FARM_SAFE_MALNUTRITION_HOURS = 12;  // death is possible from the 13th hour on
constexpr int FARM_CROP_DEATH_CHANCE = 150;       // in FARM_CROP_DEATH_DRAWS, each such hour
constexpr int FARM_CROP_DEATH_DRAWS = 1000;
constexpr Flow FARM_NUTRIENTS = {HYDROPONIC_NUTRIENTS, 8.0 / 24};
constexpr Flow FARM_CARBON_DIOXIDE = {CARBON_DIOXIDE, 2.0 / 24};
constexpr Flow FARM_OXYGEN = {OXYGEN, 1.0 / 24};
// Harvest factor (r mod 800) * 0.00125 + 0.4, from 0.4 to 1.39875, times these kg.
constexpr int FARM_HARVEST_STEPS = 800;
constexpr double FARM_HARVEST_STEP = 0.00125;
constexpr double FARM_HARVEST_BASE = 0.4;
constexpr double FARM_HARVEST_FOOD = 49.0;          // kg of food at factor 1
constexpr double FARM_HARVEST_ORGANIC_WASTE = 7.0;  // kg of organic waste at factor 1

// The chemical plant's reactions are rows of one table with their names and
// their rules: modules/reactions.h.

}  // namespace module_rates

#endif
