// The planner against the table of best-known plans (tests/data/
// best_known_plans.txt): for each horizon and seed set of the table, the plan
// it finds keeps everyone alive with no more actions, then no more modules,
// than the best row; and every row's own plan keeps everyone alive, replayed
// through the action file's rules. Each case is a whole search on two threads.
// ctest: label=planner timeout=600 processors=2 reads=tests/data/best_known_plans.txt
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "marsbase_sim/planner/plan.h"
#include "marsbase_sim/planner/planner.h"
#include "marsbase_sim/run/action_applier.h"
#include "marsbase_sim/run/action_file.h"
#include "marsbase_sim/run/run_hours.h"
#include "marsbase_sim/run/run_station.h"

namespace {

constexpr const char* TABLE = "tests/data/best_known_plans.txt";
constexpr int PLANNER_JOBS = 2;          // the test's share of the machine: PROCESSORS 2
constexpr int PLANNER_MAX_ACTIONS = 10;  // marsbase-sim --plan's default

// One row of the table. Hours and seedsText together name a case, and seedsText is compared as
// text: "1-2" and "1,2" are two cases although both parse to seeds 1 and 2.
struct Row {
    int line = 0;  // in the table
    int hours = 0;
    std::string seedsText;
    std::vector<unsigned> seeds;
    int actions = 0;
    int modules = 0;
    std::string source;
    std::string plan;  // its action-file lines joined with "; ", "-" for none
};

// How a failing case names its row.
void PrintTo(const Row& row, std::ostream* out) {
    *out << "line " << row.line << ": " << row.hours << " hours, seeds " << row.seedsText << ", "
         << row.actions << " actions, " << row.modules << " modules (" << row.source << ")";
}

// "1-8", "1,3,9-16".
bool parseSeeds(const std::string& text, std::vector<unsigned>& seeds) {
    // "1,3,9-16" splits at the commas into three items and gives ten seeds: 1, 3 and 9 through 16.
    // Seeds are appended as the items are read, so a false return can leave some behind; table()
    // then drops the whole row.
    std::stringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
        const std::size_t dash = item.find('-');
        char* end = nullptr;
        const unsigned long first = std::strtoul(item.c_str(), &end, 10);
        unsigned long last = first;
        if (dash != std::string::npos) last = std::strtoul(item.c_str() + dash + 1, &end, 10);
        // Refuses an empty item as in "1,,3", trailing characters as in "3a" and a range that runs
        // backwards as in "8-1".
        if (item.empty() || *end != '\0' || last < first) return false;
        for (unsigned long seed = first; seed <= last; ++seed) {
            seeds.push_back(static_cast<unsigned>(seed));
        }
    }
    return !seeds.empty();
}

struct Table {
    std::vector<Row> rows;
    std::vector<std::string> faults;  // lines that are not rows, and why
};

// Reads the table once, on the first call, and hands out the same object afterwards. The suites
// below ask for its rows while the tests are being registered, before any test runs, so a bad line
// is noted in faults for EveryLineIsARowOrAComment to report.
const Table& table() {
    static const Table read = [] {
        Table table;
        const std::string path = std::string(MARSBASE_SOURCE_DIR) + "/" + TABLE;
        std::ifstream in(path);
        if (!in) table.faults.push_back("cannot read " + path);
        std::string text;
        // Comments and blank lines are counted too, so that the number in a message is the line's
        // number in the file.
        for (int line = 1; std::getline(in, text); ++line) {
            if (text.empty() || text[0] == '#') continue;
            std::istringstream words(text);
            Row row;
            row.line = line;
            words >> row.hours >> row.seedsText >> row.actions >> row.modules >> row.source;
            // The plan is the rest of the line, since it has spaces of its own. A line that ends
            // after its source makes this read fail and is reported as not a row, which is why a
            // plan without actions has to be written as "-".
            if (words) std::getline(words >> std::ws, row.plan);
            if (!words) {
                table.faults.push_back("line " + std::to_string(line) + ": not a row: " + text);
            } else if (!parseSeeds(row.seedsText, row.seeds)) {
                table.faults.push_back("line " + std::to_string(line) + ": bad seeds");
            } else if (row.plan.empty()) {
                table.faults.push_back("line " + std::to_string(line) + ": no plan");
            } else if (std::any_of(table.rows.begin(), table.rows.end(), [&](const Row& other) {
                           return other.hours == row.hours && other.seedsText == row.seedsText &&
                                  other.source == row.source;
                       })) {
                // Hours, seeds and source make up the test name in the Rows suite, and GoogleTest
                // needs these names to be unique.
                table.faults.push_back("line " + std::to_string(line) + ": a second row of " +
                                       row.source + " for its hours and seeds");
            } else {
                table.rows.push_back(row);
            }
        }
        return table;
    }();
    return read;
}

