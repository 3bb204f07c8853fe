/*
 * Turns a station's state into one line of comma-separated text. The header walks RESOURCES and
 * the row walks the resource ids, so the two orders must agree for names to stand above their
 * values. Both methods read `flows`, and a new column has to go into both at the same place.
 */
#include "marsbase_sim/run/csv_writer.h"

#include <charconv>
#include <cstring>

char* formatNumber(char* first, char* last, double value) {
    // to_chars without a format gives the shortest text that round-trips.
    return std::to_chars(first, last, value).ptr;
}

CsvWriter::CsvWriter(std::FILE* out, bool flows) : out(out), flows(flows), line{} {}

void CsvWriter::writeHeader() {
    std::fputs("hour,crew,total,capacity", out);
    for (const ResourceInfo& resource : RESOURCES) {
        std::fprintf(out, ",%s", resource.csvKey);
    }
    if (flows) {
        for (const ResourceInfo& resource : RESOURCES) {
            std::fprintf(out, ",flow_%s", resource.csvKey);
        }
    }
    std::fputc('\n', out);
}

void CsvWriter::writeRow(int hour, const Station& station) {
    // Each column has NUMBER_CHARS + 1 characters of room, the number and its separator, so the
    // unchecked *p++ stays inside `line` only while the columns number at most MAX_COLUMNS.
    char* const last = line + sizeof line;
    const ResourceStore& store = station.store;
    char* p = std::to_chars(line, last, hour).ptr;
    *p++ = ',';
    p = std::to_chars(p, last, station.crew.size()).ptr;
    *p++ = ',';
    p = formatNumber(p, last, store.total);
    *p++ = ',';
    p = formatNumber(p, last, store.capacity);
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        *p++ = ',';
        p = formatNumber(p, last, store.amount(static_cast<ResourceId>(id)));
    }
    if (flows) {
        for (int id = 0; id < RESOURCE_COUNT; ++id) {
            *p++ = ',';
            p = formatNumber(p, last, store.lastDayFlow(static_cast<ResourceId>(id)));
        }
    }
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(p - line), out);
}
