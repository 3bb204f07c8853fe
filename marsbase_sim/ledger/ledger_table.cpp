/*
 * Names the ledger's sources and writes each day's figures as CSV rows. LedgerSources fixes the
 * name order once; writeDay then walks a bit set of the sources in that order, has makeRow refresh
 * the cached texts whose figures changed, and gathers the rows in dayText for one fwrite. The
 * table keeps a reference to its LedgerSources, which must outlive it.
 */
#include "marsbase_sim/ledger/ledger_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "modules/module_catalogue.h"
#include "modules/reactions.h"

LedgerSources::LedgerSources() {
    names[LEDGER_COLONISTS] = "colonists";
    for (int type = 0; type < MODULE_TYPE_COUNT; ++type) {
        names[LEDGER_FIRST_MODULE + type] = MODULE_TYPES[type].csvKey;
    }
    for (int reaction = 0; reaction < REACTION_COUNT; ++reaction) {
        names[LEDGER_FIRST_REACTION + reaction] =
            std::string(MODULE_TYPES[CHEMICAL_PLANT].csvKey) + "." + REACTIONS[reaction].csvKey;
    }
    for (int source = 0; source < LEDGER_SOURCE_COUNT; ++source) {
        order[source] = source;
    }
    std::sort(order.begin(), order.end(), [this](int a, int b) { return names[a] < names[b]; });
    for (int k = 0; k < LEDGER_SOURCE_COUNT; ++k) {
        // The inverse of order: where order[k] is s, place[s] is k.
        place[order[k]] = k;
    }
}

// If sources 0 and 2 have places 3 and 1, the set 0b101 becomes 0b1010. Each pass clears the
// lowest set bit, and the loop ends at zero, for which __builtin_ctz is undefined.
std::uint32_t LedgerSources::inNameOrder(std::uint32_t sources) const {
    std::uint32_t places = 0;
    for (; sources != 0; sources &= sources - 1) {
        places |= std::uint32_t{1} << place[__builtin_ctz(sources)];
    }
    return places;
}

// dayText takes its size from rows, so rows must stay declared before it.
LedgerTable::LedgerTable(std::FILE* out, const LedgerSources& sources)
    : out(out),
      sources(sources),
      rows(static_cast<std::size_t>(RESOURCE_COUNT) * LEDGER_SOURCE_COUNT),
      dayText(rows.size() * (DAY_CHARS + TAIL_CHARS)) {}

void LedgerTable::writeHeader() { std::fputs(HEADER, out); }

// The text leaves out the day, so that it can serve later days. The key and the name are copied
// without a length check: both must fit the room that TAIL_CHARS allows them.
void LedgerTable::makeRow(CachedRow& row, int id, int source, const double (&kg)[FIGURES]) {
    char* const first = row.text;
    char* p = first;
    *p++ = ',';
    const char* key = RESOURCES[id].csvKey;
    const std::size_t keyLength = std::strlen(key);
    std::memcpy(p, key, keyLength);
    p += keyLength;
    *p++ = ',';
    const std::string& name = sources.name(source);
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    for (double figure : kg) {
        *p++ = ',';
        p = formatNumber(p, first + TAIL_CHARS, figure);
    }
    *p++ = '\n';
    row.length = static_cast<std::size_t>(p - first);
    std::memcpy(row.bits, kg, sizeof row.bits);
    row.made = true;
}

void LedgerTable::writeDay(int day, const Ledger& ledger) {
    char dayField[DAY_CHARS];
    const char* const dayEnd = std::to_chars(dayField, dayField + sizeof dayField, day).ptr;
    const std::size_t dayLength = static_cast<std::size_t>(dayEnd - dayField);
    char* p = dayText.data();
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const ResourceId resource = static_cast<ResourceId>(id);
        for (std::uint32_t left = sources.inNameOrder(ledger.sourcesOf(resource)); left != 0;
             left &= left - 1) {
            const int source = sources.byName()[__builtin_ctz(left)];
            const LedgerFigures& f = ledger.at(resource, source);
            if (!f.any()) {
                continue;
            }
            const double kg[FIGURES] = {f.produced, f.consumed, f.refused, f.shortfall};
            CachedRow& row = rows[static_cast<std::size_t>(id * LEDGER_SOURCE_COUNT + source)];
            // Compared as bits, so 0.0 and -0.0 differ and an unchanged NaN still matches.
            if (!row.made || std::memcmp(row.bits, kg, sizeof row.bits) != 0) {
                makeRow(row, id, source, kg);
            }
            std::memcpy(p, dayField, dayLength);
            p += dayLength;
            std::memcpy(p, row.text, row.length);
            p += row.length;
        }
    }
    std::fwrite(dayText.data(), 1, static_cast<std::size_t>(p - dayText.data()), out);
}
