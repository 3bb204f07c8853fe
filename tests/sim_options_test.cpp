// The simulator's command line: each option into its field, the defaults,
// and bad command lines refused with their reasons.
#include "marsbase_sim/cli/sim_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Feeds short argument lists through parse into parseSimOptions and checks either the fields it
// filled in or the error it wrote. Plain tests cover single features such as the defaults, the
// help text and the plan options, while tables cover command lines refused for a stated reason,
// the range of number options, and seed lists. Each parse gets a fresh SimOptions, so no field
// carries over from an earlier command line. parse takes its list by value and puts the program's
// name in front, since the real arguments start at index 1 of argv; the cases therefore list only
// what a user types after the name.
bool parse(std::vector<const char*> args, SimOptions& options, std::string& error) {
    args.insert(args.begin(), "marsbase-sim");
    return parseSimOptions(static_cast<int>(args.size()), args.data(), options, error);
}

// The seed is the largest 32-bit unsigned value, which a signed int could not hold. The resource
// list mixes upper and lower case to show that names match in either, and the result keeps the
// order in which they were typed.
TEST(SimOptionsTest, AllOptionsAreReadIntoTheirFields) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(
        parse({"--hours", "2000", "--seed", "4294967295", "--actions", "a.txt", "--flows", "--csv",
               "out.csv", "--every", "24", "--plot", "c.png", "--plot-resources", "FOOD,water"},
              options, error))
        << error;
    EXPECT_EQ(options.hours, 2000);
    EXPECT_TRUE(options.seedGiven);
    EXPECT_EQ(options.seed, 4294967295u);
    EXPECT_EQ(options.actionsPath, "a.txt");
    EXPECT_TRUE(options.flows);
    EXPECT_EQ(options.csvPath, "out.csv");
    EXPECT_EQ(options.every, 24);
    EXPECT_EQ(options.plotPath, "c.png");
    EXPECT_EQ(options.plotResources, (std::vector<ResourceId>{FOOD, WATER}));
}

// Zero hours is a valid run, so the smallest command line that passes is "--hours 0". seedGiven
// stays false here, which is how a caller can tell a missing seed from one that was typed.
TEST(SimOptionsTest,
     WithoutOptionalOnesTheTableGoesToStdoutEveryHourAndTheChartHasTheDefaultLines) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--hours", "0"}, options, error)) << error;
    EXPECT_EQ(options.hours, 0);
    EXPECT_FALSE(options.seedGiven);
    EXPECT_EQ(options.csvPath, "-");
    EXPECT_EQ(options.every, 1);
    EXPECT_FALSE(options.flows);
    EXPECT_EQ(options.plotResources,
              (std::vector<ResourceId>{OXYGEN, WATER, FOOD, HYDROPONIC_NUTRIENTS, CARBON_DIOXIDE,
                                       ORGANIC_WASTE}));
}

// Without --hours every other command line is refused, so a successful parse here shows that these
// options lift that demand.
TEST(SimOptionsTest, HelpAndVersionNeedNoHoursAndRunNothing) {
    for (const char* option : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(option);
        SimOptions options;
        std::string error;
        ASSERT_TRUE(parse({option}, options, error)) << error;
        // The string_view compares the text; two plain char pointers would be compared by address.
        // For "-h" and "--help" the text differs from "--version", so help is expected and version
        // is not.
        EXPECT_EQ(options.help, std::string_view(option) != "--version");
        EXPECT_EQ(options.version, std::string_view(option) == "--version");
    }
}

