#ifndef MARSBASE_SIM_RESOURCE_STORE_H
#define MARSBASE_SIM_RESOURCE_STORE_H

#include <cstdint>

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

// Display names, indexed by ResourceId, exactly as the main screen shows them.
extern const char* const resourceNames[RESOURCE_COUNT];

// The station's one stock of materials, in kilograms. A shortage is a false
// result; what does not fit into storage is returned and never kept.
class ResourceStore {
  public:
    static constexpr double INITIAL_AMOUNT = 100.0;  // kg of every resource in a new store

    ResourceStore();

    // Takes all of x or nothing; the day's flow records the request either way.
    bool consume(ResourceId id, double x);
    // Stores what fits into the free space and returns the rest; the day's flow
    // records the whole amount offered.
    double produce(ResourceId id, double x);
    bool hasAtLeast(ResourceId id, double x) const;
    double amount(ResourceId id) const { return amounts[id]; }
    double lastDayFlow(ResourceId id) const { return lastDayFlows[id]; }
    // Ends the day's flow record: today's flows become the last day's.
    void rollDailyFlows();

  private:
    double amounts[RESOURCE_COUNT];  // kg of each resource, never below zero

  public:
    double total;     // kg held; changed step by step with the amounts, never recomputed
    double capacity;  // kg of storage space; each storage module adds its share while it exists

  private:
    double flows[RESOURCE_COUNT];         // net kg of the current day: offered minus asked
    double lastDayFlows[RESOURCE_COUNT];  // net kg of the previous day
};

#endif
