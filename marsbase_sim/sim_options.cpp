#include "marsbase_sim/sim_options.h"

#include <charconv>
#include <climits>

#include "marsbase_sim/csv_keys.h"

const ResourceId defaultPlotResources[6] = {
    OXYGEN, WATER, FOOD, HYDROPONIC_NUTRIENTS, CARBON_DIOXIDE, ORGANIC_WASTE};

const char* const simUsage =
    "usage: marsbase-sim --hours N [--seed S] [--actions FILE] [--flows] [--csv FILE]\n"
    "                    [--every K] [--plot FILE.png] [--plot-resources a,b,c]\n"
    "                    [--ledger FILE.csv] [--plot-ledger RESOURCE FILE.png]\n";

// Two columns, as GNU programs print them.
const char* const simOptionList =
    "Runs the simulation of Mars Base without a screen and writes the base's\n"
    "stocks as CSV, one row for hour 0 and one after every hour.\n"
    "\n"
    "Options:\n"
    "  --hours N               simulate N hours (required)\n"
    "  --seed S                seed the random generator with S (default: the clock,\n"
    "                          printed so that the run can be repeated)\n"
    "  --actions FILE          apply the actions in FILE, one a line: H build ROW SLOT\n"
    "                          TYPE, H dismantle ROW or H react ROW REACTION\n"
    "  --flows                 add the 24 last-day flows, flow_<name>\n"
    "  --csv FILE              write the table to FILE instead of standard output\n"
    "  --every K               write only hour 0, every K-th hour and the last\n"
    "  --plot FILE.png         draw the stocks over the run into FILE.png\n"
    "  --plot-resources a,b,c  the chart's resources, by their CSV names (default:\n"
    "                          oxygen,water,food,hydroponic_nutrients,carbon_dioxide,\n"
    "                          organic_waste)\n"
    "  --ledger FILE.csv       write where every kilogram went, by day, resource and\n"
    "                          source, into FILE.csv, and a forecast to the summary\n"
    "  --plot-ledger RESOURCE FILE.png\n"
    "                          draw RESOURCE's daily production and consumption by\n"
    "                          source, and the kg refused, into FILE.png\n"
    "  -h, --help              print this help and exit\n"
    "      --version           print the version and exit\n"
    "\n"
    "Exit status: 0 when the run is done, 1 when the table or a chart cannot be\n"
    "written, 2 for bad options or actions, for an action the game refuses and for\n"
    "a ledger or ledger chart path that cannot be written.\n"
    "\n"
    "The manual page marsbase-sim(6) tells more.\n";

const char* const simVersion = "marsbase-sim (Mars Base) " MARSBASE_VERSION "\n";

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

bool parseResourceList(std::string_view list, std::vector<ResourceId>& resources,
                       std::string& error) {
    resources.clear();
    while (true) {
        std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        const int id = findCsvKey(RESOURCES, name);
        if (id < 0) {
            error = "--plot-resources: unknown resource '" + std::string(name) + "'";
            return false;
        }
        resources.push_back(static_cast<ResourceId>(id));
        if (comma == std::string_view::npos) {
            return true;
        }
        list.remove_prefix(comma + 1);
    }
}

// --plot-ledger RESOURCE FILE.png, its two values at argv[i + 1] and argv[i + 2].
bool parsePlotLedger(int argc, const char* const* argv, int& i, SimOptions& options,
                     std::string& error) {
    if (i + 2 >= argc) {
        error = "--plot-ledger needs a resource and a file name";
        return false;
    }
    const std::string_view name = argv[++i];
    const int id = findCsvKey(RESOURCES, name);
    if (id < 0) {
        error = "--plot-ledger: unknown resource '" + std::string(name) + "'";
        return false;
    }
    options.plotLedgerResource = static_cast<ResourceId>(id);
    options.plotLedgerPath = argv[++i];
    if (options.plotLedgerPath.empty()) {
        error = "--plot-ledger needs a file name";
        return false;
    }
    return true;
}

}  // namespace

bool parseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        if (option == "--flows") {
            options.flows = true;
            continue;
        }
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--version") {
            options.version = true;
            continue;
        }
        if (option == "--plot-ledger") {
            if (!parsePlotLedger(argc, argv, i, options, error)) {
                return false;
            }
            continue;
        }
        const bool takesValue = option == "--hours" || option == "--seed" ||
                                option == "--actions" || option == "--csv" || option == "--every" ||
                                option == "--plot" || option == "--plot-resources" ||
                                option == "--ledger";
        if (!takesValue) {
            error = option.substr(0, 1) == "-"
                        ? "unknown option '" + std::string(option) + "'"
                        : "unexpected argument '" + std::string(option) + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = std::string(option) + " needs a value";
            return false;
        }
        std::string_view value = argv[++i];
        long long number = 0;
        if (option == "--hours") {
            if (!value.empty() && value[0] == '-' && parseInteger(value, LLONG_MIN, -1, number)) {
                error = "--hours must not be negative: '" + std::string(value) + "'";
                return false;
            }
            if (!parseInteger(value, 0, INT_MAX, number)) {
                error = "--hours: not a whole number of hours from 0 to " +
                        std::to_string(INT_MAX) + ": '" + std::string(value) + "'";
                return false;
            }
            options.hours = static_cast<int>(number);
        } else if (option == "--seed") {
            if (!parseInteger(value, 0, UINT_MAX, number)) {
                error = "--seed: not a whole number from 0 to " + std::to_string(UINT_MAX) + ": '" +
                        std::string(value) + "'";
                return false;
            }
            options.seedGiven = true;
            options.seed = static_cast<unsigned>(number);
        } else if (option == "--every") {
            if (!parseInteger(value, 1, INT_MAX, number)) {
                error = "--every: not a whole number of hours of at least 1: '" +
                        std::string(value) + "'";
                return false;
            }
            options.every = static_cast<int>(number);
        } else if (option == "--plot-resources") {
            if (!parseResourceList(value, options.plotResources, error)) {
                return false;
            }
            options.plotResourcesGiven = true;
        } else if (value.empty()) {
            error = std::string(option) + " needs a file name";
            return false;
        } else if (option == "--actions") {
            options.actionsPath = value;
        } else if (option == "--csv") {
            options.csvPath = value;
        } else if (option == "--ledger") {
            options.ledgerPath = value;
        } else {
            options.plotPath = value;
        }
    }
    if (options.help || options.version) {
        return true;
    }
    if (options.hours < 0) {
        error = "--hours N is required";
        return false;
    }
    if (options.plotResourcesGiven && options.plotPath.empty()) {
        error = "--plot-resources needs --plot FILE.png";
        return false;
    }
    if (!options.plotResourcesGiven) {
        options.plotResources.assign(std::begin(defaultPlotResources),
                                     std::end(defaultPlotResources));
    }
    return true;
}
