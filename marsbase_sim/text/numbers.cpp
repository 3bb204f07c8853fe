#include "marsbase_sim/text/numbers.h"

#include <charconv>
#include <system_error>

bool parseInteger(std::string_view text, long long min, long long max, long long& value) {
    long long parsed = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, parsed);
    // No sign where none is negative: "-0" is no count of hours or seeds.
    const bool sign = !text.empty() && text[0] == '-' && min >= 0;
    if (ec != std::errc() || end != last || text.empty() || sign || parsed < min || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}
