#ifndef MARSBASE_FUZZ_PLAIN_LINE_H
#define MARSBASE_FUZZ_PLAIN_LINE_H

#include <cstddef>
#include <string>

// Whether a message is one line of at most a kilobyte without a control
// character: what the parsers' reasons must be, whatever the input they quote.
inline bool plainLine(const std::string& text) {
    constexpr std::size_t LONGEST = 1024;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return text.size() <= LONGEST;
}

#endif
