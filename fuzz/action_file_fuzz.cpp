// libFuzzer target: the simulator's action file. Any text either parses into
// actions the simulator can run (ordered by hour, every field in range) or is
// refused at a line and column of the file with a reason that is one short
// line of plain text, whatever the words it quotes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/plain_line.h"
#include "marsbase_sim/run/action_file.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Action> actions;
    int badLine = 0;
    int badColumn = 0;
    std::string reason;
    if (!parseActions(text, actions, badLine, reason, &badColumn)) {
        if (badLine < 1 || reason.empty()) {
            fail("refused without a line or a reason");
        }
        // The column lies on the bad line, or just past its last byte.
        std::size_t start = 0;
        for (int line = 1; line < badLine; ++line) {
            start = text.find('\n', start) + 1;
        }
        const std::size_t length = std::min(text.find('\n', start), text.size()) - start;
        if (badColumn < 1 || static_cast<std::size_t>(badColumn) > length + 1) {
            fail("a column off the bad line");
        }
        if (!plainLine(reason)) {
            fail("a reason that is not one short line of plain text");
        }
        return 0;
    }
    int lines = 1;
    for (char c : text) {
        lines += c == '\n';
    }
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        if (a.hour < 0 || static_cast<int>(a.verb) < 0 || static_cast<int>(a.verb) >= VERB_COUNT ||
            a.moduleType < 0 || a.moduleType >= MODULE_TYPE_COUNT || a.reaction < 0 ||
            a.reaction >= REACTION_COUNT || a.line < 1 || a.line > lines) {
            fail("an action out of range");
        }
        if (i > 0) {
            const Action& before = actions[i - 1];
            if (before.hour > a.hour || (before.hour == a.hour && before.line >= a.line)) {
                fail("actions out of order");
            }
        }
    }
    return 0;
}
