/*
 * Turns the command line into SimOptions, driven by the table OPTIONS, whose rows hold an option's
 * spelling, the number of its values, its help text and the function that stores it.
 * parseSimOptions looks up each word and passes the values after it to that function; simHelp
 * prints from the same rows, so a new row reaches both. A setter judges its own values alone.
 * Rules between options and the defaults wait until all words are read, since options may come in
 * any order. The first fault ends the parse with its reason in `error`.
 */
#include "marsbase_sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "marsbase_sim/csv_keys.h"
#include "marsbase_sim/quote.h"

// The whole text must be the number: from_chars skips no leading space and takes no plus sign,
// `end != last` refuses a tail as in "12h", and a number too large for long long comes back as an
// error in `ec`. `value` is written only on success.
bool parseInteger(std::string_view text, long long min, long long max, long long& value) {
    long long parsed = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, parsed);
    if (ec != std::errc() || end != last || text.empty() || parsed < min || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}

namespace {

// ---- what each option does to SimOptions ---------------------------------

bool setHours(const std::string_view* values, SimOptions& options, std::string& error) {
    const std::string_view value = values[0];
    long long number = 0;
    // Negative numbers are tried first, only to give them a message of their own: "-5" is caught
    // here. "-0" is not below zero, so it passes on and is taken as 0, while "-x" fails both tries
    // and gets the general message.
    if (!value.empty() && value[0] == '-' && parseInteger(value, LLONG_MIN, -1, number)) {
        error = "--hours must not be negative: " + quote(value);
        return false;
    }
    if (!parseInteger(value, 0, INT_MAX, number)) {
        error = "--hours: not a whole number of hours from 0 to " + std::to_string(INT_MAX) + ": " +
                quote(value);
        return false;
    }
    options.hours = static_cast<int>(number);
    return true;
}

bool setSeed(const std::string_view* values, SimOptions& options, std::string& error) {
    long long number = 0;
    if (!parseInteger(values[0], 0, UINT_MAX, number)) {
        error = "--seed: not a whole number from 0 to " + std::to_string(UINT_MAX) + ": " +
                quote(values[0]);
        return false;
    }
    // Every unsigned value is a possible seed, so none can stand for "not given"; this flag tells
    // parseSimOptions whether a plan should use the seed.
    options.seedGiven = true;
    options.seed = static_cast<unsigned>(number);
    return true;
}

bool setEvery(const std::string_view* values, SimOptions& options, std::string& error) {
    long long number = 0;
    if (!parseInteger(values[0], 1, INT_MAX, number)) {
        error = "--every: not a whole number of hours of at least 1: " + quote(values[0]);
        return false;
    }
    options.every = static_cast<int>(number);
    return true;
}

// A file name, which must not be empty.
bool setPath(std::string_view option, std::string_view value, std::string& path,
             std::string& error) {
    // parseSimOptions reads an empty plotPath or planPath as an option that was not given, so an
    // empty name let through here would make the option vanish without a word.
    if (value.empty()) {
        error = std::string(option) + " needs a file name";
        return false;
    }
    path = value;
    return true;
}

bool setActions(const std::string_view* values, SimOptions& options, std::string& error) {
    return setPath("--actions", values[0], options.actionsPath, error);
}

bool setCsv(const std::string_view* values, SimOptions& options, std::string& error) {
    // The name "-" stores the very value that parseSimOptions takes to mean no --csv.
    return setPath("--csv", values[0], options.csvPath, error);
}

bool setPlot(const std::string_view* values, SimOptions& options, std::string& error) {
    return setPath("--plot", values[0], options.plotPath, error);
}

bool setLedger(const std::string_view* values, SimOptions& options, std::string& error) {
    return setPath("--ledger", values[0], options.ledgerPath, error);
}

// The options without values keep the same parameters as the others, unnamed, because
// parseSimOptions calls every setter through the one `apply` member.
bool setFlows(const std::string_view*, SimOptions& options, std::string&) {
    options.flows = true;
    return true;
}

bool setHelp(const std::string_view*, SimOptions& options, std::string&) {
    options.help = true;
    return true;
}

bool setVersion(const std::string_view*, SimOptions& options, std::string&) {
    options.version = true;
    return true;
}

bool setPlotResources(const std::string_view* values, SimOptions& options, std::string& error) {
    std::string_view list = values[0];
    // The list replaces what was there instead of adding to it, so a second --plot-resources
    // overrides the first, and total and capacity are drawn only when this list names them.
    options.plotResources.clear();
    options.plotTotal = options.plotCapacity = false;
    while (true) {
        const std::size_t comma = list.find(',');
        // Without a comma left, `comma` is npos and substr takes the rest of the list. A doubled
        // or trailing comma gives an empty name, which ends in the "unknown resource" message.
        const std::string_view name = list.substr(0, comma);
        const int id = findCsvKey(RESOURCES, name);
        // "total" and "capacity" are columns of the table but no ResourceId, so they are tested
        // before a failed search in RESOURCES counts as an error.
        if (sameCsvKey("total", name)) {
            options.plotTotal = true;
        } else if (sameCsvKey("capacity", name)) {
            options.plotCapacity = true;
        } else if (id < 0) {
            error = "--plot-resources: unknown resource " + quote(name);
            return false;
        } else {
            // The ids keep the order of the list, and a name given twice is stored twice.
            options.plotResources.push_back(static_cast<ResourceId>(id));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    options.plotResourcesGiven = true;
    return true;
}

bool setPlotLedger(const std::string_view* values, SimOptions& options, std::string& error) {
    // values[0] is the resource and values[1] the file; both are there because the parser has
    // checked valueCount, which is 2 in this option's row.
    const int id = findCsvKey(RESOURCES, values[0]);
    if (id < 0) {
        error = "--plot-ledger: unknown resource " + quote(values[0]);
        return false;
    }
    options.plotLedgerResource = static_cast<ResourceId>(id);
    return setPath("--plot-ledger", values[1], options.plotLedgerPath, error);
}

bool setQuiet(const std::string_view*, SimOptions& options, std::string&) {
    options.quiet = true;
    return true;
}

bool setMessages(const std::string_view* values, SimOptions& options, std::string& error) {
    return setPath("--messages", values[0], options.messagesPath, error);
}

bool setPlan(const std::string_view* values, SimOptions& options, std::string& error) {
    return setPath("--plan", values[0], options.planPath, error);
}

// "1-8", "1,2,5-7": seeds and ranges of seeds, separated by commas.
bool setSeeds(const std::string_view* values, SimOptions& options, std::string& error) {
    std::string_view list = values[0];
    std::vector<unsigned> seeds;
    // Made before the loop, since it quotes the whole list and not just the item that fails.
    const std::string bad =
        "--seeds: not a seed S, a range S-T or a list of them separated by "
        "commas, each from 0 to " +
        std::to_string(UINT_MAX) + ": " + quote(values[0]);
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        const std::size_t dash = item.find('-');
        long long first = 0, last = 0;
        // Without a dash both ends read the whole item, so "5" is the range 5 to 5. "5-7" gives 5
        // and 7; "-3" has an empty first end and "1-2-3" a second end of "2-3", so both are
        // refused.
        if (!parseInteger(item.substr(0, dash), 0, UINT_MAX, first) ||
            !parseInteger(
                dash == std::string_view::npos ? item.substr(0, dash) : item.substr(dash + 1), 0,
                UINT_MAX, last)) {
            error = bad;
            return false;
        }
        if (last < first) {
            error = "--seeds: the range " + quote(item) + " runs backwards";
            return false;
        }
        // The count is checked before the seeds are stored, so a range of billions costs no
        // memory. Seeds named twice count twice here: "1-3,2" counts as 4, though 3 remain after
        // the duplicates go.
        if (last - first + 1 + static_cast<long long>(seeds.size()) > MAX_PLAN_SEEDS) {
            error = "--seeds: more than " + std::to_string(MAX_PLAN_SEEDS) + " seeds";
            return false;
        }
        for (long long seed = first; seed <= last; ++seed) {
            seeds.push_back(static_cast<unsigned>(seed));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    // "3,1-2,2" becomes 1, 2, 3. unique drops only neighbours that are equal, so the sort has to
    // come first; formatSeeds also needs the ascending order to find its ranges.
    std::sort(seeds.begin(), seeds.end());
    seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
    options.seeds = seeds;
    options.seedsGiven = true;
    return true;
}

bool setJobs(const std::string_view* values, SimOptions& options, std::string& error) {
    long long number = 0;
    // The least value is 1, which leaves 0 free to mean "not given" where parseSimOptions tests
    // `jobs`.
    if (!parseInteger(values[0], 1, MAX_JOBS, number)) {
        error = "--jobs: not a whole number of threads from 1 to " + std::to_string(MAX_JOBS) +
                ": " + quote(values[0]);
        return false;
    }
    options.jobs = static_cast<int>(number);
    return true;
}

bool setMaxActions(const std::string_view* values, SimOptions& options, std::string& error) {
    long long number = 0;
    // Here 0 is a valid answer, a plan without actions, so it is a negative maxActions that means
    // "not given".
    if (!parseInteger(values[0], 0, MAX_PLAN_ACTIONS, number)) {
        error = "--max-actions: not a whole number from 0 to " + std::to_string(MAX_PLAN_ACTIONS) +
                ": " + quote(values[0]);
        return false;
    }
    options.maxActions = static_cast<int>(number);
    return true;
}

// ---- --help ----------------------------------------------------------------

constexpr const char* PROGRAM = "marsbase-sim";
constexpr std::size_t HELP_WIDTH = 80;          // columns of --help's lines
constexpr std::size_t USAGE_INDENT = 20;        // the usage's continuation lines
constexpr std::size_t OPTION_HELP_COLUMN = 26;  // where an option's text starts

constexpr const char* DESCRIPTION =
    "Runs the simulation of Mars Base without a screen and writes the base's\n"
    "stocks as CSV, one row for hour 0 and one after every hour.\n";

constexpr const char* EXIT_STATUS =
    "Each output file is written whole, and only when the run succeeds; a run that\n"
    "fails or is interrupted leaves every file as it was.\n"
    "\n"
    "Exit status: 0 when the run is done or the plan written, 1 when an output\n"
    "(standard output and error included) cannot be written during or after the\n"
    "run or memory runs out, 2 for bad options or actions, for an action the game\n"
    "refuses, for an output path that cannot be written and for two options that\n"
    "name one file.\n"
    "\n"
    "The manual page marsbase-sim(6) tells more.\n";

// Appends `words` to `text`, breaking lines before HELP_WIDTH at a space or
// after a comma; a new line starts with `indent` spaces, and `column` is where
// the current line stands.
void appendWrapped(std::string& text, std::string_view words, std::size_t indent,
                   std::size_t& column) {
    bool glued = false;  // the next piece continues a word after its comma
    while (!words.empty()) {
        // A piece ends before a space, which is dropped, or after a comma, which stays with it. In
        // "a, b" the pieces are "a,", an empty one and "b": the empty one follows the comma
        // without a gap and clears `glued`, so "b" gets its space back.
        std::size_t end = words.find_first_of(" ,");
        const bool comma = end != std::string_view::npos && words[end] == ',';
        const std::string_view piece = words.substr(0, comma ? end + 1 : end);
        words.remove_prefix(end == std::string_view::npos ? words.size() : end + 1);
        const bool lineStart = text.empty() || text.back() == ' ' || text.back() == '\n';
        const std::size_t gap = lineStart || glued ? 0 : 1;
        // A line may fill HELP_WIDTH exactly: at column 76 a word of 3 letters ends at 80 and
        // stays, one of 4 moves to the next line. A piece is never cut, so one wider than the room
        // after the indent runs past the width.
        if (!lineStart && column + gap + piece.size() > HELP_WIDTH) {
            text += '\n';
            text.append(indent, ' ');
            column = indent;
        } else if (gap != 0) {
            text += ' ';
            ++column;
        }
        text += piece;
        column += piece.size();
        glued = comma;
    }
}

// "--hours N", "[--seed S]": how the usage line shows an option.
std::string usageItem(const OptionInfo& option) {
    std::string item = option.name;
    if (option.values != nullptr) {
        item = item + " " + option.values;
    }
    return option.required ? item : "[" + item + "]";
}

// "  --hours N", "  -h, --help": the option's left column in the list.
std::string listItem(const OptionInfo& option) {
    std::string item = "  ";
    if (option.shortName != nullptr) {
        item = item + option.shortName + ", ";
    }
    item += option.name;
    if (option.values != nullptr) {
        item = item + " " + option.values;
    }
    return item;
}

// The most values any option takes.
constexpr int MAX_VALUES = 2;

}  // namespace

// clang-format off
constexpr OptionInfo OPTIONS[] = {
    // name                short  values                valueCount  missing                       required  inUsage
    {"--hours",            nullptr, "N",                  1, "a value",                     true,  true,
     "simulate N hours (required)", setHours},
    {"--seed",             nullptr, "S",                  1, "a value",                     false, true,
     "seed the random generator with S (default: the clock, printed so that the run can be repeated)",
     setSeed},
    {"--actions",          nullptr, "FILE",               1, "a value",                     false, true,
     "apply the actions in FILE, one a line: H build ROW SLOT TYPE, H dismantle ROW or H react "
     "ROW REACTION", setActions},
    {"--flows",            nullptr, nullptr,              0, nullptr,                       false, true,
     "add the 24 last-day flows, flow_<name>", setFlows},
    {"--csv",              nullptr, "FILE",               1, "a value",                     false, true,
     "write the table to FILE instead of standard output", setCsv},
    {"--every",            nullptr, "K",                  1, "a value",                     false, true,
     "write only hour 0, every K-th hour and the last", setEvery},
    {"--plot",             nullptr, "FILE.png",           1, "a value",                     false, true,
     "draw the stocks over the run into FILE.png", setPlot},
    {"--plot-resources",   nullptr, "a,b,c",              1, "a value",                     false, true,
     "the chart's lines, by their CSV names, total and capacity among them (default: "
     "oxygen,water,food,hydroponic_nutrients,carbon_dioxide,organic_waste,total,capacity)",
     setPlotResources},
    {"--ledger",           nullptr, "FILE.csv",           1, "a value",                     false, true,
     "write where every kilogram went, by day, resource and source, into FILE.csv, and a "
     "forecast to the summary", setLedger},
    {"--plot-ledger",      nullptr, "RESOURCE FILE.png",  2, "a resource and a file name",  false, true,
     "draw RESOURCE's daily production and consumption by source, and the kg refused, into "
     "FILE.png", setPlotLedger},
    {"--quiet",            nullptr, nullptr,              0, nullptr,                       false, true,
     "drop the simulation's console messages; the summary and the forecast stay", setQuiet},
    {"--messages",         nullptr, "FILE",               1, "a value",                     false, true,
     "write the simulation's console messages to FILE", setMessages},
    {"--plan",             nullptr, "FILE",               1, "a value",                     false, true,
     "search for the plan that keeps the whole crew alive through --hours on every seed of "
     "--seeds with the fewest actions, then the fewest modules built, and write it to FILE as "
     "an action file; the plan and its outcome go to standard error", setPlan},
    {"--seeds",            nullptr, "LIST",               1, "a value",                     false, true,
     "the plan's seeds: S, S-T or a list of them separated by commas (default: --seed S, else "
     "1-8)", setSeeds},
    {"--jobs",             nullptr, "N",                  1, "a value",                     false, true,
     "search on N threads (default: the cores available)", setJobs},
    {"--max-actions",      nullptr, "N",                  1, "a value",                     false, true,
     "search plans of at most N actions (default: 10)", setMaxActions},
    {"--help",             "-h",    nullptr,              0, nullptr,                       false, false,
     "print this help and exit", setHelp},
    {"--version",          nullptr, nullptr,              0, nullptr,                       false, false,
     "print the version and exit", setVersion},
};
// clang-format on

const int OPTION_COUNT = static_cast<int>(std::size(OPTIONS));

namespace {

// Run by the compiler for the static_assert below: parseSimOptions copies valueCount words into an
// array of MAX_VALUES, so a row asking for more would write past its end.
constexpr bool valuesFit() {
    for (const OptionInfo& option : OPTIONS) {
        if (option.valueCount > MAX_VALUES) return false;
    }
    return true;
}
static_assert(valuesFit(), "the parser reads at most MAX_VALUES words after an option");

}  // namespace

namespace {

// The word must match a name in full, case included. "--hours=5" and shortened names are therefore
// unknown options, and a value is always a word of its own.
const OptionInfo* findOption(std::string_view word) {
    for (const OptionInfo& option : OPTIONS) {
        if (word == option.name || (option.shortName != nullptr && word == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

// MARSBASE_VERSION has to be defined as a string literal when this is compiled, because the three
// pieces are joined by being written side by side.
const char* const simVersion = "marsbase-sim (Mars Base) " MARSBASE_VERSION "\n";

std::string simHelp() {
    std::string text = std::string("usage: ") + PROGRAM;
    // One column count runs through all the calls below, so each item goes on where the last one
    // ended.
    std::size_t usageColumn = text.size();
    for (const OptionInfo& option : OPTIONS) {
        if (option.inUsage) {
            appendWrapped(text, usageItem(option), USAGE_INDENT, usageColumn);
        }
    }
    text += "\n\n";
    text += DESCRIPTION;
    text += "\nOptions:\n";
    for (const OptionInfo& option : OPTIONS) {
        const std::string item = listItem(option);
        text += item;
        std::size_t column = item.size();
        // The text needs two spaces before it. "  --plot-resources a,b,c" is 24 wide and just fits
        // before column 26; "  --plot-ledger RESOURCE FILE.png" is 33 wide, so its text starts on
        // the next line. Without this branch the unsigned subtraction below would wrap for such an
        // item.
        if (column + 2 > OPTION_HELP_COLUMN) {
            text += '\n';
            column = 0;
        }
        text.append(OPTION_HELP_COLUMN - column, ' ');
        column = OPTION_HELP_COLUMN;
        appendWrapped(text, option.help, OPTION_HELP_COLUMN, column);
        text += '\n';
    }
    text += '\n';
    text += EXIT_STATUS;
    return text;
}

bool parseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const OptionInfo* option = findOption(word);
        if (option == nullptr) {
            // A word that begins with a dash, "-" alone included, is reported as an option;
            // anything else is a stray argument, since values are taken together with their
            // option.
            error = word.substr(0, 1) == "-" ? "unknown option " + quote(word)
                                             : "unexpected argument " + quote(word);
            return false;
        }
        // argc - 1 - i is the number of words left. In "marsbase-sim --flows --hours", argc is 3
        // and i is 2, so 0 words are left where --hours needs 1. Only the number is checked: in
        // "--csv --flows" the second word becomes the file name.
        if (argc - 1 - i < option->valueCount) {
            error = std::string(option->name) + " needs " + option->missing;
            return false;
        }
        std::string_view values[MAX_VALUES];
        for (int k = 0; k < option->valueCount; ++k) {
            // Moving i here makes the outer loop go on after the values.
            values[k] = argv[++i];
        }
        // Options are applied in the order given, so of an option given twice the last value
        // stands.
        if (!option->apply(values, options, error)) {
            return false;
        }
    }
    // Help and version need no --hours, so the rules below are skipped and the defaults stay
    // unfilled. The loop has still read every word, so a bad option beside --help is an error.
    if (options.help || options.version) {
        return true;
    }
    // setHours refuses negative numbers, so a negative value here can only mean that --hours was
    // not given.
    if (options.hours < 0) {
        error = "--hours N is required";
        return false;
    }
    if (options.plotResourcesGiven && options.plotPath.empty()) {
        error = "--plot-resources needs --plot FILE.png";
        return false;
    }
    if (!options.planPath.empty()) {
        // The search runs many bases of its own; what one run writes has no place in it.
        const std::pair<bool, const char*> runOnly[] = {
            {!options.actionsPath.empty(), "--actions"},
            {options.flows, "--flows"},
            {options.csvPath != "-", "--csv"},
            {options.every != 1, "--every"},
            {!options.plotPath.empty(), "--plot"},
            {!options.ledgerPath.empty(), "--ledger"},
            {!options.plotLedgerPath.empty(), "--plot-ledger"},
            {!options.messagesPath.empty(), "--messages"},
        };
        // The first entry that was given is the one named. --csv and --every are told by their
        // values and not by a flag, so "--every 1" passes as if it had not been given.
        for (const auto& [given, name] : runOnly) {
            if (given) {
                error = std::string(name) +
                        " cannot go with --plan: replay the plan with --actions for that";
                return false;
            }
        }
        // The default is filled in only for a plan; set any earlier, it would look like a given
        // --max-actions to the check in the other branch.
        if (options.maxActions < 0) {
            options.maxActions = DEFAULT_MAX_ACTIONS;
        }
        // --seeds comes before --seed, and --seed before the default list, so with both options
        // given --seed does not change the plan's seeds.
        if (!options.seedsGiven) {
            if (options.seedGiven) {
                options.seeds = {options.seed};
            } else {
                options.seeds.assign(std::begin(DEFAULT_PLAN_SEEDS), std::end(DEFAULT_PLAN_SEEDS));
            }
        }
    } else {
        const std::pair<bool, const char*> planOnly[] = {
            {options.seedsGiven, "--seeds"},
            {options.jobs != 0, "--jobs"},
            {options.maxActions >= 0, "--max-actions"},
        };
        for (const auto& [given, name] : planOnly) {
            if (given) {
                error = std::string(name) + " needs --plan FILE";
                return false;
            }
        }
    }
    if (options.quiet && !options.messagesPath.empty()) {
        error = "--quiet and --messages FILE cannot go together";
        return false;
    }
    // The flag decides, not an empty list: "--plot-resources total" leaves plotResources empty on
    // purpose, and the defaults must not come back.
    if (!options.plotResourcesGiven) {
        options.plotResources.assign(std::begin(DEFAULT_PLOT_RESOURCES),
                                     std::end(DEFAULT_PLOT_RESOURCES));
    }
    return true;
}

// Expects the seeds ascending. 1, 2, 3, 5, 6, 9 becomes "1-3, 5, 6, 9": i and j are the ends of a
// run of consecutive seeds, and a run of only two is written as two seeds. An empty list gives an
// empty text.
std::string formatSeeds(const std::vector<unsigned>& seeds) {
    std::string text;
    for (std::size_t i = 0; i < seeds.size();) {
        std::size_t j = i;
        while (j + 1 < seeds.size() && seeds[j + 1] == seeds[j] + 1) ++j;
        text += (text.empty() ? "" : ", ") + std::to_string(seeds[i]);
        if (j >= i + 2) {
            text += "-" + std::to_string(seeds[j]);
        } else if (j == i + 1) {
            text += ", " + std::to_string(seeds[j]);
        }
        i = j + 1;
    }
    return text;
}
