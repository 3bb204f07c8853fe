#ifndef MARSBASE_MARSBASE_SIM_CHARTS_LEDGER_CHART_H
#define MARSBASE_MARSBASE_SIM_CHARTS_LEDGER_CHART_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "marsbase_sim/ledger/ledger_table.h"
#include "marsbase_sim/run/run_hours.h"
#include "modules/ledger_source.h"
#include "sim/ledger.h"
#include "sim/station.h"
#include "sim/station_rates.h"

// The ledger chart of one resource: each day's production stacked upwards and
// its consumption stacked downwards, by source, with the refused kg on top of
// the production. Long runs are drawn in bars of several days each (their
// mean per day), so that memory and drawing stay bounded; the room for them is
// reserved at the start. In a run it watches beside the ledger's LedgerRun,
// which keeps the ledger each day is recorded from.
class LedgerChart : public RunObserver {
  public:
    static constexpr int WIDTH = 1280;  // pixels of the PNG
    static constexpr int HEIGHT = 800;
    static constexpr int MAX_BARS = 1500;
    // The plot box, as fractions of the page; the legend sits right of it, with
    // room for the longest source, "chemical_plant.direct_co2_reduction".
    static constexpr double BOX_LEFT = 0.07, BOX_RIGHT = 0.66, BOX_BOTTOM = 0.09, BOX_TOP = 0.92;
    static const unsigned char refusedColour[3];  // red/green/blue; sources take the
                                                  // stock chart's line colours in name order

    LedgerChart(ResourceId resource, int hours, const LedgerSources& sources);

    // After each day, full or the run's last partial one, with its ledger.
    void recordDay(int day, const Ledger& ledger);

    // In a run: each full day as it closes; after the run's last hour, its
    // partial day (endRun, with the ledger that still holds it).
    bool endTick(Station& /*station*/, int hour, std::size_t /*died*/,
                 double /*refused*/) override {
        lastHour = hour;
        dayOpen = true;
        return true;
    }
    void endDay(int day, const Ledger& ledger) override {
        recordDay(day, ledger);
        dayOpen = false;
    }
    void endRun(const Ledger& ledger) {
        if (dayOpen) recordDay(lastHour / station_rates::HOURS_PER_DAY, ledger);
        dayOpen = false;
    }

    // Draws the chart into `file` (not owned), titled with the station's name.
    // On failure returns false with a reason.
    bool write(std::FILE* file, const char* stationName, unsigned seed, std::string& error) const;

  private:
    struct Bar {
        double produced[LEDGER_SOURCE_COUNT];
        double consumed[LEDGER_SOURCE_COUNT];
        double refused;
        int days;  // days added into the bar
    };

    ResourceId resource;
    int daysPerBar;
    const LedgerSources& sources;
    std::vector<Bar> bars;
    int lastHour = 0;      // the last hour ticked
    bool dayOpen = false;  // some hours of the current day have been ticked
};

#endif
