// The simulator's ledger: what the store reports of each call, the sources the
// station names, the table's rows and their order, each stock's conservation
// over whole days, and the forecast.
#include "sim/ledger.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "marsbase_sim/cli/run_command.h"
#include "marsbase_sim/ledger/ledger_forecast.h"
#include "marsbase_sim/ledger/ledger_run.h"
#include "marsbase_sim/ledger/ledger_table.h"
#include "marsbase_sim/run/action_applier.h"
#include "marsbase_sim/run/action_file.h"
#include "marsbase_sim/run/csv_names.h"
#include "marsbase_sim/run/csv_writer.h"
#include "modules/chemical_plant.h"
#include "modules/ledger_source.h"
#include "sim/station.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/simulator_run.h"
#include "tests/support/starting_station.h"

namespace {

constexpr int AIR_PROCESSOR_SOURCE = LEDGER_FIRST_MODULE + AIR_PROCESSOR;

std::string text(double kg) {
    char buffer[NUMBER_CHARS];
    return std::string(buffer, formatNumber(buffer, buffer + sizeof buffer, kg));
}

// The rows `ledger` gives day `day`, without the header.
std::vector<std::string> rowsOf(const Ledger& ledger, int day) {
    static const LedgerSources sources;
    std::FILE* file = std::tmpfile();
    LedgerTable table(file, sources);
    table.writeDay(day, ledger);
    const std::vector<std::string> rows = test_support::csvLines(test_support::contents(file));
    std::fclose(file);
    return rows;
}

// ---- what the store reports -------------------------------------------

struct StoreCall {
    const char* what;
    double capacity;  // the store holds 2400 kg, 100 of each resource
    enum { PRODUCE, CONSUME, HAS_AT_LEAST } kind;
    double kg;
    LedgerFigures expected;  // of water, from the one source
};

std::ostream& operator<<(std::ostream& out, const StoreCall& call) { return out << call.what; }

// The case's description in the letters and digits that a test name allows.
std::string callName(const testing::TestParamInfo<StoreCall>& call) {
    std::string name;
    for (const char* c = call.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

class LedgerStoreTest : public testing::TestWithParam<StoreCall> {};

TEST_P(LedgerStoreTest, EachCallIsPutDownAsTheStoreDidIt) {
    const StoreCall& call = GetParam();
    ResourceStore store;
    store.capacity = call.capacity;
    Ledger ledger;
    store.attachLedger(&ledger);
    ledger.setSource(AIR_PROCESSOR_SOURCE);
    const double before = store.amount(WATER);
    switch (call.kind) {
        case StoreCall::PRODUCE:
            store.produce(WATER, call.kg);
            break;
        case StoreCall::CONSUME:
            store.consume(WATER, call.kg);
            break;
        case StoreCall::HAS_AT_LEAST:
            store.hasAtLeast(WATER, call.kg);
            break;
    }
    const LedgerFigures& f = ledger.at(WATER, AIR_PROCESSOR_SOURCE);
    EXPECT_EQ(f.produced, call.expected.produced);
    EXPECT_EQ(f.consumed, call.expected.consumed);
    EXPECT_EQ(f.refused, call.expected.refused);
    EXPECT_EQ(f.shortfall, call.expected.shortfall);
    EXPECT_EQ(store.amount(WATER) - before, f.produced - f.consumed);
    // Nothing is put down for any other resource or source.
    EXPECT_EQ(ledger.sourcesOf(WATER),
              call.expected.any() ? std::uint32_t{1} << AIR_PROCESSOR_SOURCE : 0u);
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        if (id != WATER) {
            EXPECT_EQ(ledger.sourcesOf(static_cast<ResourceId>(id)), 0u) << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LedgerStoreTest,
    testing::Values(
        StoreCall{
            "an offer that fits is produced whole", 10000, StoreCall::PRODUCE, 5, {5, 0, 0, 0}},
        StoreCall{"a partial offer: what fits is produced, the rest refused",
                  2403,
                  StoreCall::PRODUCE,
                  5,
                  {3, 0, 2, 0}},
        StoreCall{"an offer that exactly fills the space is produced whole",
                  2405,
                  StoreCall::PRODUCE,
                  5,
                  {5, 0, 0, 0}},
        StoreCall{"no storage: the whole offer is refused", 0, StoreCall::PRODUCE, 1, {0, 0, 1, 0}},
        StoreCall{"a consume of the whole stock is consumed",
                  10000,
                  StoreCall::CONSUME,
                  100,
                  {0, 100, 0, 0}},
        StoreCall{"a consume that fails counts whole as short",
                  10000,
                  StoreCall::CONSUME,
                  100.5,
                  {0, 0, 0, 100.5}},
        StoreCall{
            "hasAtLeast that holds asks nothing", 10000, StoreCall::HAS_AT_LEAST, 50, {0, 0, 0, 0}},
        StoreCall{"hasAtLeast that fails asks nothing",
                  10000,
                  StoreCall::HAS_AT_LEAST,
                  500,
                  {0, 0, 0, 0}}),
    callName);

TEST(LedgerTest, FiguresAreSummedBySourceAndAStocksChangeIsExactlyProducedLessConsumed) {
    // Amounts that are exact in binary, so that every sum is exact too: the
    // store's change of stock and the ledger's figures must agree to the bit.
    ResourceStore store;
    store.capacity = 2400 + 1.5;
    Ledger ledger;
    store.attachLedger(&ledger);
    const int colonists = LEDGER_COLONISTS;
    const int farm = LEDGER_FIRST_MODULE + HYDROPONIC_FARM;
    const double before = store.amount(OXYGEN);
    ledger.setSource(colonists);
    store.produce(OXYGEN, 1.0);  // fits: 0.5 kg of room left
    ledger.setSource(farm);
    store.produce(OXYGEN, 1.0);     // 0.5 stored, 0.5 refused
    store.hasAtLeast(OXYGEN, 1e6);  // nothing
    ledger.setSource(colonists);
    store.consume(OXYGEN, 0.25);  // 0.25 of room again
    store.produce(OXYGEN, 0.5);   // 0.25 stored, 0.25 refused
    ledger.setSource(farm);
    store.consume(OXYGEN, 200.0);        // short: the whole 200
    store.produce(CARBON_DIOXIDE, 2.0);  // no room at all

    const LedgerFigures& c = ledger.at(OXYGEN, colonists);
    const LedgerFigures& f = ledger.at(OXYGEN, farm);
    EXPECT_EQ(c.produced, 1.25);
    EXPECT_EQ(c.consumed, 0.25);
    EXPECT_EQ(c.refused, 0.25);
    EXPECT_EQ(c.shortfall, 0.0);
    EXPECT_EQ(f.produced, 0.5);
    EXPECT_EQ(f.consumed, 0.0);
    EXPECT_EQ(f.refused, 0.5);
    EXPECT_EQ(f.shortfall, 200.0);
    EXPECT_EQ(ledger.at(CARBON_DIOXIDE, farm).refused, 2.0);
    EXPECT_EQ(store.amount(OXYGEN) - before, (c.produced + f.produced) - (c.consumed + f.consumed));
    EXPECT_EQ(ledger.net(OXYGEN), 1.5);
    EXPECT_EQ(ledger.takeRefused(), 0.5 + 0.25 + 2.0);
    EXPECT_EQ(ledger.takeRefused(), 0.0);

    ledger.clear();
    EXPECT_FALSE(ledger.at(OXYGEN, colonists).any());
    EXPECT_FALSE(ledger.at(OXYGEN, farm).any());
    EXPECT_EQ(ledger.sourcesOf(OXYGEN), 0u);
    EXPECT_EQ(ledger.net(OXYGEN), 0.0);
}

// ---- the sources the station names, and the table's rows --------------

// The initial base's hour-1 rows, with one plant on the Sabatier reaction and
// the other on electrolysis. Rates spelled out here (kg a day / 24), and each
// colonist's share summed in crew order, as the hour runs them.
TEST(LedgerTest, AnHourOfTheInitialBaseGivesOneRowPerResourceAndSourceInOrder) {
    Station station(test_support::startingStation());
    Module& airProcessor = *station.rootModule->child(2);
    static_cast<ChemicalPlant&>(*airProcessor.child(0)).reaction = SABATIER;
    static_cast<ChemicalPlant&>(*airProcessor.child(1)).reaction = H2O_ELECTROLYSIS;
    Ledger ledger;
    station.store.attachLedger(&ledger);
    test_support::consoleOutput(station.console, [&] { station.tick(1); });

    auto crew = [](double kgPerDay) {
        double sum = 0.0;
        for (int i = 0; i < 10; ++i) sum += kgPerDay / 24;
        return sum;
    };
    auto row = [](const char* resource, const char* source, double produced, double consumed) {
        return std::string("0,") + resource + "," + source + "," + text(produced) + "," +
               text(consumed) + ",0,0";
    };
    const std::vector<std::string> expected = {
        row("hydrogen", "chemical_plant.h2o_electrolysis", 2.2 / 24, 0),
        row("hydrogen", "chemical_plant.sabatier", 0, 1.428 / 24),
        row("oxygen", "air_processor", 50.0 / 24, 0),
        row("oxygen", "chemical_plant.h2o_electrolysis", 17.7 / 24, 0),
        row("oxygen", "colonists", 0, crew(0.84)),
        row("oxygen", "hydroponic_farm", 1.0 / 24, 0),
        row("methane", "chemical_plant.sabatier", 21.42 / 24, 0),
        row("water", "air_processor", 10.0 / 24, 0),
        row("water", "chemical_plant.h2o_electrolysis", 0, 20.0 / 24),
        row("water", "colonists", 0, crew(4)),
        row("water", "waste_recycler", 25.0 / 24, 0),
        row("carbon_dioxide", "chemical_plant.sabatier", 0, 20.0 / 24),
        row("carbon_dioxide", "colonists", crew(0.84), 0),
        row("carbon_dioxide", "hydroponic_farm", 0, 2.0 / 24),
        row("hydroponic_nutrients", "hydroponic_farm", 0, 8.0 / 24),
        row("hydroponic_nutrients", "waste_recycler", 10.0 / 24, 0),
        row("food", "colonists", 0, crew(0.6)),
        row("organic_waste", "colonists", crew(4), 0),
        row("organic_waste", "waste_recycler", 0, 41.0 / 24),
    };
    EXPECT_EQ(rowsOf(ledger, 0), expected);
    station.store.attachLedger(nullptr);
}

TEST(LedgerTest, APlantsCallsGoToTheReactionItRunsAtThatCall) {
    Station station(test_support::startingStation());
    auto& plant = static_cast<ChemicalPlant&>(*station.rootModule->child(2)->child(0));
    Ledger ledger;
    station.store.attachLedger(&ledger);
    plant.reaction = SABATIER;
    test_support::consoleOutput(station.console, [&] { station.tick(1); });
    plant.reaction = CH4_PYROLYSIS;  // takes methane: the Sabatier plant's product
    test_support::consoleOutput(station.console, [&] { station.tick(2); });
    const int sabatier = LEDGER_FIRST_REACTION + SABATIER;
    const int pyrolysis = LEDGER_FIRST_REACTION + CH4_PYROLYSIS;
    EXPECT_EQ(ledger.at(METHANE, sabatier).produced, 21.42 / 24);
    EXPECT_EQ(ledger.at(METHANE, pyrolysis).consumed, 20.0 / 24);
    EXPECT_EQ(ledger.at(CARBON, pyrolysis).produced, 17.8 / 24);
    EXPECT_EQ(ledger.at(CARBON, sabatier).produced, 0.0);
    station.store.attachLedger(nullptr);
}

TEST(LedgerTest, WithoutALedgerTheStoreAndTheStationWorkAsBefore) {
    Station plain = test_support::startingStation();
    Station watched = test_support::startingStation();
    Ledger ledger;
    watched.store.attachLedger(&ledger);
    std::srand(3);
    const std::string plainMessages = test_support::consoleOutput(plain.console, [&] {
        for (int hour = 1; hour <= 400; ++hour) plain.tick(hour);
    });
    std::srand(3);
    const std::string watchedMessages = test_support::consoleOutput(watched.console, [&] {
        for (int hour = 1; hour <= 400; ++hour) watched.tick(hour);
    });
    EXPECT_EQ(watchedMessages, plainMessages);
    test_support::expectSameStocks(test_support::stocksOf(watched.store),
                                   test_support::stocksOf(plain.store), "stock");
    EXPECT_EQ(watched.store.total, plain.store.total);
    EXPECT_NE(ledger.sourcesOf(FOOD), 0u);
    watched.store.attachLedger(nullptr);
}

// ---- a whole run: days, order, conservation ----------------------------

struct Row {
    int day;
    int resource;
    std::string source;
    double produced, consumed, refused, shortfall;
};

// A run of the simulator with --ledger, its table read back.
struct LedgerRunResult {
    int code = -1;
    std::vector<Row> rows;
    std::string notes;
};

LedgerRunResult runWithLedger(int hours, unsigned seed, const std::string& plan) {
    LedgerRunResult result;
    const test_support::SimulatorRun run = test_support::runSimulator(
        test_support::simulatorOptions(hours, seed, hours > 0 ? hours : 1), plan, true);
    result.code = run.code;
    result.notes = run.notes;
    const std::vector<std::string> lines = test_support::csvLines(run.ledger);
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(lines[0] + "\n", LedgerTable::HEADER);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = test_support::csvFields(lines[i]);
        EXPECT_EQ(f.size(), 7u) << lines[i];
        if (f.size() != 7u) continue;
        result.rows.push_back(
            Row{std::atoi(f[0].c_str()), findCsvKey(RESOURCES, f[1]), f[2],
                std::strtod(f[3].c_str(), nullptr), std::strtod(f[4].c_str(), nullptr),
                std::strtod(f[5].c_str(), nullptr), std::strtod(f[6].c_str(), nullptr)});
    }
    return result;
}

TEST(LedgerRunTest, DayDCoversHours24DPlus1To24DPlus24AndThePartialLastDayIsWritten) {
    const LedgerRunResult run = runWithLedger(50, 1, "");
    ASSERT_EQ(run.code, EXIT_OK) << run.notes;
    // The crew's food: 10 colonists an hour, 24 hours in days 0 and 1, hours 49 and 50 in day 2.
    auto eaten = [](int hours) {
        double sum = 0.0;
        for (int i = 0; i < 10 * hours; ++i) sum += 0.6 / 24;
        return sum;
    };
    std::map<int, double> food;
    for (const Row& row : run.rows) {
        if (row.resource == FOOD && row.source == "colonists") food[row.day] = row.consumed;
    }
    EXPECT_EQ(food, (std::map<int, double>{{0, eaten(24)}, {1, eaten(24)}, {2, eaten(2)}}));
}

TEST(LedgerRunTest, ARunStoppedByARefusedActionHasItsDaysUpToThatHour) {
    const LedgerRunResult run = runWithLedger(50, 1, "30 dismantle 0\n");
    ASSERT_EQ(run.code, EXIT_BAD_INPUT) << run.notes;
    double food = 0.0;
    for (const Row& row : run.rows) {
        if (row.day == 1 && row.resource == FOOD && row.source == "colonists") food = row.consumed;
    }
    double eaten = 0.0;
    for (int i = 0; i < 10 * 6; ++i) eaten += 0.6 / 24;  // hours 25 to 30
    EXPECT_EQ(food, eaten);
    EXPECT_EQ(run.rows.back().day, 1);
}

TEST(LedgerRunTest, ARunOfNoHoursHasOnlyTheHeader) {
    const LedgerRunResult run = runWithLedger(0, 1, "");
    ASSERT_EQ(run.code, EXIT_OK) << run.notes;
    EXPECT_TRUE(run.rows.empty());
    EXPECT_NE(run.notes.find("no full day of the ledger yet"), std::string::npos) << run.notes;
}

// A busy base: every reaction, a miner, more farms, storage built and taken
// away, so that offers are refused (whole and in part) and consumes fail.
const char* const BUSY_PLAN =
    "0 react 6 sabatier\n"
    "0 react 7 h2o_electrolysis\n"
    "0 build 2 2 miner\n"           // rows from 5 on move down one
    "0 build 4 0 chemical_plant\n"  // below the recycler: row 5
    "0 react 5 ch4_pyrolysis\n"
    "24 build 8 0 waste_recycler\n"  // below the Sabatier plant
    "48 build 8 1 hydroponic_farm\n"
    "60 react 11 direct_co2_reduction\n"
    "100 build 6 0 chemical_plant\n"  // below the miner: row 7
    "100 react 7 reverse_water_gas_shift\n"
    "30 react 5 co2_c_reduction\n"
    "300 dismantle 11\n"       // the second farm
    "400 build 1 0 storage\n"  // on the landing pad: row 2
    "700 dismantle 13\n"       // the first storage, then the second: no room at all
    "700 dismantle 2\n";

TEST(LedgerRunTest, RowsComeByDayThenResourceIdThenSourceNameEachWithAFigure) {
    const LedgerRunResult run = runWithLedger(1000, 4, BUSY_PLAN);
    ASSERT_EQ(run.code, EXIT_OK) << run.notes;
    std::set<std::string> sources;
    bool refused = false, shortfall = false;
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
        const Row& row = run.rows[i];
        ASSERT_GE(row.resource, 0);
        EXPECT_TRUE(row.produced != 0 || row.consumed != 0 || row.refused != 0 ||
                    row.shortfall != 0);
        if (i > 0) {
            const Row& previous = run.rows[i - 1];
            EXPECT_LT(std::tie(previous.day, previous.resource, previous.source),
                      std::tie(row.day, row.resource, row.source))
                << "row " << i + 1;
        }
        sources.insert(row.source);
        refused = refused || row.refused > 0;
        shortfall = shortfall || row.shortfall > 0;
    }
    EXPECT_EQ(run.rows.back().day, 1000 / 24);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(shortfall);
    for (const char* source :
         {"colonists", "air_processor", "hydroponic_farm", "miner", "waste_recycler",
          "chemical_plant.sabatier", "chemical_plant.h2o_electrolysis",
          "chemical_plant.ch4_pyrolysis", "chemical_plant.direct_co2_reduction",
          "chemical_plant.reverse_water_gas_shift", "chemical_plant.co2_c_reduction"}) {
        EXPECT_EQ(sources.count(source), 1u) << source;
    }
}

// Runs `hours` hours of `plan` on a station with a ledger attached and checks,
// after every day and the last partial one, that each stock changed by the
// day's Σ produced − Σ consumed. The sums run in another order than the
// store's own steps, so they may differ from it by rounding, never by more.
void expectConservation(unsigned seed, const std::string& plan, int hours, bool& sawRefused,
                        bool& sawShort) {
    std::vector<Action> actions;
    int badLine = 0;
    std::string reason;
    ASSERT_TRUE(parseActions(plan, actions, badLine, reason)) << reason;
    std::srand(seed);
    Station station(test_support::startingStation());
    Ledger ledger;
    station.store.attachLedger(&ledger);
    test_support::Stocks dayStart = test_support::stocksOf(station.store);
    std::size_t next = 0;
    test_support::consoleOutput(station.console, [&] {
        for (int hour = 1; hour <= hours; ++hour) {
            station.tick(hour);
            for (; next < actions.size() && actions[next].hour <= hour; ++next) {
                std::string refusal;
                EXPECT_TRUE(applyAction(station, actions[next], refusal)) << refusal;
            }
            if (hour % 24 != 0 && hour != hours) continue;
            const test_support::Stocks now = test_support::stocksOf(station.store);
            for (int id = 0; id < RESOURCE_COUNT; ++id) {
                const auto resource = static_cast<ResourceId>(id);
                double produced = 0.0, consumed = 0.0;
                for (int source = 0; source < LEDGER_SOURCE_COUNT; ++source) {
                    const LedgerFigures& f = ledger.at(resource, source);
                    produced += f.produced;
                    consumed += f.consumed;
                    sawRefused = sawRefused || f.refused > 0;
                    sawShort = sawShort || f.shortfall > 0;
                }
                const double change = now.kg[id] - dayStart.kg[id];
                // A few hundred roundings a day, each at most half an ulp of these sizes.
                const double bound =
                    1e-12 * (std::fabs(now.kg[id]) + dayStart.kg[id] + produced + consumed);
                EXPECT_NEAR(change, produced - consumed, bound)
                    << "seed " << seed << ", hour " << hour << ", " << RESOURCES[id].csvKey;
            }
            dayStart = now;
            ledger.clear();
        }
    });
    station.store.attachLedger(nullptr);
}

TEST(LedgerRunTest, EachDaysChangeOfEveryStockIsItsProducedLessConsumed) {
    const char* const plans[] = {"", BUSY_PLAN, "0 dismantle 8\n30 build 0 3 storage\n"};
    bool sawRefused = false, sawShort = false;
    for (unsigned seed : {1u, 2u, 3u}) {
        for (const char* plan : plans) {
            expectConservation(seed, plan, 2000 + 7, sawRefused, sawShort);
        }
    }
    // The runs went through full storage and failed consumes, where the figures matter.
    EXPECT_TRUE(sawRefused);
    EXPECT_TRUE(sawShort);
}

// ---- the forecast -----------------------------------------------------

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

TEST(LedgerForecastTest, AFallingStockRunsOutAtTheLastFullDaysRate) {
    ResourceStore store;  // 100 kg of each, 2400 in all
    store.capacity = 10000;
    Ledger ledger;
    ledger.setSource(LEDGER_COLONISTS);
    ledger.recordConsume(OXYGEN, 8.4);      // net -8.4 a day
    ledger.recordProduce(WATER, 2.0, 0.0);  // rises: not named
    ledger.recordConsume(FOOD, 1.0);        // balanced: not named
    ledger.recordProduce(FOOD, 1.0, 0.0);
    LedgerForecast forecast;
    forecast.endFullDay(3, ledger);
    const std::vector<std::string> lines = forecast.lines(store);
    EXPECT_EQ(lines.front(), "forecast from the last full day, day 3 (hours 73-96):");
    // 100 kg at 8.4 / 24 kg an hour: 285.7 hours.
    EXPECT_TRUE(hasLine(lines, "  oxygen: -8.4 kg a day, 100 kg left, runs out in about 286 hours"))
        << joined(lines);
    for (const char* name : {"water", "food"}) {
        EXPECT_EQ(joined(lines).find(std::string("  ") + name + ":"), std::string::npos) << name;
    }
    // The whole store gains 2 - 8.4 kg a day: not filling.
    EXPECT_TRUE(hasLine(lines, "  store: -6.4 kg a day, not filling")) << joined(lines);
}

// A rate next to nothing: more hours than a long long holds, said as the most it does.
TEST(LedgerForecastTest, HoursBeyondTheLargestCountAreThatCount) {
    ResourceStore store;
    store.capacity = 1e6;
    Ledger ledger;
    ledger.setSource(LEDGER_COLONISTS);
    ledger.recordConsume(OXYGEN, 1e-300);
    ledger.recordProduce(WATER, 2e-300, 0.0);  // the store fills as slowly
    LedgerForecast forecast;
    forecast.endFullDay(0, ledger);
    const std::vector<std::string> lines = forecast.lines(store);
    EXPECT_TRUE(hasLine(lines,
                        "  oxygen: -1e-300 kg a day, 100 kg left, runs out in about "
                        "9223372036854775807 hours"))
        << joined(lines);
    EXPECT_TRUE(hasLine(lines,
                        "  store: 1e-300 kg a day, 997600 kg free, full in about "
                        "9223372036854775807 hours"))
        << joined(lines);
}

TEST(LedgerForecastTest, AFillingStoreIsFullInTheHoursItsFreeSpaceLasts) {
    ResourceStore store;
    store.capacity = 2400 + 36;
    Ledger ledger;
    ledger.setSource(AIR_PROCESSOR_SOURCE);
    ledger.recordProduce(WATER, 24.0, 0.0);
    LedgerForecast forecast;
    forecast.endFullDay(0, ledger);
    EXPECT_TRUE(
        hasLine(forecast.lines(store), "  store: 24 kg a day, 36 kg free, full in about 36 hours"))
        << joined(forecast.lines(store));
}

TEST(LedgerForecastTest, AStoreThatRefusesEveryHourIsFullSinceTheFirstOfThoseHours) {
    ResourceStore store;
    LedgerForecast forecast;
    EXPECT_EQ(forecast.lines(store),
              (std::vector<std::string>{"forecast: no full day of the ledger yet"}));
    forecast.endHour(1, 0.5);
    forecast.endHour(2, 0.0);  // room again: not full
    forecast.endHour(3, 0.5);
    forecast.endHour(4, 0.25);
    EXPECT_TRUE(
        hasLine(forecast.lines(store), "  store: full since hour 3, 0.75 kg refused since then"))
        << joined(forecast.lines(store));
    forecast.endHour(5, 0.0);
    EXPECT_EQ(joined(forecast.lines(store)).find("full since"), std::string::npos);
}

}  // namespace
