/*
 * Follows a run through its ledger: each tick marks the day open, endDay writes it and feeds the
 * forecast, and finish writes what is left after the last tick.
 */
#include "marsbase_sim/ledger/ledger_run.h"

#include <cerrno>
#include <cstring>

#include "standard_streams/standard_streams.h"

LedgerRun::LedgerRun(Station& station, std::FILE* tableFile)
    : station(station), tableFile(tableFile) {
    station.store.attachLedger(&ledger);
    if (tableFile != nullptr) {
        table.emplace(tableFile, sources);
        table->writeHeader();
    }
}

LedgerRun::~LedgerRun() { station.store.attachLedger(nullptr); }

void LedgerRun::writeDay(int day) {
    if (table) {
        table->writeDay(day, ledger);
    }
    dayOpen = false;
}

void LedgerRun::endDay(int day, const Ledger& dayLedger) {
    writeDay(day);
    forecast.endFullDay(day, dayLedger);
}

bool LedgerRun::finish(std::string& error) {
    if (dayOpen) {
        // A run that ends at hour 30 leaves day 30 / 24 = 1 open.
        writeDay(lastHour / DAY_HOURS);
    }
    if (tableFile == nullptr) {
        return true;
    }
    errno = 0;
    // ferror also catches failures of earlier writes.
    if (std::fflush(tableFile) != 0 || std::ferror(tableFile)) {
        error = std::string("cannot write: ") + std::strerror(writeFailureReason(tableFile));
        return false;
    }
    return true;
}