// Walks the OPTIONS table itself, so an option added there is checked without a change here, as
// long as OPTION_COUNT covers it.
TEST(SimOptionsTest, HelpShowsEveryOptionWithItsValuesAndWholeTextInLinesOfAtMost80Columns) {
    const std::string help = simHelp();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the help begins with the usage line.
    EXPECT_EQ(help.rfind("usage: marsbase-sim --hours N [--seed S]", 0), 0u) << help;
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const OptionInfo& option = OPTIONS[i];
        // The newline and the two spaces tie the match to the start of a listed entry, so a
        // mention of the option inside another one's text does not count.
        std::string item = "\n  ";
        if (option.shortName != nullptr) item = item + option.shortName + ", ";
        item += option.name;
        if (option.values != nullptr) item = item + " " + option.values;
        // The character after the item must be a space or a newline, so an entry that merely
        // begins with the same letters is not taken for it. The second search serves entries whose
        // text starts on the next line.
        std::size_t at = help.find(item + " ");
        if (at == std::string::npos) at = help.find(item + "\n");
        ASSERT_NE(at, std::string::npos) << item << " is not listed";
        // Every word of its text follows, in order, wherever the lines break.
        const std::string text = option.help;
        std::size_t start = 0;
        while (start < text.size()) {
            // For the last word find_first_of returns npos, and the minimum turns that into the
            // end of the text. A comma followed by a space yields an empty word: in "a, b" the
            // words are "a", "" and "b", and the empty one is found at once without moving `at`.
            const std::size_t end = std::min(text.find_first_of(" ,", start), text.size());
            const std::string word = text.substr(start, end - start);
            // Each search starts where the word before was found, which is what holds the words to
            // their order. Starting again from the top of the help would accept a word from some
            // other option's entry.
            at = help.find(word, at);
            ASSERT_NE(at, std::string::npos) << item << ": '" << word << "' is missing";
            start = end + 1;
        }
    }
    for (std::size_t start = 0; start < help.size();) {
        const std::size_t end = help.find('\n', start);
        // The length leaves out the newline, so a line of exactly 80 characters passes.
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
}

// Leave the program's name out of args, because parse adds it. An empty list thus stands for a
// command line with no arguments at all.
struct BadCommandLine {
    std::vector<const char*> args;
    const char* reason;  // part of the error
};

// GoogleTest uses this to print the parameter of a failed case. The quotes make an empty argument
// visible as '' and show where an argument with spaces begins and ends. It must stay in the
// namespace of BadCommandLine, where the lookup by argument type finds it.
std::ostream& operator<<(std::ostream& out, const BadCommandLine& c) {
    for (const char* arg : c.args) out << '\'' << arg << "' ";
    return out;
}

class SimOptionsRejectTest : public testing::TestWithParam<BadCommandLine> {};

