/*
 * Checks the module types, the tree they form and what an hour of work does to the station's
 * store. The fixture gives a test its own station in the nine-module starting layout; the test
 * then builds into free slots, ticks one module or the whole tree, and compares stocks, capacity
 * and console text. CATALOGUE and RULES hold expected values and also supply the parameters of two
 * suites. Stocks and capacity belong to the station's shared store, so they have to be set before
 * the tick that depends on them. Hourly amounts are written as a day's amount divided by 24, and
 * nearly everywhere compared exactly.
 */
#include "modules/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module_catalogue.h"
#include "modules/module_tree.h"
#include "sim/station.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/starting_station.h"

namespace {

using test_support::consoleOutput;
using test_support::setStock;

// One expected row of the type table, also used as the parameter of BuildInSlotTest. The number is
// written out beside the enumerator so that moving an enumerator fails here even if the name table
// moves with it.
struct CatalogueEntry {
    ModuleType type;
    int number;
    const char* name;
    const char* description;
};

// clang-format off
const CatalogueEntry CATALOGUE[] = {
    // type           number  name
    //                        description
    {OPS_CENTER,       0, "ops center",
     "Central node of the base where base operations are directed."},
    {SOLARGEN,         1, "solargen(X)",
     "solargen (unimplemented)"},
    {FISSION_REACTOR,  2, "fission reactor(X)",
     "fission (unimplemented)"},
    {FUSION_REACTOR,   3, "fusion reactor(X)",
     "fusion (unimplemented)"},
    {HABITAT,          4, "habitat",
     "Provides living quarters and life support for 10 colonists.\n(Not actually functional)"},
    {HYDROPONIC_FARM,  5, "hydroponic farm",
     "Provides a variety of fresh foodstuffs grown in a hydroponic solution. Each crop takes 7 days to grow before harvest. Because of rapid growth cycle the farm is very sensitive to disruptions in flow of nutrients. If the farm experiences malnutrition for over 12 hours, the crops may die. Output varies with the success of the growth, but single farm can feed approximately 10 colonists."},
    {WASTE_RECYCLER,   6, "waste recycler",
     "Recycles orgranic waste into usable hydroponic nutrients and water."},
    {LABORATORY,       7, "laboratory(X)",
     "lab (unimplemented)"},
    {FABRICATOR,       8, "fabricator(X)",
     "fab (unimplemented)"},
    {CHEMICAL_PLANT,   9, "chemical plant",
     "Versatile chemical plant which can be rigged to perform various reactions. The plant can perform only single reaction type at a time. Available reactions:\n\n  Sabatier reaction\n    CO2 + 4H2 = CH4 + 2H2O\n\n  H2O electrolysis\n    H2O = 2H2 + O2\n\n  Direct CO2 reduction\n    2CO2 = 2CO + O2\n\n  Reverse water-gas shift\n    CO2 + H2 = CO + H2O\n\n  CH4 pyrolysis\n    CH4 = C + 2H2\n\n  CO2+C reduction\n    CO2 + C = 2CO"},
    {REFINERY,        10, "refinery(X)",
     "refinery (unimplemented)"},
    {MINER,           11, "miner",
     "An automated mining robot which can extract numerous minerals from the Martian soil. The exact output depends on the richness of the veins at miner's location. The miner burns methane and oxygen to power itself."},
    {AIR_PROCESSOR,   12, "air processor",
     "A huge plant to process and extract gasses from the Martian air. Single plant can process up to 1 000 000 cubic meters of air per day and extract one type of gas at a time.ne type of gas at a time."},
    {STORAGE,         13, "storage",
     "Simple storage module with storage facilities for gasses, liquids and solids. To minimize hydrogen boiloff, all hydrogen to be stored a long time is stored suspended in methane gel[1]. Provides space for 10 000 kg of material. If you dismantle storage facilities so that you have excess amount of resources left, the resources remain, but you can't collect any new ones until you have built more storage modules.\n\n[1]see readme.txt for references"},
    {LANDING_PAD,     14, "landing pad(X)",
     "lpad (unimplemented)"},
    {X_NODE,          15, "X-node",
     "Simple node module which provides additional connectivity for building additional base facilities."},
};
// clang-format on

TEST(ModuleCatalogueTest, EveryTypeHasItsNumberNameAndDescriptionExactly) {
    // A new module type fails here first, as a reminder that CATALOGUE needs a row for it. Without
    // this check the loop below would pass while leaving the new type untested.
    ASSERT_EQ(MODULE_TYPE_COUNT, 16);
    for (const CatalogueEntry& entry : CATALOGUE) {
        EXPECT_EQ(static_cast<int>(entry.type), entry.number) << entry.name;
        // The type itself is the index into MODULE_TYPES, so the order of that table has to follow
        // the enumerators. STREQ compares the characters, not the pointers.
        EXPECT_STREQ(MODULE_TYPES[entry.type].name, entry.name) << entry.number;
        EXPECT_STREQ(MODULE_TYPES[entry.type].description, entry.description) << entry.number;
    }
}

// Gives a test a fresh starting station, so modules built or removed in one test cannot affect the
// next.
class ModuleTest : public testing::Test {
  protected:
    ModuleTest() : station(test_support::startingStation()), root(*station.rootModule) {}

