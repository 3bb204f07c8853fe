// How messages show what the user gave: escaped so that a message stays one
// line of plain text, and cut when long.
#include "marsbase_sim/text/quote.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A text, the marks to put round it and the exact message expected. The name becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct QuoteCase {
    const char* name;
    // A std::string, not a char pointer, because NulAndDelete has a zero byte in the middle and
    // passes its length of 3.
    std::string text;
    QuoteMarks marks;
    std::string shown;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const QuoteCase& c) { return out << c.name; }

class QuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, ShowsTheTextAsOneLineOfPlainText) {
    EXPECT_EQ(quote(GetParam().text, GetParam().marks), GetParam().shown);
}

// The piece may be longer than one byte, so the result holds count pieces, not count bytes.
std::string times(int count, const std::string& piece) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

const QuoteMarks SINGLE = QuoteMarks::SINGLE;
// Without marks a quote mark stays as it is, but a line break is still escaped, and a cut text
// gets no byte count.
const QuoteMarks NONE = QuoteMarks::NONE;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, QuoteTest, testing::Values(
    QuoteCase{"PlainWord",          "storage",             SINGLE, "'storage'"},
    QuoteCase{"Empty",              "",                    SINGLE, "''"},
    QuoteCase{"LineBreak",          "bi\nld",              SINGLE, "'bi\\nld'"},
    QuoteCase{"TabAndReturn",       "a\tb\rc",             SINGLE, "'a\\tb\\rc'"},
    QuoteCase{"TerminalEscape",     "\x1b[2J",             SINGLE, "'\\x1b[2J'"},
    QuoteCase{"NulAndDelete",       std::string("a\0\x7f", 3), SINGLE, "'a\\x00\\x7f'"},
    QuoteCase{"Backslash",          "a\\nb",               SINGLE, "'a\\\\nb'"},
    QuoteCase{"QuoteMark",          "it's",                SINGLE, "'it\\'s'"},
    QuoteCase{"QuoteMarkUnquoted",  "it's",                NONE,   "it's"},
    QuoteCase{"Utf8Letters",        "n\xc3\xa9on \xe6\x97\xa5", SINGLE, "'n\xc3\xa9on \xe6\x97\xa5'"},
    QuoteCase{"StrayByte",          "st\xffrage",          SINGLE, "'st\\xffrage'"},
    QuoteCase{"TruncatedSequence",  "a\xc3",               SINGLE, "'a\\xc3'"},
    QuoteCase{"OverlongSlash",      "\xc0\xaf",            SINGLE, "'\\xc0\\xaf'"},
    QuoteCase{"Surrogate",          "\xed\xa0\x80",        SINGLE, "'\\xed\\xa0\\x80'"},
    QuoteCase{"PastUnicode",        "\xf4\x90\x80\x80",    SINGLE, "'\\xf4\\x90\\x80\\x80'"},
    QuoteCase{"C1NextLine",         "a\xc2\x85" "b",       SINGLE, "'a\\u{85}b'"},
    QuoteCase{"CsiOf8Bits",         "\xc2\x9b" "2J",       SINGLE, "'\\u{9b}2J'"},
    QuoteCase{"LineSeparator",      "a\xe2\x80\xa8" "b",   SINGLE, "'a\\u{2028}b'"},
    QuoteCase{"RightToLeftOverride", "txt.\xe2\x80\xae" "exe", SINGLE, "'txt.\\u{202e}exe'"},
    QuoteCase{"PathUnquoted",       "dir/a\nb.txt",        NONE,   "dir/a\\nb.txt"},
    QuoteCase{"SixtyFourKept",      times(64, "a"),        SINGLE, "'" + times(64, "a") + "'"},
    QuoteCase{"LongWordCut",        times(1 << 20, "a"),   SINGLE,
              "'" + times(32, "a") + "..." + times(29, "a") + "' (1048576 bytes)"},
    QuoteCase{"LongPathCutKeepsItsEnd", times(100, "d/") + "plan.txt", NONE,
              times(16, "d/") + ".../" + times(10, "d/") + "plan.txt"},
    QuoteCase{"CutBetweenCharacters", times(70, "\xc3\xa9"), SINGLE,
              "'" + times(32, "\xc3\xa9") + "..." + times(29, "\xc3\xa9") + "' (140 bytes)"}),
    [](const testing::TestParamInfo<QuoteCase>& p) { return p.param.name; });
// clang-format on

}  // namespace