// Only a part of the error has to match, so a message may gain words around the reason. Both
// checks are EXPECT, so a command line that is wrongly accepted also shows what error text it
// left.
TEST_P(SimOptionsRejectTest, BadCommandLineIsRefusedWithItsReason) {
    SimOptions options;
    std::string error;
    EXPECT_FALSE(parse(GetParam().args, options, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Several cases sit one step past a limit: 2147483648 is one more than the largest 32-bit int,
// 4294967296 one more than the largest 32-bit unsigned. "0-4294967295" has two valid ends and
// fails on its count, whereas "4294967295-4294967296" fails on its upper end. 18446744073709551617
// is 2^64 + 1, which would wrap to 1 even in 64 bits. The --seed with --seeds conflict appears in
// two orders, since the verdict must not depend on which option comes first.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimOptionsRejectTest,
    testing::Values(
        BadCommandLine{{}, "--hours N is required"},
        BadCommandLine{{"--seed", "1"}, "--hours N is required"},
        BadCommandLine{{"--hours"}, "--hours needs a value"},
        BadCommandLine{{"--hours", "-5"}, "--hours must not be negative"},
        BadCommandLine{{"--hours", "12x"}, "'12x'"},
        BadCommandLine{{"--hours", ""}, "--hours: not a whole number"},
        BadCommandLine{{"--hours", "1e3"}, "'1e3'"},
        BadCommandLine{{"--hours", "2147483648"}, "'2147483648'"},
        BadCommandLine{{"--hours", "10", "--seed", "-1"}, "--seed: not a whole number"},
        BadCommandLine{{"--hours", "10", "--seed", "4294967296"}, "'4294967296'"},
        BadCommandLine{{"--hours", "10", "--every", "0"}, "--every"},
        BadCommandLine{{"--hours", "10", "--bogus"}, "unknown option '--bogus'"},
        BadCommandLine{{"--hours", "10", "extra"}, "unexpected argument 'extra'"},
        BadCommandLine{{"--hours", "10", "--csv", ""}, "--csv needs a file name"},
        BadCommandLine{{"--hours", "10", "--plot", "c.png", "--plot-resources", "oxygen,argonn"},
                       "unknown resource 'argonn'"},
        BadCommandLine{{"--hours", "10", "--plot", "c.png", "--plot-resources", ""},
                       "unknown resource ''"},
        BadCommandLine{{"--hours", "10", "--plot", "c.png", "--plot-resources", "oxygen,"},
                       "unknown resource ''"},
        // The display names are not the CSV's names.
        BadCommandLine{{"--hours", "10", "--plot", "c.png", "--plot-resources", "oxygen (O2)"},
                       "unknown resource 'oxygen (O2)'"},
        BadCommandLine{{"--hours", "10", "--plot-resources", "oxygen"},
                       "--plot-resources needs --plot"},
        BadCommandLine{{"--hours", "10", "--ledger", ""}, "--ledger needs a file name"},
        BadCommandLine{{"--hours", "10", "--plot-ledger", "oxygen (O2)", "l.png"},
                       "--plot-ledger: unknown resource 'oxygen (O2)'"},
        BadCommandLine{{"--hours", "10", "--plot-ledger", "oxygen", ""},
                       "--plot-ledger needs a file name"},
        BadCommandLine{{"--hours", "10", "--plot-ledger", "oxygen"},
                       "--plot-ledger needs a resource and a file name"},
        BadCommandLine{{"--hours", "10", "--quiet", "--messages", "m.txt"},
                       "--quiet and --messages FILE cannot go together"},
        BadCommandLine{{"--hours", "10", "--messages", ""}, "--messages needs a file name"},
        BadCommandLine{{"--hours", "10", "--plan", ""}, "--plan needs a file name"},
        BadCommandLine{{"--plan", "p.txt", "--seeds", "1-8"}, "--hours N is required"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--seeds", "8-1"},
                       "--seeds: the range '8-1' runs backwards"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--seeds", "1,,2"}, "'1,,2'"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--seeds", "1-"}, "'1-'"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--seeds", "-3"}, "'-3'"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--seeds", "4294967296"},
                       "'4294967296'"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--seeds", "0-4294967295"},
                       "more than 1000 seeds"},
        // Past 32 bits a seed is refused, never wrapped round to a small one.
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--seeds", "4294967296-4294967297"},
                       "'4294967296-4294967297'"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--seeds", "1,18446744073709551617"},
                       "'1,18446744073709551617'"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--seeds", "4294967295-4294967296"},
                       "each from 0 to 4294967295"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--jobs", "0"}, "--jobs"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--max-actions", "101"},
                       "--max-actions"},
        BadCommandLine{{"--hours", "10", "--seeds", "1-8"},
                       "--seeds needs --plan FILE or --actions FILE"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--seed", "3", "--seeds", "1-8"},
                       "--seed S and --seeds LIST cannot go together"},
        BadCommandLine{{"--seeds", "3", "--hours", "10", "--seed", "3", "--plan", "p.txt"},
                       "--seed S and --seeds LIST cannot go together"},
        BadCommandLine{{"--hours", "10", "--jobs", "2"}, "--jobs needs --plan FILE"},
        BadCommandLine{{"--hours", "10", "--max-actions", "10"}, "--max-actions needs --plan FILE"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--csv", "t.csv"},
                       "--csv cannot go with --plan"},
        BadCommandLine{{"--hours", "10", "--plan", "p.txt", "--actions", "a.txt"},
                       "--actions cannot go with --plan"},
        // --seeds with --actions replays them: nothing of one run goes with it.
        BadCommandLine{{"--hours", "10", "--seeds", "1-8", "--actions", "a.txt", "--csv", "t.csv"},
                       "--csv cannot go with --seeds: replay one seed with --seed for that"},
        BadCommandLine{{"--hours", "10", "--actions", "a.txt", "--seeds", "1", "--every", "5"},
                       "--every cannot go with --seeds"},
        BadCommandLine{
            {"--hours", "10", "--actions", "a.txt", "--seeds", "1", "--max-actions", "2"},
            "--max-actions needs --plan FILE"},
        BadCommandLine{{"--hours", "10", "--actions", "a.txt", "--jobs", "2"},
                       "--jobs needs --plan FILE, or --seeds LIST with --actions FILE"},
        BadCommandLine{{"--hours", "10", "--actions", "a.txt", "--seed", "1", "--seeds", "1"},
                       "--seed S and --seeds LIST cannot go together"},
        // Values after '=': the option's name alone is looked up, its checks are the same.
        BadCommandLine{{"--hours=10", "--flows=yes"}, "--flows takes no value: '--flows=yes'"},
        BadCommandLine{{"--help=1"}, "--help takes no value: '--help=1'"},
        BadCommandLine{{"-h=1"}, "unknown option '-h=1'"},
        BadCommandLine{{"--hours=10", "--bogus=1"}, "unknown option '--bogus=1'"},
        BadCommandLine{{"--=10"}, "unknown option '--=10'"},
        BadCommandLine{{"--hours="},
                       "--hours: not a whole number of hours from 0 to 2147483647: ''"},
        BadCommandLine{{"--hours=-5"}, "--hours must not be negative: '-5'"},
        BadCommandLine{{"--hours", "10", "--csv="}, "--csv needs a file name"},
        BadCommandLine{{"--hours", "10", "--plot-ledger=oxygen"},
                       "--plot-ledger needs a resource and a file name"},
        BadCommandLine{{"--hours", "10", "--plot-ledger=", "l.png"},
                       "--plot-ledger: unknown resource ''"},
        BadCommandLine{{"--hours=10", "--plan=p.txt", "--csv=t.csv"},
                       "--csv cannot go with --plan"}));

