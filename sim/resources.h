#ifndef MARSBASE_SIM_RESOURCES_H
#define MARSBASE_SIM_RESOURCES_H

#include <cstdint>
#include <iterator>

// The 24 resources of the base; the numbering is fixed.
enum ResourceId : std::int32_t {
    ALUMINIUM,
    ARGON,
    CARBON,
    CHLORINE,
    IRON,
    MAGNESIUM,
    MANGANESE,
    NITROGEN,
    PHOSPHORUS,
    POTASSIUM,
    SILICON,
    SODIUM,
    SULPHUR,
    TITANIUM,
    URANIUM,
    HYDROGEN,
    OXYGEN,
    METHANE,
    WATER,
    CARBON_DIOXIDE,
    CARBON_MONOXIDE,
    HYDROPONIC_NUTRIENTS,
    FOOD,
    ORGANIC_WASTE,
};

constexpr int RESOURCE_COUNT = 24;

// What the game knows of a resource besides its stock.
struct ResourceInfo {
    const char* displayName;  // as the main screen shows it, lower case included
    const char* csvKey;       // the simulator's name: its CSV columns, options and ledger
};

// One row per resource, in ResourceId order.
inline constexpr ResourceInfo RESOURCES[] = {
    {"aluminium", "aluminium"},
    {"argon", "argon"},
    {"carbon", "carbon"},
    {"chlorine", "chlorine"},
    {"iron", "iron"},
    {"magnesium", "magnesium"},
    {"manganese", "manganese"},
    {"nitrogen", "nitrogen"},
    {"phosphorus", "phosphorus"},
    {"potassium", "potassium"},
    {"silicon", "silicon"},
    {"sodium", "sodium"},
    {"sulphur", "sulphur"},
    {"titanium", "titanium"},
    {"uranium", "uranium"},
    {"hydrogen (H2)", "hydrogen"},
    {"oxygen (O2)", "oxygen"},
    {"methane (CH4)", "methane"},
    {"water (H2O)", "water"},
    {"carbon dioxide (CO2)", "carbon_dioxide"},
    {"carbon monoxide (CO)", "carbon_monoxide"},
    {"hydroponic nutrients", "hydroponic_nutrients"},
    {"food", "food"},
    {"organic waste", "organic_waste"},
};
static_assert(std::size(RESOURCES) == RESOURCE_COUNT, "one row per resource");

#endif
