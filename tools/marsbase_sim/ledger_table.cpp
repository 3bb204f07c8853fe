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
    std::sort(order.begin(), order.end(), [this](int a, int b) { return names[a] < names[b]; });
}

LedgerTable::LedgerTable(std::FILE* out, const LedgerSources& sources)
    : out(out), sources(sources), line{} {}

void LedgerTable::writeHeader() { std::fputs(HEADER, out); }

namespace {

char* append(char* p, const std::string& text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

}  // namespace

void LedgerTable::writeDay(int day, const Ledger& ledger) {
    char* const last = line + sizeof line;
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const ResourceId resource = static_cast<ResourceId>(id);
        for (int source : sources.byName()) {
            const LedgerFigures& f = ledger.at(resource, source);
            if (!f.any()) {
                continue;
            }
            char* p = std::to_chars(line, last, day).ptr;
            *p++ = ',';
            const char* key = RESOURCES[id].csvKey;
            const std::size_t keyLength = std::strlen(key);
            std::memcpy(p, key, keyLength);
            p += keyLength;
            *p++ = ',';
            p = append(p, sources.name(source));
            for (double kg : {f.produced, f.consumed, f.refused, f.shortfall}) {
                *p++ = ',';
                p = formatNumber(p, last, kg);
            }
            *p++ = '\n';
            std::fwrite(line, 1, static_cast<std::size_t>(p - line), out);
        }
    }
}
