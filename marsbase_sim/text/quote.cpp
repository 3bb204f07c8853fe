#include "marsbase_sim/text/quote.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr std::size_t CUT_HEAD = QUOTE_CHARS / 2;      // characters kept before the cut
constexpr std::size_t CUT_TAIL = QUOTE_CHARS / 2 - 3;  // and after it, the "..." between
constexpr char CUT[] = "...";

// One character of the text: a code point of a valid UTF-8 sequence, or a
// byte that is not part of one.
struct Character {
    std::size_t bytes;   // of the text that it takes
    bool valid;          // a code point
    char32_t codePoint;  // or the byte
};

Character next(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {1, true, lead};
    }
    std::size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;  // the smallest code point of that length: shorter is overlong
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return {1, false, lead};
    }
    if (at + length > text.size()) {
        return {1, false, lead};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {1, false, lead};
        }
        point = point << 6 | (byte(i) & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return {1, false, lead};
    }
    return {length, true, point};
}

// Characters that must not reach a terminal as they are: they move the line,
// end it or turn the text's direction.
bool unsafe(char32_t point) {
    return point < 0x20 || point == 0x7F || (point >= 0x80 && point <= 0x9F) || point == 0x2028 ||
           point == 0x2029 || (point >= 0x200E && point <= 0x200F) ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

void append(std::string& out, std::string_view text, std::size_t at, const Character& c,
            QuoteMarks marks) {
    char escape[16];
    if (!c.valid) {
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c.codePoint));
        out += escape;
        return;
    }
    switch (c.codePoint) {
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\'':
            out += marks == QuoteMarks::SINGLE ? "\\'" : "'";
            return;
        default:
            break;
    }
    if (c.codePoint < 0x80 && unsafe(c.codePoint)) {
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c.codePoint));
        out += escape;
    } else if (unsafe(c.codePoint)) {
        std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c.codePoint));
        out += escape;
    } else {
        out.append(text.substr(at, c.bytes));
    }
}

}  // namespace

std::string quote(std::string_view text, QuoteMarks marks) {
    // Where each character starts, as far as the cut needs them.
    std::size_t characters = 0;
    std::size_t headEnd = text.size();  // the byte after the CUT_HEAD-th character
    for (std::size_t at = 0; at < text.size(); at += next(text, at).bytes) {
        if (characters == CUT_HEAD) headEnd = at;
        ++characters;
    }
    const bool cut = characters > QUOTE_CHARS;
    std::size_t tailStart = text.size();  // the first byte of the last CUT_TAIL characters
    if (cut) {
        std::size_t counted = 0;
        for (std::size_t at = 0; at < text.size(); at += next(text, at).bytes) {
            if (counted++ == characters - CUT_TAIL) {
                tailStart = at;
                break;
            }
        }
    }
    std::string out = marks == QuoteMarks::SINGLE ? "'" : "";
    for (std::size_t at = 0; at < text.size();) {
        if (cut && at == headEnd) {
            out += CUT;
            at = tailStart;
            continue;
        }
        const Character c = next(text, at);
        append(out, text, at, c, marks);
        at += c.bytes;
    }
    if (marks == QuoteMarks::SINGLE) {
        out += '\'';
    }
    if (cut && marks == QuoteMarks::SINGLE) {
        out += " (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}
