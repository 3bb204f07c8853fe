#ifndef MARSBASE_SIM_LEDGER_H
#define MARSBASE_SIM_LEDGER_H

#include <cstdint>

#include "sim/resources.h"

// Who calls the store, one number per source: the crew is 0; the modules'
// numbers follow it (modules/ledger_source.h).
constexpr int LEDGER_COLONISTS = 0;
constexpr int LEDGER_MAX_SOURCES = 32;  // a resource's sources are a 32-bit set

// The kilograms that one source moved of one resource, each summed in call order.
struct LedgerFigures {
    double produced = 0.0;   // accepted by the store
    double consumed = 0.0;   // taken
    double refused = 0.0;    // offered but lost for want of space
    double shortfall = 0.0;  // asked for by a consume that failed, counted whole

    bool any() const {
        return produced != 0.0 || consumed != 0.0 || refused != 0.0 || shortfall != 0.0;
    }
};

// Where every kilogram of the store goes, by resource and source, since the
// last clear. The store reports each of its calls to the ledger attached to it
// (none in the game); the station names the source before each colonist and
// module acts. Fixed size: recording allocates nothing.
class Ledger {
  public:
    // The source of the calls that follow, 0 .. LEDGER_MAX_SOURCES - 1.
    void setSource(int source) { current = source; }

    // What the store did, as the store computed it.
    void recordProduce(ResourceId id, double stored, double lost) {
        LedgerFigures& f = figures[current][id];
        f.produced += stored;
        f.refused += lost;
        touched[id] |= std::uint32_t{1} << current;
        refusedInHour += lost;
    }
    void recordConsume(ResourceId id, double taken) {
        figures[current][id].consumed += taken;
        touched[id] |= std::uint32_t{1} << current;
    }
    void recordShortfall(ResourceId id, double asked) {
        figures[current][id].shortfall += asked;
        touched[id] |= std::uint32_t{1} << current;
    }

    const LedgerFigures& at(ResourceId id, int source) const { return figures[source][id]; }
    // The sources that called the store for `id` since the last clear, bit
    // `source` for each: only their figures can be other than zero.
    std::uint32_t sourcesOf(ResourceId id) const { return touched[id]; }
    // Σ produced − Σ consumed of `id` over every source, in source order.
    double net(ResourceId id) const;
    // Zeroes every figure (the start of a new day).
    void clear();
    // The kg refused since the last call (or since the ledger was made).
    double takeRefused() {
        const double refused = refusedInHour;
        refusedInHour = 0.0;
        return refused;
    }

  private:
    int current = LEDGER_COLONISTS;  // the source of the calls
    double refusedInHour = 0.0;
    LedgerFigures figures[LEDGER_MAX_SOURCES][RESOURCE_COUNT];
    std::uint32_t touched[RESOURCE_COUNT] = {};
};

#endif