// Each entry holds one command line twice, first with separate words and then with equals signs,
// and the two results are compared with each other. Two entries are needed because --plan is
// refused beside --actions and --csv, which the first entry uses. --plot-ledger takes two values:
// only the resource follows the sign, and the file name stays a separate argument.
TEST(SimOptionsTest, EachValueMayFollowItsOptionAfterAnEqualsSignAsGnuProgramsTakeIt) {
    const std::vector<std::vector<const char*>> spellings[] = {
        {{"--hours",
          "2000",
          "--seed",
          "7",
          "--actions",
          "a.txt",
          "--csv",
          "a=b.csv",
          "--every",
          "24",
          "--plot",
          "c.png",
          "--plot-resources",
          "food,total",
          "--ledger",
          "l.csv",
          "--plot-ledger",
          "water",
          "w.png",
          "--messages",
          "m.txt"},
         {"--hours=2000", "--seed=7", "--actions=a.txt", "--csv=a=b.csv", "--every=24",
          "--plot=c.png", "--plot-resources=food,total", "--ledger=l.csv", "--plot-ledger=water",
          "w.png", "--messages=m.txt"}},
        {{"--hours", "9", "--plan", "p.txt", "--seeds", "3,1", "--jobs", "2", "--max-actions", "4",
          "--quiet"},
         {"--hours=9", "--plan=p.txt", "--seeds=3,1", "--jobs=2", "--max-actions=4", "--quiet"}},
    };
    for (const auto& pair : spellings) {
        // Both are built anew for each pair, so options left out of the second pair compare as
        // defaults and not as values kept from the first.
        SimOptions words, signs;
        std::string error;
        ASSERT_TRUE(parse(pair[0], words, error)) << error;
        ASSERT_TRUE(parse(pair[1], signs, error)) << error;
        EXPECT_EQ(signs.hours, words.hours);
        EXPECT_EQ(signs.seed, words.seed);
        EXPECT_EQ(signs.actionsPath, words.actionsPath);
        EXPECT_EQ(signs.csvPath, words.csvPath);  // "a=b.csv": the first '=' parts them
        EXPECT_EQ(signs.every, words.every);
        EXPECT_EQ(signs.plotPath, words.plotPath);
        EXPECT_EQ(signs.plotResources, words.plotResources);
        EXPECT_EQ(signs.plotTotal, words.plotTotal);
        EXPECT_EQ(signs.ledgerPath, words.ledgerPath);
        EXPECT_EQ(signs.plotLedgerResource, words.plotLedgerResource);
        EXPECT_EQ(signs.plotLedgerPath, words.plotLedgerPath);
        EXPECT_EQ(signs.messagesPath, words.messagesPath);
        EXPECT_EQ(signs.planPath, words.planPath);
        EXPECT_EQ(signs.seeds, words.seeds);
        EXPECT_EQ(signs.jobs, words.jobs);
        EXPECT_EQ(signs.maxActions, words.maxActions);
        EXPECT_EQ(signs.quiet, words.quiet);
    }
}

