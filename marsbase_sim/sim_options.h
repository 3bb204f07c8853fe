#ifndef MARSBASE_MARSBASE_SIM_SIM_OPTIONS_H
#define MARSBASE_MARSBASE_SIM_SIM_OPTIONS_H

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

// One option of the command line: how it is spelt, what follows it, what it
// does to SimOptions and what --help says of it. The parser, --help and the
// fuzz target all read OPTIONS.
struct OptionInfo {
    const char* name;       // "--hours"
    const char* shortName;  // "-h", or null
    const char* values;     // the words that follow, as --help names them ("N"), or null
    int valueCount;         // how many words follow
    const char* missing;    // what the error names when they do not: "a value"
    bool required;          // shown without brackets in the usage
    bool inUsage;           // shown in the usage line at all
    const char* help;       // what --help says, one paragraph (wrapped when printed)
    // Reads the option's values (valueCount of them) into `options`; on bad
    // input returns false with a one-line reason.
    bool (*apply)(const std::string_view* values, SimOptions& options, std::string& error);
};

extern const OptionInfo OPTIONS[];
extern const int OPTION_COUNT;

// The chart's lines when --plot-resources is not given.
inline constexpr ResourceId DEFAULT_PLOT_RESOURCES[] = {
    OXYGEN, WATER, FOOD, HYDROPONIC_NUTRIENTS, CARBON_DIOXIDE, ORGANIC_WASTE};

// The whole text of --help: the usage line, what the program does, each
// option of OPTIONS and the exit statuses.
std::string simHelp();
extern const char* const simVersion;  // --version: name, package and version

// Parses argv[1..argc-1]. On bad input returns false with a one-line reason.
bool parseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error);

// "1-8", "1-3, 7": seeds as --seeds takes them, a run of three or more as a range.
std::string formatSeeds(const std::vector<unsigned>& seeds);

// Parses a whole decimal integer in [min, max] (no sign for unsigned targets).
bool parseInteger(std::string_view text, long long min, long long max, long long& value);

#endif