// The rows' (hours, seeds), each once, with the best row of each: fewest
// actions, then fewest modules.
std::vector<Row> bestRows() {
    std::map<std::pair<int, std::string>, Row> best;
    for (const Row& row : table().rows) {
        const auto key = std::make_pair(row.hours, row.seedsText);
        const auto found = best.find(key);
        // Pairs compare by actions first: 2 actions with 5 modules beat 3 actions with 1. The
        // comparison is strict, so of two equal rows the earlier one in the table stays.
        if (found == best.end() || std::make_pair(row.actions, row.modules) <
                                       std::make_pair(found->second.actions, found->second.modules))
            best[key] = row;
    }
    std::vector<Row> rows;
    for (const auto& entry : best) rows.push_back(entry.second);
    return rows;
}

// Turns the plan's one-line form back into action file text, one action to a line, and lets
// parseActions judge it. On failure the caller gets only the reason, as the bad line's number is
// dropped.
bool parsePlan(const Row& row, std::vector<Action>& actions, std::string& reason) {
    std::string text = row.plan == "-" ? "" : row.plan;
    // The search resumes at the newline just put in, which cannot match "; " again, so the loop
    // moves on without a step of its own.
    for (std::size_t at = 0; (at = text.find("; ", at)) != std::string::npos;) {
        text.replace(at, 2, "\n");
    }
    int badLine = 0;
    return parseActions(text, actions, badLine, reason);
}

// The first death on `seed` with `actions` through `hours` (0: none), or -1
// with the reason when the game refuses an action.
int firstDeath(const std::vector<Action>& actions, int hours, unsigned seed, std::string& reason) {
    // Each call runs a new station, so nothing carries over from one seed or plan to another.
    const std::unique_ptr<Station> station = newRunStation(seed, nullptr);
    ActionApplier applier(*station);
    // Lives outside the callback, which takes it by reference, so that its value carries over from
    // one hour's call to the next.
    std::size_t next = 0;
    DeathLog deaths(true);
    const RunEnd end = runHours(
        *station, hours, nullptr,
        [&](int hour, std::string& why) { return applier.applyDue(actions, hour, next, why); },
        {&deaths});
    // Checked before the deaths: a refused run must not pass for one in which nobody died.
    if (end.how == RunEnd::REFUSED) {
        reason = end.reason;
        return -1;
    }
    return deaths.hours.empty() ? 0 : deaths.hours.front();
}

// Writes actions the way the table writes a plan, joined with "; " and "-" for none, so that a
// failure message can be compared with a row.
std::string actionsText(const std::vector<Action>& actions) {
    std::string text;
    for (const Action& action : actions) {
        if (!text.empty()) text += "; ";
        text += actionLine(action);
    }
    return text.empty() ? "-" : text;
}

// For 52000 hours and seeds "1,3,9-16" this gives "52000h_seeds_1x3x9_16". GoogleTest allows only
// letters, digits and underscores in a name, and the two different replacements keep "1-3" and
// "1,3" apart.
std::string caseName(const Row& row) {
    std::string seeds = row.seedsText;
    std::replace(seeds.begin(), seeds.end(), '-', '_');
    std::replace(seeds.begin(), seeds.end(), ',', 'x');
    return std::to_string(row.hours) + "h_seeds_" + seeds;
}