// Both charts are PNG images: a name with another extension is refused, one
// without an extension (a device, a link) is taken as it is.
TEST(SimOptionsTest, AChartNamedWithAnotherExtensionThanPngIsRefused) {
    // Only a dot inside the last part of the path starts an extension: "dir.d/chart" has none,
    // although its directory has a dot. A leading dot as in ".chart" and a trailing one as in
    // "chart." also count as no extension. The last extension decides, so "c.png.bak" is refused,
    // and it must match as a whole, so "c.pn" and "c.pngx" are refused too.
    const struct {
        const char* path;
        bool taken;
    } cases[] = {
        {"c.png", true},     {"C.PNG", true},       {"a.b/c.Png", true}, {"chart", true},
        {"/dev/null", true}, {"dir.d/chart", true}, {".chart", true},    {"chart.", true},
        {"out.jpg", false},  {"c.png.bak", false},  {"out.csv", false},  {"d/x.svg", false},
        {"c.pn", false},     {"c.pngx", false},
    };
    for (const auto& c : cases) {
        for (const bool ledger : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (ledger ? " (--plot-ledger)" : " (--plot)"));
            std::vector<const char*> args = {"--hours", "10", "--plot", c.path};
            // --plot-ledger wants a resource before its file name, so the whole list is replaced
            // and the path moves to fifth place.
            if (ledger) args = {"--hours", "10", "--plot-ledger", "oxygen", c.path};
            SimOptions options;
            std::string error;
            EXPECT_EQ(parse(args, options, error), c.taken) << error;
            if (!c.taken) {
                // The error is compared in full, for instance "--plot 'out.jpg': written as a PNG
                // image; name it FILE.png". The option named must be the one that was typed,
                // although both share the rule.
                EXPECT_EQ(error, std::string(ledger ? "--plot-ledger" : "--plot") + " '" + c.path +
                                     "': written as a PNG image; name it FILE.png");
            }
        }
    }
}

// every is 1 by default and also after "--every 1", so its value cannot tell the two apart;
// everyGiven does. The last parse shows that asking for the default does not clash with --plan.
TEST(SimOptionsTest, EveryIsMarkedGivenEvenAsOneWhichAPlanStillTakesAsNothingAsked) {
    SimOptions none, one, plan;
    std::string error;
    ASSERT_TRUE(parse({"--hours", "5"}, none, error)) << error;
    EXPECT_FALSE(none.everyGiven);
    ASSERT_TRUE(parse({"--hours", "5", "--every", "1"}, one, error)) << error;
    EXPECT_TRUE(one.everyGiven);
    EXPECT_EQ(one.every, 1);
    EXPECT_TRUE(parse({"--hours", "5", "--every", "1", "--plan", "p.txt"}, plan, error)) << error;
}

// Every number option at and past the ends of its range, and in the spellings
// that are not a plain number: each is taken as the number or refused with
// one line that names the option.
struct NumberOption {
    const char* name;
    // long long has room for one step past either end, -1 and 4294967296 among them, so the test
    // can compute those neighbours without overflow.
    long long min, max;
    // Widens the option's field to long long, so that int and unsigned fields are compared in the
    // same way. The table's lambdas capture nothing, which lets them convert to this plain
    // function pointer.
    long long (*read)(const SimOptions&);
};

// Both limits are inclusive. A new number option needs a row here to be tried with all the
// spellings below.
const NumberOption NUMBER_OPTIONS[] = {
    {"--hours", 0, 2147483647, [](const SimOptions& o) -> long long { return o.hours; }},
    {"--seed", 0, 4294967295, [](const SimOptions& o) -> long long { return o.seed; }},
    {"--every", 1, 2147483647, [](const SimOptions& o) -> long long { return o.every; }},
    {"--jobs", 1, 1024, [](const SimOptions& o) -> long long { return o.jobs; }},
    {"--max-actions", 0, 100, [](const SimOptions& o) -> long long { return o.maxActions; }},
};

