#ifndef MARSBASE_TOOLS_MARSBASE_SIM_LEDGER_TABLE_H
#define MARSBASE_TOOLS_MARSBASE_SIM_LEDGER_TABLE_H

#include <array>
#include <cstdio>
#include <string>

#include "sim/ledger.h"
#include "tools/marsbase_sim/csv_writer.h"

// The ledger's sources by name: "colonists", a module type's CSV key, or
// "chemical_plant.<reaction>".
class LedgerSources {
  public:
    LedgerSources();

    const std::string& name(int source) const { return names[source]; }
    // The sources sorted by name: the ledger table's order within a resource.
    const std::array<int, LEDGER_SOURCE_COUNT>& byName() const { return order; }

  private:
    std::array<std::string, LEDGER_SOURCE_COUNT> names;
    std::array<int, LEDGER_SOURCE_COUNT> order;
};

// The ledger table: one row for each day, resource and source with any
// non-zero figure, ordered by resource id, then source name. Formats each row
// in a fixed buffer; the stream's errors are left for the caller to check.
class LedgerTable {
  public:
    static constexpr const char* HEADER = "day,resource,source,produced,consumed,refused,short\n";

    LedgerTable(std::FILE* out, const LedgerSources& sources);

    void writeHeader();
    // Writes the rows of day `day` from everything `ledger` holds.
    void writeDay(int day, const Ledger& ledger);

  private:
    std::FILE* out;  // not owned
    const LedgerSources& sources;
    // Day, the longest resource and source names, four numbers, commas.
    char line[16 + 32 + 48 + 4 * (NUMBER_CHARS + 1) + 2];
};

#endif
