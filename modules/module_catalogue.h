#ifndef MARSBASE_MODULES_MODULE_CATALOGUE_H
#define MARSBASE_MODULES_MODULE_CATALOGUE_H

#include <cstdint>
#include <iterator>

#include "modules/module_rates.h"

// The 16 kinds of module; the numbering is fixed.
enum ModuleType : std::int32_t {
    OPS_CENTER,
    SOLARGEN,
    FISSION_REACTOR,
    FUSION_REACTOR,
    HABITAT,
    HYDROPONIC_FARM,
    WASTE_RECYCLER,
    LABORATORY,
    FABRICATOR,
    CHEMICAL_PLANT,
    REFINERY,
    MINER,
    AIR_PROCESSOR,
    STORAGE,
    LANDING_PAD,
    X_NODE,
};

constexpr int MODULE_TYPE_COUNT = 16;

// What the game knows of a kind of module.
struct ModuleTypeInfo {
    const char* name;         // as the panel and the dialogs show it
    const char* csvKey;       // the simulator's name: action files and ledger sources
    const char* description;  // the text of the module's dialog
    // A plain module's hourly work; null for the kinds that do none and for the
    // farm and the chemical plant, whose classes do their own.
    const ProductionRule* rule = nullptr;
};

// One row per kind, in ModuleType order. The texts are the game's own, spelling included.
inline constexpr ModuleTypeInfo MODULE_TYPES[] = {
    {"ops center", "ops_center", "Central node of the base where base operations are directed."},
    {"solargen(X)", "solargen", "solargen (unimplemented)"},
    {"fission reactor(X)", "fission_reactor", "fission (unimplemented)"},
    {"fusion reactor(X)", "fusion_reactor", "fusion (unimplemented)"},
    {"habitat", "habitat",
     "Provides living quarters and life support for 10 colonists.\n(Not actually functional)"},
    {"hydroponic farm", "hydroponic_farm",
     "Provides a variety of fresh foodstuffs grown in a hydroponic solution. Each crop takes 7 "
     "days to grow before harvest. Because of rapid growth cycle the farm is very sensitive to "
     "disruptions in flow of nutrients. If the farm experiences malnutrition for over 12 hours, "
     "the crops may die. Output varies with the success of the growth, but single farm can feed "
     "approximately 10 colonists."},
    {"waste recycler", "waste_recycler",
     "Recycles orgranic waste into usable hydroponic nutrients and water.",
     &module_rates::RECYCLER_RULE},
    {"laboratory(X)", "laboratory", "lab (unimplemented)"},
    {"fabricator(X)", "fabricator", "fab (unimplemented)"},
    {"chemical plant", "chemical_plant",
     "Versatile chemical plant which can be rigged to perform various reactions. The plant can "
     "perform only single reaction type at a time. Available reactions:\n"
     "\n"
     "  Sabatier reaction\n"
     "    CO2 + 4H2 = CH4 + 2H2O\n"
     "\n"
     "  H2O electrolysis\n"
     "    H2O = 2H2 + O2\n"
     "\n"
     "  Direct CO2 reduction\n"
     "    2CO2 = 2CO + O2\n"
     "\n"
     "  Reverse water-gas shift\n"
     "    CO2 + H2 = CO + H2O\n"
     "\n"
     "  CH4 pyrolysis\n"
     "    CH4 = C + 2H2\n"
     "\n"
     "  CO2+C reduction\n"
     "    CO2 + C = 2CO"},
    {"refinery(X)", "refinery", "refinery (unimplemented)"},
    {"miner", "miner",
     "An automated mining robot which can extract numerous minerals from the Martian soil. The "
     "exact output depends on the richness of the veins at miner's location. The miner burns "
     "methane and oxygen to power itself.",
     &module_rates::MINER_RULE},
    {"air processor", "air_processor",
     "A huge plant to process and extract gasses from the Martian air. Single plant can process "
     "up to 1 000 000 cubic meters of air per day and extract one type of gas at a time.ne type "
     "of gas at a time.",
     &module_rates::AIR_PROCESSOR_RULE},
    {"storage", "storage",
     "Simple storage module with storage facilities for gasses, liquids and solids. To minimize "
     "hydrogen boiloff, all hydrogen to be stored a long time is stored suspended in methane "
     "gel[1]. Provides space for 10 000 kg of material. If you dismantle storage facilities so "
     "that you have excess amount of resources left, the resources remain, but you can't collect "
     "any new ones until you have built more storage modules.\n"
     "\n"
     "[1]see readme.txt for references"},
    {"landing pad(X)", "landing_pad", "lpad (unimplemented)"},
    {"X-node", "x_node",
     "Simple node module which provides additional connectivity for building additional base "
     "facilities."},
};
static_assert(std::size(MODULE_TYPES) == MODULE_TYPE_COUNT, "one row per kind of module");

#endif