    // In the starting layout the landing pad is in slot 0 of the root and has no children, which
    // leaves slots 0 to 3 free for tests to build in.
    Module& landingPad() { return *root.child(0); }

    // Builds `type` into `slot` of `parent` and returns the new module.
    Module* build(Module& parent, int slot, ModuleType type) {
        // The new module is read back from the slot. If the slot was already taken, buildInSlot
        // changes nothing and the caller gets the older occupant, so callers pass a free slot.
        parent.buildInSlot(slot, type);
        return parent.child(slot);
    }

    // Runs one tick over the whole tree and returns what was printed meanwhile, so a test can
    // check the messages along with the stocks.
    std::string tickTree() {
        return consoleOutput(station.console, [this] { station.tickModuleTree(root); });
    }

    // Must stay declared before root: members are initialised in declaration order, and root is
    // bound to a module that this station owns.
    Station station;
    Module& root;
};

// Compares the tree with a table in walk order. A parent is given as an index into the same table:
// both chemical plants name row 5, the air processor, so rows[5] must be their parent.
TEST_F(ModuleTest, TheInitialLayoutHoldsNineModulesInTheirSlots) {
    struct Row {
        ModuleType type;
        int parentRow;  // row of the parent in walk order; -1 for the root
        int slot;
    };
    // clang-format off
    const Row layout[] = {
        // type            parent row  slot
        {OPS_CENTER,       -1,         -1},
        {LANDING_PAD,       0,          0},
        {HABITAT,           0,          1},
        {HYDROPONIC_FARM,   2,          0},
        {WASTE_RECYCLER,    2,          1},
        {AIR_PROCESSOR,     0,          2},
        {CHEMICAL_PLANT,    5,          0},
        {CHEMICAL_PLANT,    5,          1},
        {STORAGE,           0,          3},
    };
    // clang-format on
    const std::vector<Module*> rows = test_support::rowsOf(root);
    // Stops the test on a mismatch, because the code below indexes layout by the row count and
    // reads rows 3, 6 and 7 directly.
    ASSERT_EQ(rows.size(), std::size(layout));

    EXPECT_EQ(root.parent, nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Module& module = *rows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(module.type, layout[i].type);
        EXPECT_EQ(&module.station, &station);
        // The root has neither parent nor slot, so its two -1 entries are placeholders that are
        // not compared; its null parent is checked before the loop.
        if (layout[i].parentRow >= 0) {
            EXPECT_EQ(module.parent, rows[layout[i].parentRow]);
            EXPECT_EQ(slotOf(module), layout[i].slot);
        }
        // Compares in both directions: a farm must have the farm class, and a module of another
        // type must not. The chemical plant check below works the same way.
        EXPECT_EQ(dynamic_cast<const HydroponicFarm*>(&module) != nullptr,
                  layout[i].type == HYDROPONIC_FARM);
        EXPECT_EQ(dynamic_cast<const ChemicalPlant*>(&module) != nullptr,
                  layout[i].type == CHEMICAL_PLANT);
    }
    const auto* farm = dynamic_cast<const HydroponicFarm*>(rows[3]);
    ASSERT_NE(farm, nullptr);
    EXPECT_EQ(farm->growthHours, 0);
    EXPECT_EQ(farm->malnutritionHours, 0);
    for (int row : {6, 7}) {
        const auto* plant = dynamic_cast<const ChemicalPlant*>(rows[row]);
        ASSERT_NE(plant, nullptr);
        EXPECT_EQ(plant->reaction, IDLE);
    }
    // The single storage module accounts for the whole capacity, which leaves 7600 kg of room
    // above the 2400 kg in stock.
    EXPECT_EQ(station.store.capacity, 10000.0);
    EXPECT_EQ(station.store.total, 2400.0);
}

TEST_F(ModuleTest, InTheInitialLayoutTheFarmFeedsBeforeTheRecyclerProducesThatHoursNutrients) {
    // With no nutrients in stock, the farm in row 3 goes hungry before the recycler in row 4 adds
    // 10/24 kg. In the opposite order the farm would take its 8/24 kg, print nothing and leave
    // 2/24 kg.
    setStock(station.store, HYDROPONIC_NUTRIENTS, 0.0);
    EXPECT_EQ(tickTree(), "Not enough nutrients to sustain crop growth!");
    EXPECT_EQ(station.store.amount(HYDROPONIC_NUTRIENTS), 0.0 + 10.0 / 24);
}

// The walk as seen by six farms competing for nutrients that feed only the
// first `fed` of them: the ones fed are the first in pre-order.
class ModuleWalkTest : public ModuleTest, public testing::WithParamInterface<int> {};

// Uses scarcity to reveal the order of the walk: whoever is visited while nutrients last grows,
// and the others starve. Breadth-first order would feed g before b, and post-order would feed d
// first, so either would fail for some value of fed.
TEST_P(ModuleWalkTest, TheWalkIsDepthFirstPreOrderWithSlotsInIndexOrder) {
    const int fed = GetParam();
    // This also removes the original farm and recycler, which would otherwise consume or add
    // nutrients during the tick and upset the count.
    for (int slot = 0; slot < 3; ++slot) root.removeChild(slot);  // storage stays in slot 3
    Module* a = build(root, 0, HYDROPONIC_FARM);
    Module* b = build(*a, 0, HYDROPONIC_FARM);
    Module* d = build(*b, 1, HYDROPONIC_FARM);
    Module* c = build(*a, 3, HYDROPONIC_FARM);
    // The X-node uses no nutrients, so it is left out of walkOrder; it is there to put farm f one
    // level down, ahead of g in the root's next slot.
    Module* node = build(root, 1, X_NODE);
    Module* f = build(*node, 2, HYDROPONIC_FARM);
    Module* g = build(root, 2, HYDROPONIC_FARM);
    const std::vector<Module*> walkOrder = {a, b, d, c, f, g};
    const double perFarm = 8.0 / 24;
    // The extra half ration keeps rounding from deciding the result. For fed = 2 the stock is 2.5
    // * 8/24, about 0.83 kg; two farms leave about 0.17 kg, clearly short of the 0.33 kg a third
    // needs.
    setStock(station.store, HYDROPONIC_NUTRIENTS, (fed + 0.5) * perFarm);

    std::string shortages;
    // One message for each unfed farm, joined without separators: fed = 4 expects two copies, and
    // fed = 6 expects an empty string.
    for (std::size_t i = fed; i < walkOrder.size(); ++i) {
        shortages += "Not enough nutrients to sustain crop growth!";
    }
    EXPECT_EQ(tickTree(), shortages);

    for (std::size_t i = 0; i < walkOrder.size(); ++i) {
        const auto* farm = dynamic_cast<const HydroponicFarm*>(walkOrder[i]);
        ASSERT_NE(farm, nullptr);
        const bool first = static_cast<int>(i) < fed;
        // An hour moves just one of the two counters: growth for a fed farm, malnutrition for an
        // unfed one.
        EXPECT_EQ(farm->growthHours, first ? 1 : 0) << "farm " << i << " of the walk";
        EXPECT_EQ(farm->malnutritionHours, first ? 0 : 1) << "farm " << i << " of the walk";
    }
}

// The upper end of Range is excluded, so this runs from 0, where no farm is fed, to 6, where all
// six are.
INSTANTIATE_TEST_SUITE_P(FarmsFed, ModuleWalkTest, testing::Range(0, 7));

// buildInSlot for every type, into slot 2 of the landing pad.
class BuildInSlotTest : public ModuleTest, public testing::WithParamInterface<CatalogueEntry> {};

// Building directly through buildInSlot costs no resources and prints nothing, whatever the type;
// the stocks before and after must match.
TEST_P(BuildInSlotTest, BuildsTheRightClassWithThisModuleAsParentAndTakesNothing) {
    const CatalogueEntry& entry = GetParam();
    Module& parent = landingPad();
    const test_support::Stocks before = test_support::stocksOf(station.store);
    Module* built = nullptr;

    // The build runs inside the capture, so output from constructing the module would show up
    // here. The pointer is handed out through the captured variable.
    EXPECT_EQ(consoleOutput(station.console, [&] { built = build(parent, 2, entry.type); }), "");

    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->type, entry.type);
    EXPECT_EQ(built->parent, &parent);
    EXPECT_EQ(&built->station, &station);
    // The pad had no children, so afterwards slot 2 must be its one filled slot, and the new
    // module must start with its own slots empty.
    for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
        EXPECT_EQ(built->child(slot), nullptr);
        if (slot != 2) {
            EXPECT_EQ(parent.child(slot), nullptr);
        }
    }
    const bool isFarm = dynamic_cast<HydroponicFarm*>(built) != nullptr;
    const bool isPlant = dynamic_cast<ChemicalPlant*>(built) != nullptr;
    EXPECT_EQ(isFarm, entry.type == HYDROPONIC_FARM);
    EXPECT_EQ(isPlant, entry.type == CHEMICAL_PLANT);
    // Farms and chemical plants add their state to the displayed name, so a new one shows 0%
    // growth or an idle reaction. Other types show the plain catalogue name.
    const std::string expectedName = isFarm    ? "hydroponic farm (0% grown)"
                                     : isPlant ? "chemical plant (idle)"
                                               : entry.name;
    EXPECT_EQ(built->displayName(), expectedName);

    test_support::expectSameStocks(test_support::stocksOf(station.store), before, "stock");
    // A new storage module adds its 10000 kg to the 10000 kg of the one already in the layout; the
    // other types leave the capacity alone.
    EXPECT_EQ(station.store.capacity, entry.type == STORAGE ? 20000.0 : 10000.0);
}

