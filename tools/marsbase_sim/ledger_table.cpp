/*
 * Writes the resource ledger as CSV, one block of rows a day. LedgerSources fixes the alphabetical
 * order of the sources once, as two arrays that undo each other, and writeDay uses them to visit a
 * bit set of sources by name without sorting again. Rows are gathered in one buffer and handed to
 * the stream in a single write, and numbers keep their text from day to day until they change.
 */
#include "tools/marsbase_sim/ledger_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>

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
    // The comparison reads `names`, so every name must be in place before this sort.
    std::sort(order.begin(), order.end(), [this](int a, int b) { return names[a] < names[b]; });
    for (int k = 0; k < LEDGER_SOURCE_COUNT; ++k) {
        // The inverse of `order`: if `order` begins 2, 0, 1, then place[2] is 0, place[0] is 1 and
        // place[1] is 2.
        place[order[k]] = k;
    }
}

// Moves each source's bit to its rank by name. With the ranks of that example, sources 0 and 2
// (binary 101) become places 1 and 0 (binary 011). Clearing the lowest set bit each round ends the
// loop before __builtin_ctz could meet zero, for which it is undefined.
std::uint32_t LedgerSources::inNameOrder(std::uint32_t sources) const {
    std::uint32_t places = 0;
    for (; sources != 0; sources &= sources - 1) {
        places |= std::uint32_t{1} << place[__builtin_ctz(sources)];
    }
    return places;
}

LedgerTable::LedgerTable(std::FILE* out, const LedgerSources& sources)
    : out(out),
      sources(sources),
      cache(static_cast<std::size_t>(RESOURCE_COUNT) * LEDGER_SOURCE_COUNT * FIGURES),
      dayText(static_cast<std::size_t>(RESOURCE_COUNT) * LEDGER_SOURCE_COUNT * ROW_CHARS) {}

void LedgerTable::writeHeader() { std::fputs(HEADER, out); }

void LedgerTable::writeDay(int day, const Ledger& ledger) {
    char dayField[16];
    const char* const dayEnd = std::to_chars(dayField, dayField + sizeof dayField, day).ptr;
    const std::size_t dayLength = static_cast<std::size_t>(dayEnd - dayField);
    char* p = dayText.data();
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const ResourceId resource = static_cast<ResourceId>(id);
        if (ledger.sourcesOf(resource) == 0) {
            continue;
        }
        const char* key = RESOURCES[id].csvKey;
        const std::size_t keyLength = std::strlen(key);
        for (std::uint32_t left = sources.inNameOrder(ledger.sourcesOf(resource)); left != 0;
             left &= left - 1) {
            const int source = sources.byName()[__builtin_ctz(left)];
            const LedgerFigures& f = ledger.at(resource, source);
            if (!f.any()) {
                continue;
            }
            std::memcpy(p, dayField, dayLength);
            p += dayLength;
            *p++ = ',';
            std::memcpy(p, key, keyLength);
            p += keyLength;
            *p++ = ',';
            const std::string& name = sources.name(source);
            std::memcpy(p, name.data(), name.size());
            p += name.size();
            // Each pair of resource and source owns FIGURES neighbouring entries, in the order of
            // the loop below.
            CachedNumber* cached = &cache[(id * LEDGER_SOURCE_COUNT + source) * FIGURES];
            for (double kg : {f.produced, f.consumed, f.refused, f.shortfall}) {
                CachedNumber& number = *cached++;
                std::uint64_t bits;
                std::memcpy(&bits, &kg, sizeof bits);  // bit for bit: -0 is not 0
                if (bits != number.bits) {
                    number.bits = bits;
                    number.length = static_cast<unsigned char>(
                        formatNumber(number.text, number.text + sizeof number.text, kg) -
                        number.text);
                }
                *p++ = ',';
                // Bytes beyond `length` are overwritten by what follows, but the buffer needs room
                // for a full copy even at its last number.
                std::memcpy(p, number.text, sizeof number.text);  // the whole buffer: fixed size
                p += number.length;
            }
            *p++ = '\n';
        }
    }
    std::fwrite(dayText.data(), 1, static_cast<std::size_t>(p - dayText.data()), out);
}
