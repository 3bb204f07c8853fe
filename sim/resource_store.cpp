#include "sim/resource_store.h"

#include "sim/ledger.h"

namespace {

// Whether a ledger listens: never in the game, so the branch is laid out for none.
inline bool listening(const Ledger* ledger) { return __builtin_expect(ledger != nullptr, 0); }

}  // namespace

ResourceStore::ResourceStore()
    : amounts{}, total(INITIAL_AMOUNT * RESOURCE_COUNT), capacity(0.0), flows{}, lastDayFlows{} {
    for (double& stock : amounts) {
        stock = INITIAL_AMOUNT;
    }
}

bool ResourceStore::consume(ResourceId id, double x) {
    flows[id] -= x;  // the day's demand counts whether it is met or not
    if (!(x <= amounts[id])) {
        if (listening(ledger)) ledger->recordShortfall(id, x);
        return false;  // all or nothing: a short stock stays as it is
    }
    amounts[id] -= x;
    total -= x;
    if (listening(ledger)) ledger->recordConsume(id, x);
    return true;
}

double ResourceStore::produce(ResourceId id, double x) {
    double free = capacity - total;
    if (free < 0.0) {
        free = 0.0;
    }
    flows[id] += x;
    if (free > x) {
        amounts[id] += x;
        total += x;
        if (listening(ledger)) ledger->recordProduce(id, x, 0.0);
        return 0.0;
    }
    amounts[id] += free;
    total += free;
    turnedAway += x - free;
    if (listening(ledger)) ledger->recordProduce(id, free, x - free);
    return x - free;
}

bool ResourceStore::hasAtLeast(ResourceId id, double x) const { return amounts[id] >= x; }

void ResourceStore::rollDailyFlows() {
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        lastDayFlows[id] = flows[id];
        flows[id] = 0.0;
    }
}