// Records which of the installed dialogs a module opened, and for which module.
struct DialogRecorder {
    // The state is static because the dialogs are installed as static functions, which have no
    // recorder object to write to. It therefore outlives a test and has to be reset before use.
    static inline const char* opened = nullptr;
    static inline Module* module = nullptr;
    static int details(Module& m) { return record("details", m, 1); }
    static int farm(HydroponicFarm& m) { return record("farm", m, 2); }
    static int chemicalPlant(ChemicalPlant& m) { return record("chemicalPlant", m, 3); }
    // The three dialogs return different numbers, 1 to 3, so a test can tell that openDialog hands
    // back the result of the dialog it ran and not a fixed value.
    static int record(const char* which, Module& m, int closedBy) {
        opened = which;
        module = &m;
        return closedBy;
    }
};

TEST_P(BuildInSlotTest, OpenDialogShowsTheInstalledDialogOfItsKindOrNothingWithoutOne) {
    const ModuleType type = GetParam().type;
    Module* built = build(landingPad(), 2, type);
    ASSERT_NE(built, nullptr);
    const char* expected = type == HYDROPONIC_FARM  ? "farm"
                           : type == CHEMICAL_PLANT ? "chemicalPlant"
                                                    : "details";
    const int expectedClose = type == HYDROPONIC_FARM ? 2 : type == CHEMICAL_PLANT ? 3 : 1;

    // moduleDialogs is a global pointer shared by the tests in this program. With it null,
    // openDialog has to report DIALOG_NOT_SHOWN instead of calling through it.
    ASSERT_EQ(moduleDialogs, nullptr) << "the simulation starts without dialogs";
    EXPECT_EQ(built->openDialog(), DIALOG_NOT_SHOWN);

    const ModuleDialogs recorder = {DialogRecorder::details, DialogRecorder::farm,
                                    DialogRecorder::chemicalPlant};
    // Cleared because the previous parameter's run leaves its value behind; an old "details" would
    // otherwise satisfy the check even if no dialog opened.
    DialogRecorder::opened = nullptr;
    moduleDialogs = &recorder;
    const int closedBy = built->openDialog();
    // The pointer refers to the local recorder table, so it is taken back before that goes out of
    // scope. Doing it ahead of the checks also restores the null that the next run asserts.
    moduleDialogs = nullptr;
    EXPECT_EQ(closedBy, expectedClose);
    EXPECT_STREQ(DialogRecorder::opened, expected);
    EXPECT_EQ(DialogRecorder::module, built);
}

