/*
 * Keeps a run's ledger attached to the store and passes its days to the table and the chart, and
 * the full ones to the forecast. Ticks open a day and endDay closes it. finish must come after the
 * last tick and before writeChart, or the chart lacks the partial day. The options and the station
 * must outlive the object.
 */
#include "marsbase_sim/ledger_run.h"

#include <cerrno>
#include <cstring>

#include "marsbase_sim/quote.h"
#include "sim/station_rates.h"

LedgerRun::LedgerRun(const SimOptions& options, Station& station, std::FILE* tableFile,
                     std::FILE* chartFile)
    : options(options), station(station), tableFile(tableFile), chartFile(chartFile) {
    station.store.attachLedger(&ledger);
    if (tableFile != nullptr) {
        table.emplace(tableFile, sources);
        table->writeHeader();
    }
    if (chartFile != nullptr) {
        chart.emplace(options.plotLedgerResource, options.hours, sources);
    }
}

LedgerRun::~LedgerRun() { station.store.attachLedger(nullptr); }

void LedgerRun::writeDay(int day) {
    if (table) {
        table->writeDay(day, ledger);
    }
    if (chart) {
        chart->recordDay(day, ledger);
    }
    dayOpen = false;
}

void LedgerRun::endDay(int day, const Ledger& dayLedger) {
    writeDay(day);
    forecast.endFullDay(day, dayLedger);
}

bool LedgerRun::finish(std::string& error) {
    if (dayOpen) {
        writeDay(lastHour / DAY_HOURS);
    }
    if (tableFile == nullptr) {
        return true;
    }
    // An earlier write's failure may show only in ferror, with errno still 0 after the flush; EIO
    // is reported then.
    errno = 0;
    if (std::fflush(tableFile) != 0 || std::ferror(tableFile)) {
        error = "--ledger " + quote(options.ledgerPath) +
                ": cannot write: " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool LedgerRun::writeChart(unsigned seed, std::string& error) {
    if (!chart) {
        return true;
    }
    if (!chart->write(chartFile, station.name, seed, error)) {
        // The chart's own reason is kept, behind the option and the file name.
        error = "--plot-ledger " + quote(options.plotLedgerPath) + ": " + error;
        return false;
    }
    return true;
}