TEST(BestKnownPlansTableTest, EveryLineIsARowOrAComment) {
    std::string faults;
    for (const std::string& fault : table().faults) faults += fault + "\n";
    EXPECT_EQ(faults, "");
    // A table of nothing but comments has no faults, yet would leave both suites without a case.
    EXPECT_FALSE(table().rows.empty());
}

class BestKnownPlanTest : public testing::TestWithParam<Row> {};

TEST_P(BestKnownPlanTest, TheRowsPlanKeepsEveryoneAliveOnEverySeed) {
    const Row& row = GetParam();
    SCOPED_TRACE("line " + std::to_string(row.line) + " (" + row.source + ")");
    std::vector<Action> actions;
    std::string reason;
    ASSERT_TRUE(parsePlan(row, actions, reason)) << reason;
    // bestRows() ranks rows by the counts written in the table, so these must agree with the plan
    // itself. A module is counted for each BUILD action.
    EXPECT_EQ(static_cast<int>(actions.size()), row.actions) << "its action count";
    EXPECT_EQ(std::count_if(actions.begin(), actions.end(),
                            [](const Action& a) { return a.verb == Verb::BUILD; }),
              row.modules)
        << "its module count";
    for (const unsigned seed : row.seeds) {
        // Zero means no death. A refused action comes back as -1 and fails here too, with its
        // reason in the message.
        EXPECT_EQ(firstDeath(actions, row.hours, seed, reason), 0)
            << "seed " << seed << (reason.empty() ? "" : ": refused: " + reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BestKnownPlanTest, testing::ValuesIn(table().rows),
                         [](const testing::TestParamInfo<Row>& param) {
                             // The source goes into the name unchanged, so it too may hold only
                             // letters, digits and underscores.
                             return caseName(param.param) + "_" + param.param.source;
                         });

class PlannerBestKnownTest : public testing::TestWithParam<Row> {};

TEST_P(PlannerBestKnownTest, ThePlannerMatchesOrBeatsTheBestKnownPlan) {
    const Row& best = GetParam();
    PlannerSettings settings;
    settings.hours = best.hours;
    settings.seeds = best.seeds;
    settings.jobs = PLANNER_JOBS;
    settings.maxActions = PLANNER_MAX_ACTIONS;
    const PlannerResult result = findPlan(settings);
    const std::string known = "the best known: " + std::to_string(best.actions) + " actions, " +
                              std::to_string(best.modules) + " modules (" + best.source +
                              "): " + best.plan;
    ASSERT_TRUE(result.keepsAllAlive) << "no plan found that keeps everyone alive; " << known;
    // Its plan, replayed through the action file's rules on every seed.
    std::vector<Action> actions;
    std::string reason;
    // The plan is replayed by firstDeath(), so the result does not rest on the planner's own word
    // that everyone lives.
    ASSERT_TRUE(planToActions(result.plan, actions, reason)) << reason;
    for (const unsigned seed : best.seeds) {
        EXPECT_EQ(firstDeath(actions, best.hours, seed, reason), 0) << "seed " << seed << reason;
    }
    const int modules = static_cast<int>(std::count_if(
        actions.begin(), actions.end(), [](const Action& a) { return a.verb == Verb::BUILD; }));
    // Actions count before modules: against a best row of 3 actions and 2 modules, a plan with 2
    // and 5 passes and one with 3 and 3 fails.
    EXPECT_LE(std::make_pair(static_cast<int>(actions.size()), modules),
              std::make_pair(best.actions, best.modules))
        << "the planner's: " << actions.size() << " actions, " << modules
        << " modules: " << actionsText(actions) << "\n"
        << known;
}

// One search for each pair of hours and seeds, however many sources list it, so the name needs no
// source to be unique.
INSTANTIATE_TEST_SUITE_P(Horizons, PlannerBestKnownTest, testing::ValuesIn(bestRows()),
                         [](const testing::TestParamInfo<Row>& param) {
                             return caseName(param.param);
                         });

}  // namespace