INSTANTIATE_TEST_SUITE_P(EveryType, BuildInSlotTest, testing::ValuesIn(CATALOGUE),
                         [](const testing::TestParamInfo<CatalogueEntry>& p) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name. Catalogue names contain spaces and brackets, so the
                             // number is used.
                             return std::to_string(p.param.number);
                         });

// Requests that cannot be met are ignored without changing the tree. An occupied slot keeps its
// very module, which the pointer comparisons confirm.
TEST_F(ModuleTest, BuildInSlotLeavesAnOccupiedSlotAndRequestsOutOfRangeAlone) {
    Module* habitat = root.child(1);
    Module* farm = habitat->child(0);

    habitat->buildInSlot(0, STORAGE);
    EXPECT_EQ(habitat->child(0), farm);
    root.buildInSlot(1, X_NODE);  // would otherwise destroy the habitat's whole subtree
    EXPECT_EQ(root.child(1), habitat);
    // Valid slots are 0 to 3 and valid types 0 to 15, so these four calls try the values just
    // outside both ranges. The landing pad is empty, so nothing but the range can be the reason
    // for refusal.
    landingPad().buildInSlot(-1, MINER);
    landingPad().buildInSlot(4, MINER);
    landingPad().buildInSlot(0, static_cast<ModuleType>(-1));
    landingPad().buildInSlot(0, static_cast<ModuleType>(MODULE_TYPE_COUNT));

    const std::vector<Module*> rows = test_support::rowsOf(root);
    EXPECT_EQ(rows.size(), 9u);
    // The refused storage request must not have raised the capacity either.
    EXPECT_EQ(station.store.capacity, 10000.0);
}

