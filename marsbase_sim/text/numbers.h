#ifndef MARSBASE_MARSBASE_SIM_TEXT_NUMBERS_H
#define MARSBASE_MARSBASE_SIM_TEXT_NUMBERS_H

#include <string_view>

// Parses a whole decimal integer in [min, max]: digits alone, with a minus sign
// only when min is negative.
bool parseInteger(std::string_view text, long long min, long long max, long long& value);

#endif
