#ifndef MARSBASE_MARSBASE_SIM_LEDGER_LEDGER_TABLE_H
#define MARSBASE_MARSBASE_SIM_LEDGER_LEDGER_TABLE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "marsbase_sim/run/csv_writer.h"
#include "modules/ledger_source.h"
#include "sim/ledger.h"

// The ledger's sources by name: "colonists", a module type's CSV key, or
// "chemical_plant.<reaction>".
class LedgerSources {
  public:
    LedgerSources();

    const std::string& name(int source) const { return names[source]; }
    // The sources sorted by name: the ledger table's order within a resource.
    const std::array<int, LEDGER_SOURCE_COUNT>& byName() const { return order; }
    // A set of sources (bit `source` each) as a set of places in byName().
    std::uint32_t inNameOrder(std::uint32_t sources) const;

  private:
    std::array<std::string, LEDGER_SOURCE_COUNT> names;
    std::array<int, LEDGER_SOURCE_COUNT> order;
    std::array<int, LEDGER_SOURCE_COUNT> place;  // of each source in `order`
};

// The ledger table: one row for each day, resource and source with any
// non-zero figure, ordered by resource id, then source name. A day's rows are
// formatted into a buffer made at the start and written at once; the stream's
// errors are left for the caller to check. A source's figures mostly repeat
// from day to day: each resource and source keeps the text of its last row
// after the day and formats it anew only when a figure has changed.
class LedgerTable {
  public:
    static constexpr const char* HEADER = "day,resource,source,produced,consumed,refused,short\n";

    LedgerTable(std::FILE* out, const LedgerSources& sources);

    void writeHeader();
    // Writes the rows of day `day` from everything `ledger` holds.
    void writeDay(int day, const Ledger& ledger);

  private:
    static constexpr int FIGURES = 4;  // produced, consumed, refused, short
    static constexpr int DAY_CHARS = 16;
    // After the day: the longest resource and source names, four numbers, commas.
    static constexpr int TAIL_CHARS = 32 + 48 + FIGURES * (NUMBER_CHARS + 1) + 4;

    struct CachedRow {
        bool made = false;
        std::uint64_t bits[FIGURES] = {};  // of the figures it was made from, bit for bit
        std::size_t length = 0;
        char text[TAIL_CHARS] = {};  // ",resource,source,produced,consumed,refused,short\n"
    };

    void makeRow(CachedRow& row, int id, int source, const double (&kg)[FIGURES]);

    std::FILE* out;  // not owned
    const LedgerSources& sources;
    std::vector<CachedRow> rows;  // one per resource and source
    std::vector<char> dayText;    // room for every row of a day
};

#endif