// One hour of one generic module on a store prepared by `stocks`.
struct RuleCase {
    const char* name;
    ModuleType type;
    // A resource not listed here keeps its starting stock, so an empty list means ample inputs.
    std::vector<test_support::Change> stocks;  // stocks set beforehand (kg)
    // The order matters because the total is compared exactly, and floating-point sums can differ
    // in the last digit when added in another order.
    std::vector<test_support::Change> moved;   // what the hour moves, in call order
    // Kept apart from moved because the two can differ: a recycler short of waste moves nothing,
    // yet its flow still records the 41/24 kg it wanted. A miner short of fuel records nothing.
    std::vector<test_support::Change> flows;   // what the day's flows record
};

class ProductionRuleTest : public ModuleTest, public testing::WithParamInterface<RuleCase> {};

TEST_P(ProductionRuleTest, OneHourMovesExactlyTheRuleAmounts) {
    const RuleCase& c = GetParam();
    ResourceStore& store = station.store;
    for (const test_support::Change& stock : c.stocks) setStock(store, stock.id, stock.kg);
    // Closes the day after the stocks are set, so that nothing from the preparation counts towards
    // the flows of the hour under test.
    store.rollDailyFlows();
    Module* module = build(landingPad(), 0, c.type);
    ASSERT_NE(module, nullptr);
    // The snapshot is taken after the build and before the tick; replaying the expected moves on
    // it gives the stocks to compare with.
    test_support::Stocks expected = test_support::stocksOf(store);
    double expectedTotal = store.total;
    test_support::replay(c.moved, expected, expectedTotal);
    test_support::Stocks expectedFlows{};  // the day starts at zero
    // replay needs a total to add to, but the sum of the flows is not checked.
    double flowSum = 0.0;
    test_support::replay(c.flows, expectedFlows, flowSum);

    // Ticks this module alone instead of the tree, so the layout's own farm, recycler and air
    // processor do not disturb the amounts.
    EXPECT_EQ(consoleOutput(station.console, [&] { module->tick(); }), "");

    test_support::expectSameStocks(test_support::stocksOf(store), expected, "stock");
    EXPECT_EQ(store.total, expectedTotal);
    // Ends the day once more, which turns the hour just run into the last day that lastDayFlowsOf
    // reads.
    store.rollDailyFlows();
    test_support::expectSameStocks(test_support::lastDayFlowsOf(store), expectedFlows, "flow");
}

