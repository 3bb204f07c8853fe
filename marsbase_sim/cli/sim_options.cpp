/*
 * Turns the command line into a SimOptions and writes the help text, both from the one table
 * OPTIONS. parseSimOptions looks each word up in the table, gathers its values and hands them to
 * readOption, which runs the option's own reader, if it has one, and then fills the field the row
 * points at. The rules between options are checked once all the words are read, because they
 * depend on which of a run, a plan search or a replay was asked for. Failures come back as false
 * with a message in `error`, and `options` may by then be partly filled. simHelp walks the same
 * rows, so a new row shows up in the parser and in the help together.
 */
#include "marsbase_sim/cli/sim_options.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <iterator>
#include <map>

#include "marsbase_sim/run/csv_names.h"
#include "marsbase_sim/text/numbers.h"
#include "marsbase_sim/text/quote.h"

namespace {

// ---- the readers of their own ------------------------------------------------

// A negative number of hours has a reason of its own; the range does the rest.
bool refuseNegativeHours(const std::string_view* values, SimOptions&, std::string& error) {
    // Only whether the parse succeeds matters; the number itself is dropped. "-5" is refused here,
    // while "-x" does not parse, returns true and is left to the general number message in
    // readOption.
    long long number = 0;
    if (!values[0].empty() && values[0][0] == '-' &&
        parseInteger(values[0], LLONG_MIN, -1, number)) {
        error = "--hours must not be negative: " + quote(values[0]);
        return false;
    }
    return true;
}

// --every 1 asks for nothing of a plan search, but on a terminal it asks for every row.
bool markEveryGiven(const std::string_view*, SimOptions& options, std::string&) {
    // This flag is kept out of the row's `given` column on purpose: isGiven trusts that column
    // before it compares values, so "--every 1" beside --plan would be refused if the flag stood
    // there.
    options.everyGiven = true;
    return true;
}

// Cuts the list at its commas and looks up each name, stopping at the first unknown one. Resources
// keep the order they were typed in, and one named twice is stored twice.
bool readPlotResources(const std::string_view* values, SimOptions& options, std::string& error) {
    std::string_view list = values[0];
    // Starting from nothing makes a repeated --plot-resources replace the earlier list, and turns
    // total and capacity off unless this list names them.
    options.plotResources.clear();
    options.plotTotal = options.plotCapacity = false;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        const int id = findCsvKey(RESOURCES, name);
        // These two words set flags instead of joining the list of ids. They are tested before `id
        // < 0` so that a failed resource lookup does not refuse them.
        if (sameCsvKey("total", name)) {
            options.plotTotal = true;
        } else if (sameCsvKey("capacity", name)) {
            options.plotCapacity = true;
        } else if (id < 0) {
            error = "--plot-resources: unknown resource " + quote(name);
            return false;
        } else {
            options.plotResources.push_back(static_cast<ResourceId>(id));
        }
        // Must leave before the prefix is removed: npos + 1 wraps to 0, so nothing would be cut
        // off and the last name would be read forever.
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return true;
}

// The resource of --plot-ledger; its file is the option's field.
bool readPlotLedgerResource(const std::string_view* values, SimOptions& options,
                            std::string& error) {
    // Reads only the first of the option's two values. readOption calls this before it stores the
    // second one, so an unknown resource is reported ahead of a bad file name.
    const int id = findCsvKey(RESOURCES, values[0]);
    if (id < 0) {
        error = "--plot-ledger: unknown resource " + quote(values[0]);
        return false;
    }
    options.plotLedgerResource = static_cast<ResourceId>(id);
    return true;
}

// "1-8", "1,2,5-7": seeds and ranges of seeds, separated by commas. A seed
// named twice is one seed of the limit: the list is kept as disjoint ranges,
// merged as they come, so that a long list of few seeds costs little.
bool readSeeds(const std::string_view* values, SimOptions& options, std::string& error) {
    std::string_view list = values[0];
    // long long rather than unsigned, so that `last + 1` and the lengths of ranges stay exact when
    // a range ends at UINT_MAX; in unsigned arithmetic that sum would wrap to 0.
    std::map<long long, long long> ranges;  // first seed -> last; none overlap or touch
    long long count = 0;                    // the seeds in `ranges`
    const std::string bad =
        "--seeds: not a seed S, a range S-T or a list of them separated by "
        "commas, each from 0 to " +
        std::to_string(UINT_MAX) + ": " + quote(values[0]);
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        // Without a dash both ends are parsed from the whole item, so "5" becomes the range 5-5
        // and needs no case of its own below.
        const std::size_t dash = item.find('-');
        long long first = 0, last = 0;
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
        // upper_bound finds the first range that starts after `first`. Since the stored ranges are
        // disjoint, only the one just before it can hold or touch `first`, and the walk steps back
        // to it if so.
        auto at = ranges.upper_bound(first);
        if (at != ranges.begin() && std::prev(at)->second + 1 >= first) --at;
        // Swallows every stored range that overlaps or touches the new one, taking its seeds off
        // the count. With 1-3 and 8-9 stored (count 5), the item 4-7 absorbs both: first becomes
        // 1, last 9 and count 0, and then 1-9 is stored with count 9.
        for (; at != ranges.end() && at->first <= last + 1; at = ranges.erase(at)) {
            first = std::min(first, at->first);
            last = std::max(last, at->second);
            count -= at->second - at->first + 1;
        }
        ranges.emplace(first, last);
        count += last - first + 1;
        // Checked on the ranges, before any seed is written out, so that an item such as
        // 0-4294967295 is refused without filling memory. Seeds named twice have been merged by
        // now and count once.
        if (count > MAX_PLAN_SEEDS) {
            error = "--seeds: more than " + std::to_string(MAX_PLAN_SEEDS) + " seeds";
            return false;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    // The map is ordered, so the seeds come out ascending and without repeats whatever order they
    // were typed in: "5-7,1,2" gives 1, 2, 5, 6, 7. formatSeeds finds its runs thanks to that
    // order. Nothing is stored until the whole list has passed.
    options.seeds.clear();
    for (const auto& [first, last] : ranges) {
        // The counter is wider than a seed: an unsigned one could never exceed a `last` of
        // UINT_MAX, and the loop would not end.
        for (long long seed = first; seed <= last; ++seed) {
            options.seeds.push_back(static_cast<unsigned>(seed));
        }
    }
    return true;
}

// ---- --help ----------------------------------------------------------------

constexpr const char* PROGRAM = "marsbase-sim";
constexpr std::size_t HELP_WIDTH = 80;          // columns of --help's lines
// Equals the length of "usage: marsbase-sim" plus one space, 19 + 1, so that continuation lines
// start under the first option. It has to follow PROGRAM if that changes.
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
    // Set when the last piece ended in a comma. In "a,b" the "b" then follows without a space; in
    // "a, b" the space after the comma yields an empty piece, which clears the flag, and "b" gets
    // its space back.
    bool glued = false;  // the next piece continues a word after its comma
    while (!words.empty()) {
        std::size_t end = words.find_first_of(" ,");
        const bool comma = end != std::string_view::npos && words[end] == ',';
        const std::string_view piece = words.substr(0, comma ? end + 1 : end);
        words.remove_prefix(end == std::string_view::npos ? words.size() : end + 1);
        // After padding or a line break no space is due. No second break is made there either, so
        // a piece wider than the line is written where it stands and runs over.
        const bool lineStart = text.empty() || text.back() == ' ' || text.back() == '\n';
        const std::size_t gap = lineStart || glued ? 0 : 1;
        // A line may fill column 80 exactly: at column 74 a piece of 5 characters fits with its
        // space, and one of 6 moves to the next line. The space is dropped at a break.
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
    return option.usage == OptionUsage::REQUIRED ? item : "[" + item + "]";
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

// The table's words for its cells.
constexpr OptionUsage REQUIRED = OptionUsage::REQUIRED, OPTIONAL = OptionUsage::OPTIONAL,
                      HIDDEN = OptionUsage::HIDDEN;
constexpr OptionMode BOTH = OptionMode::BOTH, RUN = OptionMode::RUN, PLAN = OptionMode::PLAN;
// A row with NO_FILE leaves the file role at its defaults; rowsFit and readOption then go by
// `kind` and by the row's path field.
constexpr FileRole NO_FILE{}, READ{FileRole::INPUT};
constexpr FileRole writes(OutputRole role, bool dashIsStandardOutput = false) {
    return {FileRole::OUTPUT, role, dashIsStandardOutput};
}
constexpr bool DASH_IS_STDOUT = true;  // "-" is standard output
constexpr FileRole writesPng(OutputRole role) { return {FileRole::OUTPUT, role, false, "PNG"}; }

}  // namespace

// clang-format off
constexpr OptionInfo OPTIONS[OPTION_COUNT] = {
    // name, short name, values, missing (null: "a value"), usage, mode, file,
    // given, field, range, reader, what --help says
    {"--hours", nullptr, "N", nullptr, REQUIRED, BOTH, NO_FILE, nullptr, &SimOptions::hours,
     {0, INT_MAX, "hours"}, refuseNegativeHours, "simulate N hours (required)"},
    {"--seed", nullptr, "S", nullptr, OPTIONAL, BOTH, NO_FILE, &SimOptions::seedGiven,
     &SimOptions::seed, {0, UINT_MAX}, nullptr,
     "seed the random generator with S (default: the clock, printed so that the run can be "
     "repeated)"},
    {"--actions", nullptr, "FILE", nullptr, OPTIONAL, RUN, READ, nullptr, &SimOptions::actionsPath,
     {}, nullptr,
     "apply the actions in FILE, one a line: H build ROW SLOT TYPE, H dismantle ROW or H react "
     "ROW REACTION"},
    {"--flows", nullptr, nullptr, nullptr, OPTIONAL, RUN, NO_FILE, &SimOptions::flows, {}, {},
     nullptr, "add the 24 last-day flows, flow_<name>"},
    {"--csv", nullptr, "FILE", nullptr, OPTIONAL, RUN, writes(OutputRole::TABLE, DASH_IS_STDOUT),
     nullptr, &SimOptions::csvPath, {}, nullptr,
     "write the table to FILE instead of standard output"},
    {"--every", nullptr, "K", nullptr, OPTIONAL, RUN, NO_FILE, nullptr, &SimOptions::every,
     {1, INT_MAX, "hours", true}, markEveryGiven, "write only hour 0, every K-th hour and the last"},
    {"--plot", nullptr, "FILE.png", nullptr, OPTIONAL, RUN, writesPng(OutputRole::CHART), nullptr,
     &SimOptions::plotPath, {}, nullptr, "draw the stocks over the run into FILE.png"},
    {"--plot-resources", nullptr, "a,b,c", nullptr, OPTIONAL, RUN, NO_FILE,
     &SimOptions::plotResourcesGiven, {}, {}, readPlotResources,
     "the chart's lines, by their CSV names, total and capacity among them (default: "
     "oxygen,water,food,hydroponic_nutrients,carbon_dioxide,organic_waste,total,capacity)"},
    {"--ledger", nullptr, "FILE.csv", nullptr, OPTIONAL, RUN, writes(OutputRole::LEDGER), nullptr,
     &SimOptions::ledgerPath, {}, nullptr,
     "write where every kilogram went, by day, resource and source, into FILE.csv, and a "
     "forecast to the summary"},
    {"--plot-ledger", nullptr, "RESOURCE FILE.png", "a resource and a file name", OPTIONAL, RUN,
     writesPng(OutputRole::LEDGER_CHART), nullptr, &SimOptions::plotLedgerPath, {},
     readPlotLedgerResource,
     "draw RESOURCE's daily production and consumption by source, and the kg refused, into "
     "FILE.png"},
    {"--quiet", nullptr, nullptr, nullptr, OPTIONAL, BOTH, NO_FILE, &SimOptions::quiet, {}, {},
     nullptr, "drop the simulation's console messages; the summary and the forecast stay"},
    {"--messages", nullptr, "FILE", nullptr, OPTIONAL, RUN, writes(OutputRole::MESSAGES), nullptr,
     &SimOptions::messagesPath, {}, nullptr, "write the simulation's console messages to FILE"},
    {"--plan", nullptr, "FILE", nullptr, OPTIONAL, PLAN, writes(OutputRole::PLAN, DASH_IS_STDOUT),
     nullptr, &SimOptions::planPath, {}, nullptr,
     "search for a plan that keeps the whole crew alive through --hours on every seed of "
     "--seeds, with the fewest actions found, then the fewest modules built, and write it to "
     "FILE ('-': standard output) as an action file; the plan and its outcome go to standard "
     "error"},
    {"--seeds", nullptr, "LIST", nullptr, OPTIONAL, PLAN, NO_FILE, &SimOptions::seedsGiven, {}, {},
     readSeeds,
     "the plan's seeds: S, S-T or a list of them separated by commas (default: --seed S, else "
     "1-8); with actions and no plan, the seeds to replay the actions on, each told how it "
     "ends"},
    {"--jobs", nullptr, "N", nullptr, OPTIONAL, PLAN, NO_FILE, nullptr, &SimOptions::jobs,
     {1, MAX_JOBS, "threads"}, nullptr,
     "search or replay on N threads (default: the cores available)"},
    {"--max-actions", nullptr, "N", nullptr, OPTIONAL, PLAN, NO_FILE, nullptr,
     &SimOptions::maxActions, {0, MAX_PLAN_ACTIONS}, nullptr,
     "search plans of at most N actions (default: 10)"},
    {"--help", "-h", nullptr, nullptr, HIDDEN, BOTH, NO_FILE, &SimOptions::help, {}, {}, nullptr,
     "print this help and exit"},
    {"--version", nullptr, nullptr, nullptr, HIDDEN, BOTH, NO_FILE, &SimOptions::version, {}, {},
     nullptr, "print the version and exit"},
};
// clang-format on

namespace {

// Checks of the table, made once by the compiler: every row is filled, the
// words an option reads fit the parser, its number fits its field, a file is
// named by a file name, and each output role is one option's, since the files
// are kept by role. An unsigned field has its mark of being given (isGiven).
constexpr bool rowsFit() {
    // Counts the options that write each output role. Rows that write no file add 0 to whatever
    // role their defaults name, so they do not disturb the count.
    int outputs[OUTPUT_ROLE_COUNT] = {};
    for (const OptionInfo& option : OPTIONS) {
        const NumberRange& range = option.range;
        outputs[static_cast<int>(option.file.output)] += option.file.kind == FileRole::OUTPUT;
        // A row left out of the table would be filled with nulls, which the test of the name
        // catches. The ranges are checked so that readOption's casts to int and unsigned cannot
        // lose anything.
        if (option.name == nullptr || option.valueCount() > MAX_VALUES ||
            (option.field.number != nullptr && (range.min < INT_MIN || range.max > INT_MAX)) ||
            (option.field.unsignedNumber != nullptr &&
             (range.min < 0 || range.max > UINT_MAX || option.given == nullptr)) ||
            (option.file.kind != FileRole::NONE && option.field.path == nullptr)) {
            return false;
        }
    }
    // Exactly one: 0 means a role no option can name a file for, 2 means two options competing for
    // the same place.
    for (int count : outputs) {
        if (count != 1) return false;
    }
    return true;
}
static_assert(rowsFit(), "an option of OPTIONS the parser or the output files cannot serve");

// Whether the last name of `path` has an extension that is not `format`'s
// ("out.jpg" for "PNG"); one without an extension ("chart", "/dev/null") has none.
bool otherExtension(std::string_view path, std::string_view format) {
    // The directory part is cut off first, so that the dot in "run.d/chart" is not taken for the
    // start of an extension.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A name with no dot, one that only begins with a dot (".png") and one that ends in a dot
    // ("chart.") count as having no extension, and are accepted.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    const std::string_view extension = name.substr(dot + 1);
    // The lengths are compared first because std::equal reads as many characters from `format` as
    // the extension has. Case is ignored, so "out.PNG" passes for "PNG"; the cast keeps negative
    // char values away from std::tolower.
    return extension.size() != format.size() ||
           !std::equal(extension.begin(), extension.end(), format.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Matches whole names only, so an abbreviation is not found and "--plot" cannot be mistaken for
// "--plot-ledger". The result points into OPTIONS, or is null when no row matches.
const OptionInfo* findOption(std::string_view word) {
    for (const OptionInfo& option : OPTIONS) {
        if (word == option.name || (option.shortName != nullptr && word == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// Reads an option's values into `options`: its own reader first, then the
// file name or the number of its field, then the mark that it was given.
bool readOption(const OptionInfo& option, const std::string_view* values, SimOptions& options,
                std::string& error) {
    // The special reader goes first so that its more precise message wins: "--hours -5" is told
    // that hours must not be negative, not that the number is out of range.
    if (option.read != nullptr && !option.read(values, options, error)) return false;
    const OptionField& field = option.field;
    const NumberRange& range = option.range;
    // The field always takes the last value. For "--plot-ledger oxygen out.png" that is "out.png",
    // the resource having gone to the option's own reader; an option without values gets an empty
    // one.
    const std::string_view value = option.valueCount() > 0 ? values[option.valueCount() - 1] : "";
    long long number = 0;
    if (field.path != nullptr) {
        // An empty path stands for "not asked for" in the later checks, as with planPath, so
        // "--plan=" has to be refused here rather than stored.
        if (value.empty()) {
            error = std::string(option.name) + " needs a file name";
            return false;
        }
        if (option.file.imageFormat != nullptr && otherExtension(value, option.file.imageFormat)) {
            std::string extension = option.file.imageFormat;
            for (char& c : extension)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            error = std::string(option.name) + " " + quote(value) + ": written as a " +
                    option.file.imageFormat + " image; name it FILE." + extension;
            return false;
        }
        options.*field.path = value;
    } else if (field.number != nullptr || field.unsignedNumber != nullptr) {
        if (!parseInteger(value, range.min, range.max, number)) {
            error = std::string(option.name) + ": not a whole number" +
                    (range.unit != nullptr ? std::string(" of ") + range.unit : "") +
                    (range.openEnded ? " of at least " + std::to_string(range.min)
                                     : " from " + std::to_string(range.min) + " to " +
                                           std::to_string(range.max)) +
                    ": " + quote(value);
            return false;
        }
        // Both casts are exact, because rowsFit has made the compiler check that the row's range
        // lies within the field's type.
        if (field.number != nullptr) {
            options.*field.number = static_cast<int>(number);
        } else {
            options.*field.unsignedNumber = static_cast<unsigned>(number);
        }
    }
    // Comes last, so that a refused value is not marked as given. For a plain flag such as --quiet
    // this is the whole effect, since its `given` is the flag itself.
    if (option.given != nullptr) options.*option.given = true;
    return true;
}

// Whether the command line moved the option's field from its default: "--csv -"
// and "--every 1" ask for nothing.
bool isGiven(const OptionInfo& option, const SimOptions& options) {
    static const SimOptions defaults;
    const OptionField& field = option.field;
    // The mark decides where there is one; otherwise the value is compared with its default. An
    // unsigned field needs no comparison below, as rowsFit demands a mark for it.
    if (option.given != nullptr) return options.*option.given;
    if (field.path != nullptr) return options.*field.path != defaults.*field.path;
    return field.number != nullptr && options.*field.number != defaults.*field.number;
}

}  // namespace

// The pieces are joined by the compiler, so MARSBASE_VERSION has to be defined as a string
// literal.
const char* const simVersion = "marsbase-sim (Mars Base) " MARSBASE_VERSION "\n";

std::string simHelp() {
    std::string text = std::string("usage: ") + PROGRAM;
    // The column is carried from one option to the next, because appendWrapped must know how full
    // the current line is. An item can itself be broken at the space between its name and its
    // values.
    std::size_t usageColumn = text.size();
    for (const OptionInfo& option : OPTIONS) {
        if (option.usage != OptionUsage::HIDDEN) {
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
        // At least two spaces must part the columns. "  --plot-resources a,b,c" is 24 wide and
        // just fits; the longer item of --plot-ledger gets a line to itself. Resetting the column
        // to 0 also keeps the unsigned subtraction below from wrapping.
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

// Reads the words from left to right and stops at the first error. A number or path given twice
// keeps its last value. Defaults that depend on other options are filled in at the end, once it is
// known what was given.
bool parseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // "--hours=1000": a long option's first value in its own word, as GNU programs take it.
        const std::size_t sign =
            word.substr(0, 2) == "--" ? word.find('=') : std::string_view::npos;
        const bool attached = sign != std::string_view::npos;
        const OptionInfo* option = findOption(word.substr(0, sign));
        if (option == nullptr) {
            error = word.substr(0, 1) == "-" ? "unknown option " + quote(word)
                                             : "unexpected argument " + quote(word);
            return false;
        }
        // Has to be settled before the attached text is put into `values`, since a flag would
        // otherwise swallow "--quiet=x" without a word.
        if (attached && option->valueCount() == 0) {
            error = std::string(option->name) + " takes no value: " + quote(word);
            return false;
        }
        std::string_view values[MAX_VALUES];
        int given = 0;  // values read so far
        if (attached) values[given++] = word.substr(sign + 1);
        // `argc - 1 - i` words are left after this one. For "--plot-ledger=oxygen" one value is
        // already there, so one more word is enough; when --hours is the last word, 0 < 1 and the
        // error is given.
        if (argc - 1 - i < option->valueCount() - given) {
            error = std::string(option->name) + " needs " +
                    (option->missing != nullptr ? option->missing : "a value");
            return false;
        }
        // Words are taken as values whatever they look like, so "-" reaches --csv and "-5" reaches
        // the check of --hours. Moving `i` on keeps the outer loop from reading them as options.
        while (given < option->valueCount()) {
            values[given++] = argv[++i];
        }
        if (!readOption(*option, values, options, error)) {
            return false;
        }
    }
    // Asked only after every word is read, so a bad option is still refused beside --help, while a
    // missing --hours and clashes between options are not.
    if (options.help || options.version) {
        return true;
    }
    // Still negative means the option was not given: the row's range starts at 0, so readOption
    // cannot store such a value.
    if (options.hours < 0) {
        error = "--hours N is required";
        return false;
    }
    if (options.plotResourcesGiven && options.plotPath.empty()) {
        error = "--plot-resources needs --plot FILE.png";
        return false;
    }
    // A plan search runs many bases of its own: what one run writes has no place in it,
    // and what the search takes means nothing to a run.
    const bool plan = !options.planPath.empty();
    // --seeds with --actions and no --plan replays the actions on each seed: it
    // takes the seeds and the threads of a search, and writes nothing of a run.
    const bool replay = !plan && options.seedsGiven && !options.actionsPath.empty();
    // Walks the table rather than the command line, so of several misplaced options the one that
    // comes first in OPTIONS is reported.
    for (const OptionInfo& option : OPTIONS) {
        const bool searching = option.mode == OptionMode::PLAN;
        // A replay refuses the options of a run except --actions, and of the search's options only
        // --max-actions; a plan refuses those of a run, and a plain run those of a plan. So
        // "--plan p --csv out.csv" fails, but "--plan p --csv -" passes because isGiven sees the
        // default.
        const bool misplaced = replay ? (option.mode == OptionMode::RUN &&
                                         option.field.path != &SimOptions::actionsPath) ||
                                            option.field.number == &SimOptions::maxActions
                                      : option.mode == (plan ? OptionMode::RUN : OptionMode::PLAN);
        if (misplaced && isGiven(option, options)) {
            // The options are told apart by the field or mark their row points at. This wording
            // serves plan options used without a plan, and in a replay it is reached only for
            // --max-actions.
            const char* needs = option.given == &SimOptions::seedsGiven
                                    ? " needs --plan FILE or --actions FILE"
                                : option.field.number == &SimOptions::jobs
                                    ? " needs --plan FILE, or --seeds LIST with --actions FILE"
                                    : " needs --plan FILE";
            error = option.name +
                    std::string(plan ? " cannot go with --plan: replay the plan with "
                                       "--actions for that"
                                : replay && !searching
                                    ? " cannot go with --seeds: replay one seed with --seed "
                                      "for that"
                                    : needs);
            return false;
        }
    }
    if (options.seedGiven && options.seedsGiven) {  // the plan's seeds would drop --seed
        error = "--seed S and --seeds LIST cannot go together";
        return false;
    }
    if (plan) {
        // 0 is a valid request, a plan without actions, so a negative value is what tells that the
        // option was not given.
        if (options.maxActions < 0) {
            options.maxActions = DEFAULT_MAX_ACTIONS;
        }
        // Only a plan fills in missing seeds. A replay has --seeds by definition, and a plain run
        // leaves the list empty and goes by `seed`.
        if (!options.seedsGiven) {
            if (options.seedGiven) {
                options.seeds = {options.seed};
            } else {
                options.seeds.assign(std::begin(DEFAULT_PLAN_SEEDS), std::end(DEFAULT_PLAN_SEEDS));
            }
        }
    }
    if (options.quiet && !options.messagesPath.empty()) {
        error = "--quiet and --messages FILE cannot go together";
        return false;
    }
    // Asks the mark and not whether the list is empty: "--plot-resources total" rightly leaves no
    // resources, and the defaults must not be added to it.
    if (!options.plotResourcesGiven) {
        options.plotResources.assign(std::begin(DEFAULT_PLOT_RESOURCES),
                                     std::end(DEFAULT_PLOT_RESOURCES));
    }
    return true;
}

// Writes a run of three or more consecutive seeds as a range and shorter ones singly: 1, 2, 5, 6,
// 7 becomes "1, 2, 5-7". Runs are found between neighbours only, so the list should be ascending
// to come out short; an empty list gives an empty text.
std::string formatSeeds(const std::vector<unsigned>& seeds) {
    std::string text;
    for (std::size_t i = 0; i < seeds.size();) {
        // `j` moves to the last seed of the run that starts at `i`. For the seeds above, i = 0
        // stops at j = 1, a pair, and i = 2 stops at j = 4, a range.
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
