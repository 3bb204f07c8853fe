#ifndef MARSBASE_MARSBASE_SIM_SIM_OPTIONS_H
#define MARSBASE_MARSBASE_SIM_SIM_OPTIONS_H

#include <string>
#include <string_view>
#include <vector>

#include "sim/resource_store.h"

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
    std::vector<ResourceId> plotResources;  // the chart's lines, in the order given
    std::string ledgerPath;                 // empty: no ledger table
    std::string plotLedgerPath;             // empty: no ledger chart
    ResourceId plotLedgerResource = OXYGEN;
    bool help = false;     // print the usage and the option list, run nothing
    bool version = false;  // print the version, run nothing
};

// The chart's lines when --plot-resources is not given.
extern const ResourceId defaultPlotResources[6];

extern const char* const simUsage;       // the synopsis, first line of --help
extern const char* const simOptionList;  // the rest of --help: what it does, each option
extern const char* const simVersion;     // --version: name, package and version

// Parses argv[1..argc-1]. On bad input returns false with a one-line reason.
bool parseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error);

// Parses a whole decimal integer in [min, max] (no sign for unsigned targets).
bool parseInteger(std::string_view text, long long min, long long max, long long& value);

#endif