// Negative amounts are consumed, positive ones produced. These lists must be defined above RULES,
// which copies them during start-up; objects in one source file are initialised from top to
// bottom.
const std::vector<test_support::Change> RECYCLER_HOUR = {
    {ORGANIC_WASTE, -41.0 / 24}, {WATER, 25.0 / 24}, {HYDROPONIC_NUTRIENTS, 10.0 / 24}};
// The two fuels come first, then the minerals in the order they are stored. That order decides
// which minerals still fit when the store is nearly full.
const std::vector<test_support::Change> MINER_HOUR = {
    {METHANE, -40.0 / 24}, {OXYGEN, -50.0 / 24},    {ALUMINIUM, 20.0 / 24}, {IRON, 40.0 / 24},
    {SODIUM, 13.0 / 24},   {PHOSPHORUS, 14.0 / 24}, {SILICON, 28.0 / 24},   {TITANIUM, 7.0 / 24},
    {POTASSIUM, 5.0 / 24}, {MANGANESE, 4.0 / 24}};
const std::vector<test_support::Change> AIR_PROCESSOR_HOUR = {{WATER, 10.0 / 24},
                                                              {OXYGEN, 50.0 / 24}};
// The largest double below the need, one representable step short. Paired with the exact amounts
// in RULES it fixes the limit: a stock equal to the need suffices, and the slightest shortage
// stops the hour.
const double JUST_BELOW_41 = std::nextafter(41.0 / 24, 0.0);
const double JUST_BELOW_40 = std::nextafter(40.0 / 24, 0.0);
const double JUST_BELOW_50 = std::nextafter(50.0 / 24, 0.0);

