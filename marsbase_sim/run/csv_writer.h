#ifndef MARSBASE_MARSBASE_SIM_RUN_CSV_WRITER_H
#define MARSBASE_MARSBASE_SIM_RUN_CSV_WRITER_H

#include <cstdio>

#include "sim/station.h"

// Writes `value` in the shortest form that reads back as the same double.
// Returns the end of the text; `last - first` must be at least NUMBER_CHARS.
char* formatNumber(char* first, char* last, double value);
constexpr int NUMBER_CHARS = 32;

// The simulator's table: hour, crew, total, capacity, the 24 stocks and, with
// flows, the 24 last-day flows. Formats each row in a fixed buffer, so writing
// allocates nothing; the stream's own errors are left for the caller to check.
class CsvWriter {
  public:
    CsvWriter(std::FILE* out, bool flows);

    void writeHeader();
    void writeRow(int hour, const Station& station);

  private:
    static constexpr int MAX_COLUMNS = 4 + 2 * RESOURCE_COUNT;

    std::FILE* out;  // not owned
    bool flows;
    char line[MAX_COLUMNS * (NUMBER_CHARS + 1) + 1];
};

#endif
