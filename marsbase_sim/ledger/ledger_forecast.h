#ifndef MARSBASE_MARSBASE_SIM_LEDGER_LEDGER_FORECAST_H
#define MARSBASE_MARSBASE_SIM_LEDGER_LEDGER_FORECAST_H

#include <string>
#include <vector>

#include "sim/ledger.h"
#include "sim/resource_store.h"

// What the ledger tells of the time ahead: which stocks fall and when they
// run out, and when the store fills (or since when it has refused production).
class LedgerForecast {
  public:
    // After every hour, with the kg refused in that hour: a store that
    // refuses in every hour is full.
    void endHour(int hour, double refused) {
        if (refused > 0.0) {
            if (fullSince == 0) {
                fullSince = hour;
            }
            refusedSinceFull += refused;
        } else {
            fullSince = 0;
            refusedSinceFull = 0.0;
        }
    }
    // After every full day (24 ticks), with that day's ledger.
    void endFullDay(int day, const Ledger& ledger);

    // The forecast lines, from the last full day and the stocks now in `store`.
    std::vector<std::string> lines(const ResourceStore& store) const;

  private:
    int lastFullDay = -1;                // -1: no full day yet
    double dayNet[RESOURCE_COUNT] = {};  // Σ produced − Σ consumed of the last full day
    int fullSince = 0;                   // first hour of the run of hours that refused; 0: none
    double refusedSinceFull = 0.0;
};

#endif