// clang-format off
const RuleCase RULES[] = {
    // name                         type             stocks set                                      moved               flows
    {"RecyclerWithAmpleWaste",      WASTE_RECYCLER,  {},                                             RECYCLER_HOUR,      RECYCLER_HOUR},
    {"RecyclerWithExactlyEnough",   WASTE_RECYCLER,  {{ORGANIC_WASTE, 41.0 / 24}},                   RECYCLER_HOUR,      RECYCLER_HOUR},
    {"RecyclerShortOfWaste",        WASTE_RECYCLER,  {{ORGANIC_WASTE, JUST_BELOW_41}},               {},                 {{ORGANIC_WASTE, -41.0 / 24}}},
    {"MinerWithAmpleInputs",        MINER,           {},                                             MINER_HOUR,         MINER_HOUR},
    {"MinerWithExactlyEnough",      MINER,           {{METHANE, 40.0 / 24}, {OXYGEN, 50.0 / 24}},    MINER_HOUR,         MINER_HOUR},
    {"MinerShortOfMethane",         MINER,           {{METHANE, JUST_BELOW_40}},                     {},                 {}},
    {"MinerShortOfOxygen",          MINER,           {{OXYGEN, JUST_BELOW_50}},                      {},                 {}},
    {"AirProcessorFromNothing",     AIR_PROCESSOR,   {{WATER, 0.0}, {OXYGEN, 0.0}},                  AIR_PROCESSOR_HOUR, AIR_PROCESSOR_HOUR},
    {"OpsCenter",                   OPS_CENTER,      {},                                             {},                 {}},
    {"Solargen",                    SOLARGEN,        {},                                             {},                 {}},
    {"FissionReactor",              FISSION_REACTOR, {},                                             {},                 {}},
    {"FusionReactor",               FUSION_REACTOR,  {},                                             {},                 {}},
    {"Habitat",                     HABITAT,         {},                                             {},                 {}},
    {"Laboratory",                  LABORATORY,      {},                                             {},                 {}},
    {"Fabricator",                  FABRICATOR,      {},                                             {},                 {}},
    {"Refinery",                    REFINERY,        {},                                             {},                 {}},
    {"Storage",                     STORAGE,         {},                                             {},                 {}},
    {"LandingPad",                  LANDING_PAD,     {},                                             {},                 {}},
    {"XNode",                       X_NODE,          {},                                             {},                 {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rules, ProductionRuleTest, testing::ValuesIn(RULES),
                         [](const testing::TestParamInfo<RuleCase>& p) {
                             // These names consist of letters alone, so they can serve as test
                             // names unchanged.
                             return std::string(p.param.name);
                         });

// Products are stored one after another, each taking what room is left, so a nearly full store
// cuts off the later ones. The capacity is set by hand to place that cut at a chosen product.
TEST_F(ModuleTest, InANearlyFullStoreTheEarlierProductsTakeTheRoomFirst) {
    ResourceStore& store = station.store;
    Module* air = build(landingPad(), 0, AIR_PROCESSOR);
    store.capacity = store.total + 0.25;  // less than the 10/24 kg of water
    // Worked out again instead of using 0.25, since adding and subtracting near 2400 may round;
    // the water must gain exactly this difference and the oxygen nothing.
    const double free = store.capacity - store.total;
    air->tick();
    EXPECT_EQ(store.amount(WATER), 100.0 + free);
    EXPECT_EQ(store.amount(OXYGEN), 100.0);

    Module* recycler = build(landingPad(), 2, WASTE_RECYCLER);
    // The capacity lies below the current total until the waste is used. Taking 41/24 kg out first
    // opens 0.5 kg of room, which the water fills, leaving none for the nutrients.
    store.capacity = store.total - 41.0 / 24 + 0.5;  // less than the 25/24 kg of water
    const double waterBefore = store.amount(WATER);
    recycler->tick();
    EXPECT_GT(store.amount(WATER), waterBefore);
    EXPECT_EQ(store.amount(HYDROPONIC_NUTRIENTS), 100.0);

    Module* miner = build(landingPad(), 1, MINER);
    // Burning 90/24 = 3.75 kg of fuel leaves 2 kg free. Aluminium takes 0.83 kg, iron gets the
    // remaining 1.17 kg of its 1.67 kg, and the six minerals after it get nothing.
    store.capacity = store.total - (40.0 / 24 + 50.0 / 24) + 2.0;  // 2 kg free once fuelled
    miner->tick();
    EXPECT_EQ(store.amount(ALUMINIUM), 100.0 + 20.0 / 24);  // fits whole
    EXPECT_GT(store.amount(IRON), 100.0);                   // takes what is left
    EXPECT_LT(store.amount(IRON), 100.0 + 40.0 / 24);
    for (ResourceId later : {SODIUM, PHOSPHORUS, SILICON, TITANIUM, POTASSIUM, MANGANESE}) {
        EXPECT_EQ(store.amount(later), 100.0) << RESOURCES[later].displayName;
    }
    // Compared with a tolerance, because the total has been through many rounded additions by now.
    EXPECT_NEAR(store.total, store.capacity, 1e-9);
}

// Follows the capacity through building and removing: 10000 kg per storage module, whichever slot
// or depth it is at, and no change for the miner or the X-node.
TEST_F(ModuleTest, StorageRaisesTheCapacityWhileItExistsAndNothingElseDoes) {
    ResourceStore& store = station.store;
    Module& pad = landingPad();
    build(pad, 0, STORAGE);
    EXPECT_EQ(store.capacity, 20000.0);
    build(pad, 1, STORAGE);
    EXPECT_EQ(store.capacity, 30000.0);
    build(pad, 2, MINER);
    EXPECT_EQ(store.capacity, 30000.0);

    pad.removeChild(2);
    EXPECT_EQ(store.capacity, 30000.0);
    // Emptying slot 0 must not shift the others: the second storage module stays in slot 1.
    pad.removeChild(0);
    EXPECT_EQ(store.capacity, 20000.0);
    EXPECT_EQ(pad.child(0), nullptr);
    EXPECT_NE(pad.child(1), nullptr);

    // A storage module deeper down goes with the module that holds it.
    Module* node = build(pad, 3, X_NODE);
    build(*node, 0, STORAGE);
    EXPECT_EQ(store.capacity, 30000.0);
    pad.removeChild(3);
    EXPECT_EQ(store.capacity, 20000.0);
    // Capacity went up and down, but the stocks themselves were not touched.
    EXPECT_EQ(store.total, 2400.0);
}

TEST_F(ModuleTest, DismantlingTheLastStorageKeepsTheStocksAndRefusesNewProduction) {
    ResourceStore& store = station.store;
    // The root's slot 3 holds the only storage module, so the capacity drops to zero while 2400 kg
    // remain in stock. Room is then negative, which must count as none and must not reduce the
    // stocks.
    root.removeChild(3);
    EXPECT_EQ(store.capacity, 0.0);
    EXPECT_EQ(store.total, 2400.0);
    const test_support::Stocks before = test_support::stocksOf(store);

    Module* air = root.child(2);
    air->tick();  // produces, but nothing fits
    test_support::expectSameStocks(test_support::stocksOf(store), before, "stock");

    build(landingPad(), 0, STORAGE);
    EXPECT_EQ(store.capacity, 10000.0);
    // With 7600 kg of room again, the same air processor delivers one normal hour. The exact
    // amounts show that the hour refused earlier was lost, not saved up.
    air->tick();
    EXPECT_EQ(store.amount(WATER), 100.0 + 10.0 / 24);
    EXPECT_EQ(store.amount(OXYGEN), 100.0 + 50.0 / 24);
}

}  // namespace