// For --every, with the range 1 to 2147483647, the generated values "1", "2147483647", "0001" and
// "02147483647" are taken, while "0" and "2147483648" are refused. Where the minimum is 0, the
// step below it is "-1", so a negative number is covered as well.
TEST(SimOptionsTest, EachNumberIsTakenInItsRangeAndRefusedPastItOrMisspelt) {
    for (const NumberOption& number : NUMBER_OPTIONS) {
        const std::string min = std::to_string(number.min), max = std::to_string(number.max);
        // The values are std::string because they are put together at run time; the pointers
        // handed to parse stay valid for as long as this array lives.
        const struct {
            std::string value;
            bool taken;
            long long is;  // when taken
        } cases[] = {
            {min, true, number.min},
            {max, true, number.max},
            {"000" + min, true, number.min},  // leading zeros are still the number
            {"0" + max, true, number.max},
            {std::to_string(number.min - 1), false, 0},
            {std::to_string(number.max + 1), false, 0},
            {"99999999999999999999999", false, 0},
            {"-99999999999999999999999", false, 0},
            {"", false, 0},
            {"+" + min, false, 0},
            {"-0", false, 0},
            {"-" + max, false, 0},
            {" " + min, false, 0},
            {min + " ", false, 0},
            {"1e3", false, 0},
            {"0x10", false, 0},
            {"1.0", false, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(number.name) + " '" + c.value + "'");
            // The plan is there because --jobs is refused without one or a replay, and
            // --max-actions without one. When the option under test is --hours it appears twice,
            // and the later value is the one expected in the field.
            std::vector<const char*> args = {"--hours", "1",         "--plan",
                                             "p.txt",   number.name, c.value.c_str()};
            // Erasing elements 2 and 3 removes "--plan" and "p.txt", leaving "--hours 1 --every"
            // and the value. Its range alone then decides, not how --every goes with a plan.
            if (number.name == std::string_view("--every"))
                args.erase(args.begin() + 2, args.begin() + 4);
            SimOptions options;
            std::string error;
            const bool taken = parse(args, options, error);
            EXPECT_EQ(taken, c.taken) << error;
            // The wrong verdict has been reported by now, and neither the field nor the error
            // would mean anything for this case.
            if (taken != c.taken) continue;
            if (taken) {
                EXPECT_EQ(number.read(options), c.is);
            } else {
                // The option's name must stand at the very start of the error, not just somewhere
                // in it.
                EXPECT_EQ(error.rfind(number.name, 0), 0u) << error;
                EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            }
        }
    }
}

// In "7,3-5,4,0" the range gives 3, 4 and 5, the single 4 adds nothing, and 0 and 7 move to their
// places, which leaves 0, 3, 4, 5, 7. formatSeeds turns the run of three back into "3-5".
TEST(SimOptionsTest, ThePlanOptionsAreReadAndItsSeedsSortedEachOnce) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--hours", "9", "--plan", "p.txt", "--seeds", "7,3-5,4,0", "--jobs", "3",
                       "--max-actions", "2"},
                      options, error))
        << error;
    EXPECT_EQ(options.planPath, "p.txt");
    EXPECT_EQ(options.seeds, (std::vector<unsigned>{0, 3, 4, 5, 7}));
    EXPECT_EQ(options.jobs, 3);
    EXPECT_EQ(options.maxActions, 2);
    EXPECT_EQ(formatSeeds(options.seeds), "0, 3-5, 7");
}

// `item` `times` times, separated by commas.
std::string repeated(const std::string& item, int times) {
    // The list starts with one item and the loop adds times - 1 more, so ("7", 3) gives "7,7,7"
    // with no comma at the end. A count below 1 still gives one item.
    std::string list = item;
    for (int i = 1; i < times; ++i) list += "," + item;
    return list;
}

// The list owns its text, since some cases are built by repeated; the expected seeds are plain
// literals.
struct SeedList {
    std::string list;   // as --seeds takes it
    const char* seeds;  // the seeds taken, as formatSeeds writes them; null: refused
};

// Cuts the printed list to 60 characters, because a case such as 3000 repeats of "1-1000" runs to
// about 21000. A shorter list is printed whole.
std::ostream& operator<<(std::ostream& out, const SeedList& c) {
    return out << c.list.substr(0, 60);
}

class SimOptionsSeedsTest : public testing::TestWithParam<SeedList> {};

