#ifndef MARSBASE_MARSBASE_SIM_LEDGER_LEDGER_RUN_H
#define MARSBASE_MARSBASE_SIM_LEDGER_LEDGER_RUN_H

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "marsbase_sim/ledger/ledger_forecast.h"
#include "marsbase_sim/ledger/ledger_table.h"
#include "marsbase_sim/run/run_hours.h"
#include "sim/ledger.h"
#include "sim/station.h"
#include "sim/station_rates.h"

// The ledger of one simulator run (--ledger, --plot-ledger): attached to the
// station's store while it lives, it closes each day after the day's 24th
// hour, writes the day's rows and keeps what the forecast needs. The ledger
// chart, when drawn, watches the run beside it.
class LedgerRun : public RunObserver {
  public:
    // Writes the table into `tableFile` when not null (not owned).
    LedgerRun(Station& station, std::FILE* tableFile);
    // Detaches from the store.
    ~LedgerRun() override;
    LedgerRun(const LedgerRun&) = delete;
    LedgerRun& operator=(const LedgerRun&) = delete;

    // Each hour's refusals and each day's rows, as the run goes.
    bool endTick(Station& /*station*/, int hour, std::size_t /*died*/, double refused) override {
        lastHour = hour;
        dayOpen = true;
        forecast.endHour(hour, refused);
        return true;
    }
    void endDay(int day, const Ledger& dayLedger) override;
    // The ledger it keeps on the store, for runHours to close at each day's end.
    Ledger* dayLedger() { return &ledger; }
    // The sources' names, for the table and the chart.
    const LedgerSources& sourceNames() const { return sources; }
    // After the run's last hour: writes its partial day and flushes the table.
    // On failure returns false with "cannot write: why".
    bool finish(std::string& error);

    std::vector<std::string> forecastLines() const { return forecast.lines(station.store); }

  private:
    static constexpr int DAY_HOURS = station_rates::HOURS_PER_DAY;

    void writeDay(int day);

    Station& station;
    Ledger ledger;
    LedgerSources sources;
    std::FILE* tableFile;  // not owned; null without --ledger
    std::optional<LedgerTable> table;
    LedgerForecast forecast;
    int lastHour = 0;      // the last hour ticked
    bool dayOpen = false;  // some hours of the current day have been ticked
};

#endif
