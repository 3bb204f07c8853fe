#ifndef MARSBASE_MARSBASE_SIM_LEDGER_RUN_H
#define MARSBASE_MARSBASE_SIM_LEDGER_RUN_H

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "marsbase_sim/ledger_chart.h"
#include "marsbase_sim/ledger_forecast.h"
#include "marsbase_sim/ledger_table.h"
#include "marsbase_sim/run_hours.h"
#include "marsbase_sim/sim_options.h"
#include "sim/ledger.h"
#include "sim/station.h"
#include "sim/station_rates.h"

// The ledger of one simulator run (--ledger, --plot-ledger): attached to the
// station's store while it lives, it closes each day after the day's 24th
// hour, writes the day's rows and keeps what the forecast and the chart need.
class LedgerRun : public RunObserver {
  public:
    // Writes the table into `tableFile` and the chart into `chartFile`, each
    // when not null; neither is owned.
    LedgerRun(const SimOptions& options, Station& station, std::FILE* tableFile,
              std::FILE* chartFile);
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
    // After the run's last hour: writes its partial day and flushes the table.
    // On failure returns false with "--ledger 'FILE': cannot write: why".
    bool finish(std::string& error);

    std::vector<std::string> forecastLines() const { return forecast.lines(station.store); }
    // Draws the chart, when asked for. On failure returns false with a reason.
    bool writeChart(unsigned seed, std::string& error);

  private:
    static constexpr int DAY_HOURS = station_rates::HOURS_PER_DAY;

    void writeDay(int day);

    const SimOptions& options;
    Station& station;
    Ledger ledger;
    LedgerSources sources;
    std::FILE* tableFile;  // not owned; null without --ledger
    std::optional<LedgerTable> table;
    std::FILE* chartFile;  // not owned; null without --plot-ledger
    std::optional<LedgerChart> chart;
    LedgerForecast forecast;
    int lastHour = 0;      // the last hour ticked
    bool dayOpen = false;  // some hours of the current day have been ticked
};

#endif
