#ifndef MARSBASE_MARSBASE_SIM_TEXT_QUOTE_H
#define MARSBASE_MARSBASE_SIM_TEXT_QUOTE_H

#include <cstddef>
#include <string>
#include <string_view>

// How a message shows what the user gave (a value, a word of the action file,
// a path), so that every message stays one line of plain text: control
// characters, line and paragraph separators, the direction controls, bytes
// that are not UTF-8, the backslash and the quote mark are escaped (\n, \t,
// \x1b, \u{2028}), and a text longer than QUOTE_CHARS characters is cut in its
// middle, its length in bytes given after it.
enum class QuoteMarks {
    SINGLE,  // 'text': a value within a message
    NONE,    // text: a file name that starts a message, "FILE:LINE:COLUMN: ..."
};

constexpr std::size_t QUOTE_CHARS = 64;

std::string quote(std::string_view text, QuoteMarks marks = QuoteMarks::SINGLE);

#endif
