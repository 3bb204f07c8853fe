#include "marsbase_sim/ledger_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "sim/station_rates.h"

namespace {

constexpr std::size_t TABLE_BUFFER = 1 << 16;  // bytes

}  // namespace

bool LedgerRun::wanted(const SimOptions& options) {
    return !options.ledgerPath.empty() || !options.plotLedgerPath.empty();
}

LedgerRun::LedgerRun(const SimOptions& options, Station& station)
    : options(options), station(station) {
    station.store.attachLedger(&ledger);
}

LedgerRun::~LedgerRun() {
    station.store.attachLedger(nullptr);
    if (tableFile != nullptr) {
        std::fclose(tableFile);
    }
    if (chartFile != nullptr) {
        std::fclose(chartFile);
        // A chart never drawn leaves no empty file behind; but only a file this
        // run made goes: never a device such as /dev/null, nor a file of the user's.
        if (chartCreated) {
            std::remove(options.plotLedgerPath.c_str());
        }
    }
}

bool LedgerRun::open(std::string& error) {
    if (!options.ledgerPath.empty()) {
        tableFile = std::fopen(options.ledgerPath.c_str(), "w");
        if (tableFile == nullptr) {
            error = options.ledgerPath + ": cannot write: " + std::strerror(errno);
            return false;
        }
        std::setvbuf(tableFile, nullptr, _IOFBF, TABLE_BUFFER);
        table.emplace(tableFile, sources);
        table->writeHeader();
    }
    if (!options.plotLedgerPath.empty()) {
        struct stat before {};
        chartCreated = stat(options.plotLedgerPath.c_str(), &before) != 0 && errno == ENOENT;
        chartFile = std::fopen(options.plotLedgerPath.c_str(), "wb");
        if (chartFile == nullptr) {
            error = options.plotLedgerPath + ": cannot write: " + std::strerror(errno);
            return false;
        }
        chart.emplace(options.plotLedgerResource, options.hours, sources);
    }
    return true;
}

void LedgerRun::endDay(int day, bool full) {
    if (table) {
        table->writeDay(day, ledger);
    }
    if (chart) {
        chart->recordDay(day, ledger);
    }
    if (full) {
        forecast.endFullDay(day, ledger);
    }
    ledger.clear();
    dayOpen = false;
}

bool LedgerRun::finish(std::string& error) {
    if (dayOpen) {
        endDay(lastHour / DAY_HOURS, false);
    }
    if (tableFile == nullptr) {
        return true;
    }
    const bool failed = std::fflush(tableFile) != 0 || std::ferror(tableFile);
    const int why = errno;
    const bool closeFailed = std::fclose(tableFile) != 0;
    tableFile = nullptr;
    if (failed || closeFailed) {
        error = options.ledgerPath + ": cannot write: " + std::strerror(failed ? why : errno);
        return false;
    }
    return true;
}

bool LedgerRun::writeChart(unsigned seed, std::string& error) {
    if (!chart || chartFile == nullptr) {
        return true;
    }
    std::FILE* file = chartFile;
    chartFile = nullptr;  // the chart closes it
    if (!chart->write(file, station.name, seed, error)) {
        error = options.plotLedgerPath + ": " + error;
        return false;
    }
    return true;
}