// The limit counts seeds, not the times they are named; ranges that overlap or
// touch become one, in order.
TEST_P(SimOptionsSeedsTest, EachSeedIsTakenOnceAndCountedOnceAgainstTheLimit) {
    SimOptions options;
    std::string error;
    const SeedList& c = GetParam();
    const bool taken =
        parse({"--hours", "9", "--plan", "p.txt", "--seeds", c.list.c_str()}, options, error);
    // Comparing the whole message makes sure the list was refused for its count and not for its
    // spelling.
    if (c.seeds == nullptr) {
        EXPECT_FALSE(taken);
        EXPECT_EQ(error, "--seeds: more than 1000 seeds");
        return;
    }
    ASSERT_TRUE(taken) << error;
    EXPECT_EQ(formatSeeds(options.seeds), c.seeds);
    EXPECT_TRUE(std::is_sorted(options.seeds.begin(), options.seeds.end()));
    // In a sorted list equal seeds are neighbours, so finding no equal pair proves that each
    // occurs once. is_sorted alone would let duplicates through, and the formatted text checks the
    // list only by way of formatSeeds.
    EXPECT_EQ(std::adjacent_find(options.seeds.begin(), options.seeds.end()), options.seeds.end());
}

// "10-20,5-9,21-25" has ranges that only touch and becomes "5-25"; in "1-3,7-9,2-8" the last range
// bridges the gap. Five thousand 7s are one seed and pass, while "0-999,1000" makes 1001 and
// fails. In the last case the repeated 5s count for nothing and the final 0 is the seed too many.
// The cases at 4294967295 sit where adding one to a 32-bit end would wrap to 0. formatSeeds writes
// two neighbours singly, as "4294967294, 4294967295" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimOptionsSeedsTest,
    testing::Values(SeedList{"1,1", "1"}, SeedList{"1-1000,1-1000,500-600", "1-1000"},
                    SeedList{repeated("7", 5000), "7"},
                    SeedList{repeated("1-1000", 3000) + ",1000,1", "1-1000"},
                    SeedList{"10-20,5-9,21-25", "5-25"}, SeedList{"1-3,7-9,2-8", "1-9"},
                    SeedList{"4294967295,4294967294,0,4294967295", "0, 4294967294, 4294967295"},
                    SeedList{"3-4294967295", nullptr}, SeedList{"0-999,1000", nullptr},
                    SeedList{"1-1000," + repeated("5", 3000) + ",0", nullptr}));

// The empty planPath is what sets a replay apart from a plan, as both fill seeds and jobs. The
// list is sorted here too: "4,1-2" becomes 1, 2, 4.
TEST(SimOptionsTest, SeedsWithActionsAndNoPlanAreAReplayOnEachSeed) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(
        parse({"--hours", "9", "--actions", "a.txt", "--seeds", "4,1-2", "--jobs", "3", "--quiet"},
              options, error))
        << error;
    EXPECT_TRUE(options.planPath.empty());
    EXPECT_TRUE(options.seedsGiven);
    EXPECT_EQ(options.seeds, (std::vector<unsigned>{1, 2, 4}));
    EXPECT_EQ(options.jobs, 3);
    EXPECT_EQ(options.actionsPath, "a.txt");
}

TEST(SimOptionsTest, APlanWithoutSeedsHoldsOnTheSeedGivenElseOnSeedsOneToEight) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--hours", "9", "--plan", "p.txt"}, options, error)) << error;
    EXPECT_EQ(formatSeeds(options.seeds), "1-8");
    // Zero can only come from the default, because "--jobs 0" is refused.
    EXPECT_EQ(options.jobs, 0);  // the cores available
    EXPECT_EQ(options.maxActions, DEFAULT_MAX_ACTIONS);
    SimOptions seeded;
    ASSERT_TRUE(parse({"--hours", "9", "--plan", "p.txt", "--seed", "12"}, seeded, error)) << error;
    // The braces make a list with the single element 12; parentheses would make twelve zeros.
    EXPECT_EQ(seeded.seeds, std::vector<unsigned>{12});
}

// --hours comes last to show that reading goes on correctly after an option that takes two values.
// The resource name is matched without regard to case.
TEST(SimOptionsTest, TheLedgerOptionsAreReadIntoTheirFields) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(
        parse({"--ledger", "l.csv", "--plot-ledger", "Carbon_Dioxide", "l.png", "--hours", "5"},
              options, error))
        << error;
    EXPECT_EQ(options.ledgerPath, "l.csv");
    EXPECT_EQ(options.plotLedgerResource, CARBON_DIOXIDE);
    EXPECT_EQ(options.plotLedgerPath, "l.png");
    EXPECT_EQ(options.hours, 5);
}

}  // namespace
