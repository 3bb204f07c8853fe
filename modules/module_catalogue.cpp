/*
 * Holds the display names and dialog descriptions of the module kinds as two parallel tables. A
 * ModuleType value is the index into both, so position alone ties a text to its kind: entry 9 is
 * CHEMICAL_PLANT in each. The same wording stands in the rows of MODULE_TYPES, which
 * Module::displayName reads, so an edit to a text has to be made in both places to keep them
 * alike.
 */
#include "modules/module_catalogue.h"

// The fixed size rejects a seventeenth entry but not a missing one: without "habitat", index 4
// would give "hydroponic farm", each later name would move down by one and index 15 would be null.
// A forgotten comma has the same effect, since adjacent string literals join into one. The
// descriptions use that joining on purpose to spread a long text over several lines, so there only
// the comma marks where an entry ends.
const char* const moduleTypeNames[MODULE_TYPE_COUNT] = {
    "ops center",    "solargen(X)",     "fission reactor(X)", "fusion reactor(X)",
    "habitat",       "hydroponic farm", "waste recycler",     "laboratory(X)",
    "fabricator(X)", "chemical plant",  "refinery(X)",        "miner",
    "air processor", "storage",         "landing pad(X)",     "X-node",
};

// The texts are the game's own, spelling included.
const char* const moduleTypeDescriptions[MODULE_TYPE_COUNT] = {
    // OPS_CENTER
    "Central node of the base where base operations are directed.",
    // SOLARGEN
    "solargen (unimplemented)",
    // FISSION_REACTOR
    "fission (unimplemented)",
    // FUSION_REACTOR
    "fusion (unimplemented)",
    // HABITAT
    "Provides living quarters and life support for 10 colonists.\n(Not actually functional)",
    // HYDROPONIC_FARM
    "Provides a variety of fresh foodstuffs grown in a hydroponic solution. Each crop takes 7 "
    "days to grow before harvest. Because of rapid growth cycle the farm is very sensitive to "
    "disruptions in flow of nutrients. If the farm experiences malnutrition for over 12 hours, "
    "the crops may die. Output varies with the success of the growth, but single farm can feed "
    "approximately 10 colonists.",
    // WASTE_RECYCLER
    "Recycles orgranic waste into usable hydroponic nutrients and water.",
    // LABORATORY
    "lab (unimplemented)",
    // FABRICATOR
    "fab (unimplemented)",
    // CHEMICAL_PLANT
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
    "    CO2 + C = 2CO",
    // REFINERY
    "refinery (unimplemented)",
    // MINER
    "An automated mining robot which can extract numerous minerals from the Martian soil. The "
    "exact output depends on the richness of the veins at miner's location. The miner burns "
    "methane and oxygen to power itself.",
    // AIR_PROCESSOR
    "A huge plant to process and extract gasses from the Martian air. Single plant can process "
    "up to 1 000 000 cubic meters of air per day and extract one type of gas at a time.ne type "
    "of gas at a time.",
    // STORAGE
    "Simple storage module with storage facilities for gasses, liquids and solids. To minimize "
    "hydrogen boiloff, all hydrogen to be stored a long time is stored suspended in methane "
    "gel[1]. Provides space for 10 000 kg of material. If you dismantle storage facilities so "
    "that you have excess amount of resources left, the resources remain, but you can't collect "
    "any new ones until you have built more storage modules.\n"
    "\n"
    "[1]see readme.txt for references",
    // LANDING_PAD
    "lpad (unimplemented)",
    // X_NODE
    "Simple node module which provides additional connectivity for building additional base "
    "facilities.",
};
