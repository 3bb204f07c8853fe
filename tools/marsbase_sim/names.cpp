/*
 * Holds the text keys of resources, module types and reactions, and finds a key's index by a
 * linear search that ignores the case of the input.
 */
#include "tools/marsbase_sim/names.h"

#include <cctype>

// An entry's position is its enumerator's value, so a new enumerator needs its key at the same
// place. A key left out at the end would be a null pointer, which findName cannot take.
const char* const resourceColumnNames[RESOURCE_COUNT] = {
    "aluminium",
    "argon",
    "carbon",
    "chlorine",
    "iron",
    "magnesium",
    "manganese",
    "nitrogen",
    "phosphorus",
    "potassium",
    "silicon",
    "sodium",
    "sulphur",
    "titanium",
    "uranium",
    "hydrogen",
    "oxygen",
    "methane",
    "water",
    "carbon_dioxide",
    "carbon_monoxide",
    "hydroponic_nutrients",
    "food",
    "organic_waste",
};

const char* const moduleTypeKeys[MODULE_TYPE_COUNT] = {
    "ops_center",    "solargen",        "fission_reactor", "fusion_reactor",
    "habitat",       "hydroponic_farm", "waste_recycler",  "laboratory",
    "fabricator",    "chemical_plant",  "refinery",        "miner",
    "air_processor", "storage",         "landing_pad",     "x_node",
};

const char* const reactionKeys[REACTION_COUNT] = {
    "idle",
    "sabatier",
    "h2o_electrolysis",
    "direct_co2_reduction",
    "reverse_water_gas_shift",
    "ch4_pyrolysis",
    "co2_c_reduction",
};

int findName(const char* const* table, int count, std::string_view name) {
    for (int i = 0; i < count; ++i) {
        std::string_view candidate = table[i];
        if (candidate.size() != name.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) {
            // Only the input is lowered, so table entries must be lower case. The cast keeps
            // tolower defined for negative chars.
            same = std::tolower(static_cast<unsigned char>(name[k])) == candidate[k];
        }
        if (same) {
            return i;
        }
    }
    return -1;
}
