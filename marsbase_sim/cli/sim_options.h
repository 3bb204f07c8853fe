#ifndef MARSBASE_MARSBASE_SIM_CLI_SIM_OPTIONS_H
#define MARSBASE_MARSBASE_SIM_CLI_SIM_OPTIONS_H

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "sim/resource_store.h"

// Limits of the plan search's options.
constexpr int DEFAULT_MAX_ACTIONS = 10;
constexpr int MAX_PLAN_ACTIONS = 100;
constexpr int MAX_PLAN_SEEDS = 1000;
constexpr int MAX_JOBS = 1024;
// The seeds of a plan when neither --seeds nor --seed is given.
constexpr unsigned DEFAULT_PLAN_SEEDS[] = {1, 2, 3, 4, 5, 6, 7, 8};

// The command line of marsbase-sim.
struct SimOptions {
    int hours = -1;          // hours to simulate; -1 until --hours is given
    bool seedGiven = false;  // without --seed the clock seeds the farms' draws, as in the game
    unsigned seed = 0;
    std::string actionsPath;    // empty: no actions
    bool flows = false;         // add the 24 flow_<name> columns
    std::string csvPath = "-";  // "-": standard output
    int every = 1;              // print hour 0, every K-th hour and the last hour
    bool everyGiven = false;    // --every given, 1 too: a terminal gets the rows asked for
    std::string plotPath;       // empty: no chart
    bool plotResourcesGiven = false;
    std::vector<ResourceId> plotResources;  // the chart's stock lines, in the order given
    bool plotTotal = true;                  // the chart's store panel: the total,
    bool plotCapacity = true;               // and the capacity
    std::string ledgerPath;                 // empty: no ledger table
    std::string plotLedgerPath;             // empty: no ledger chart
    ResourceId plotLedgerResource = OXYGEN;
    bool quiet = false;        // drop the simulation's console messages
    std::string messagesPath;  // empty: the console messages go to their usual stream
    std::string planPath;      // empty: no plan search; else where the plan goes
    bool seedsGiven = false;
    std::vector<unsigned> seeds;  // the plan's seeds, ascending, each once
    int jobs = 0;                 // threads of the plan search; 0: the cores available
    int maxActions = -1;          // the longest plan the search makes; -1 until given
    bool help = false;            // print the usage and the option list, run nothing
    bool version = false;         // print the version, run nothing
};

enum class OptionMode { BOTH, RUN, PLAN };  // an option's command: a run, --plan or both
enum class OptionUsage { REQUIRED, OPTIONAL, HIDDEN };  // how the usage line shows it

// The roles of the files a run writes, by the option that names each.
enum class OutputRole { TABLE, LEDGER, LEDGER_CHART, CHART, MESSAGES, PLAN };
constexpr int OUTPUT_ROLE_COUNT = static_cast<int>(OutputRole::PLAN) + 1;

// What the file an option names is to the run; each OutputRole is one option's.
struct FileRole {
    enum Kind { NONE, INPUT, OUTPUT } kind = NONE;
    OutputRole output = OutputRole::TABLE;  // OUTPUT: which file
    bool dashIsStandardOutput = false;      // OUTPUT: "-" is standard output, not a file named "-"
    // OUTPUT: an image's format, "PNG": its name ends in .png (any case) or has no extension.
    const char* imageFormat = nullptr;
};

// The field of SimOptions that an option's last value goes into, if any.
struct OptionField {
    constexpr OptionField() = default;
    constexpr OptionField(std::string SimOptions::*field) : path(field) {}
    constexpr OptionField(int SimOptions::*field) : number(field) {}
    constexpr OptionField(unsigned SimOptions::*field) : unsignedNumber(field) {}
    std::string SimOptions::*path = nullptr;  // a file name, which must not be empty
    int SimOptions::*number = nullptr;        // a whole number in the option's range
    unsigned SimOptions::*unsignedNumber = nullptr;
};

// The whole numbers an option takes, and how its error names them: "a whole
// number of hours from 0 to 2147483647", "a whole number of hours of at least 1".
struct NumberRange {
    long long min = 0, max = 0;
    const char* unit = nullptr;  // "hours", or null
    bool openEnded = false;      // the error names the least only
};

// One option of the command line: how it is spelt, what follows it, which
// command it belongs to, what it does to SimOptions and what --help says of
// it. The parser, --help, the output files and the fuzz target read OPTIONS.
struct OptionInfo {
    const char* name;       // "--hours"
    const char* shortName;  // "-h", or null
    const char* values;     // the words that follow, as --help names them ("N"), or null
    const char* missing;    // what the error names when they do not follow; null: "a value"
    OptionUsage usage;
    OptionMode mode;
    FileRole file;            // what the file of `field` is to the run
    bool SimOptions::*given;  // set once the option is read, or null
    OptionField field;
    NumberRange range;  // a number field's
    // A reader of its own, run before `field` is set, for what is more than a
    // file name or a number. On bad input returns false with a one-line reason.
    bool (*read)(const std::string_view* values, SimOptions& options, std::string& error);
    const char* help;  // what --help says, one paragraph (wrapped when printed)

    constexpr int valueCount() const {  // the words of `values`
        int count = values != nullptr;
        for (const char* c = values; count > 0 && *c != '\0'; ++c) count += *c == ' ';
        return count;
    }
};

constexpr int OPTION_COUNT = 18;  // the rows of OPTIONS, each with its name
extern const OptionInfo OPTIONS[OPTION_COUNT];

// The chart's lines when --plot-resources is not given.
inline constexpr ResourceId DEFAULT_PLOT_RESOURCES[] = {
    OXYGEN, WATER, FOOD, HYDROPONIC_NUTRIENTS, CARBON_DIOXIDE, ORGANIC_WASTE};

// The whole text of --help: the usage line, what the program does, each
// option of OPTIONS and the exit statuses.
std::string simHelp();
extern const char* const simVersion;  // --version: name, package and version

// Parses argv[1..argc-1]. An option's value follows as the next word, or in
// the same word after '=' ("--hours=1000"); of two values, the first. On bad
// input returns false with a one-line reason.
bool parseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error);

// "1-8", "1-3, 7": seeds as --seeds takes them, a run of three or more as a range.
std::string formatSeeds(const std::vector<unsigned>& seeds);

#endif
