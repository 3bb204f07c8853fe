#ifndef MARSBASE_SIM_RESOURCE_STORE_H
#define MARSBASE_SIM_RESOURCE_STORE_H

#include "sim/resources.h"

class Ledger;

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

    // The ledger told of every consume and produce from now on; null for none,
    // as in the game. Not owned.
    void attachLedger(Ledger* attached) { ledger = attached; }
    Ledger* attachedLedger() const { return ledger; }

  private:
    double amounts[RESOURCE_COUNT];  // kg of each resource, never below zero

  public:
    double total;     // kg held; changed step by step with the amounts, never recomputed
    double capacity;  // kg of storage space; each storage module adds its share while it exists
    // kg offered that found no room, since the store was made: a store that
    // turns something away is full (the planner watches it, ledger or none).
    double turnedAway = 0.0;

  private:
    double flows[RESOURCE_COUNT];         // net kg of the current day: offered minus asked
    double lastDayFlows[RESOURCE_COUNT];  // net kg of the previous day
    Ledger* ledger = nullptr;
};

#endif
