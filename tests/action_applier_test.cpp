// The player's actions on a station: rows in the panel's pre-order, builds,
// dismantles and reactions, and what the panel refuses.
#include "marsbase_sim/run/action_applier.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "marsbase_sim/run/action_file.h"
#include "modules/chemical_plant.h"
#include "modules/module_rates.h"
#include "modules/module_tree.h"
#include "sim/station.h"
#include "tests/support/starting_station.h"

namespace {

constexpr double STORAGE_KG = module_rates::STORAGE_CAPACITY;

// Gives each test a fresh starting station, so rows moved by one test's builds do not show in the
// next.
class BaseActionsTest : public testing::Test {
  protected:
    BaseActionsTest() : station(test_support::startingStation()) {}

    // A line that does not parse fails the test here but does not stop it. So a refusal seen
    // through apply() is meant to come from applyAction, not from the parser.
    Action act(const char* line) {
        Action action;
        bool isAction = false;
        std::string reason;
        EXPECT_TRUE(parseActionLine(line, action, isAction, reason)) << reason;
        return action;
    }

    bool apply(const char* line, std::string& reason) {
        return applyAction(station, act(line), reason);
    }

    // Returns -1 where there is no module, so a table of expected types can end in -1 and thereby
    // prove that no row follows the last one.
    int typeAt(int row) {
        Module* module = moduleAtRow(*station.rootModule, row);
        return module == nullptr ? -1 : module->type;
    }

    Station station;
};

TEST_F(BaseActionsTest, RowsOfTheInitialLayoutFollowThePanelsPreOrder) {
    // The ops center holds the landing pad, habitat, air processor and storage in slots 0 to 3.
    // Each module's own children come before its next sibling, so the habitat's farm and recycler
    // take rows 3 and 4 ahead of the air processor at 5.
    const int expected[] = {
        OPS_CENTER,    LANDING_PAD,    HABITAT,        HYDROPONIC_FARM, WASTE_RECYCLER,
        AIR_PROCESSOR, CHEMICAL_PLANT, CHEMICAL_PLANT, STORAGE,         -1};
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(typeAt(row), expected[row]) << "row " << row;
    }
    EXPECT_EQ(typeAt(-1), -1);
    // Both chemical plants have the same type, so only their addresses show which of them is row 6
    // and which row 7.
    EXPECT_EQ(moduleAtRow(*station.rootModule, 6), station.rootModule->child(2)->child(0));
    EXPECT_EQ(moduleAtRow(*station.rootModule, 7), station.rootModule->child(2)->child(1));
}

TEST_F(BaseActionsTest, ABuiltModuleTakesItsPreOrderRowAndMovesTheRowsAfterIt) {
    std::string reason;
    ASSERT_TRUE(apply("0 build 1 2 miner", reason)) << reason;   // under the landing pad
    ASSERT_TRUE(apply("0 build 3 2 x_node", reason)) << reason;  // row 3 is the habitat now
    // The miner takes row 2 and pushes the habitat to 3. The X node in the habitat's slot 2 then
    // follows the farm (4) and the recycler (5) at row 6, and the air processor moves from 5 to 7.
    const int expected[] = {OPS_CENTER,      LANDING_PAD,    MINER,   HABITAT,
                            HYDROPONIC_FARM, WASTE_RECYCLER, X_NODE,  AIR_PROCESSOR,
                            CHEMICAL_PLANT,  CHEMICAL_PLANT, STORAGE, -1};
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(typeAt(row), expected[row]) << "row " << row;
    }
}

TEST_F(BaseActionsTest, BuildingStorageAddsItsCapacityAndDismantlingItTakesItAway) {
    std::string reason;
    ASSERT_TRUE(apply("0 build 2 2 storage", reason)) << reason;
    EXPECT_EQ(station.store.capacity, 2 * STORAGE_KG);
    // The new storage sits in the habitat's slot 2, after the farm and recycler at rows 3 and 4.
    // Dismantling it brings the initial storage back from row 9 to row 8.
    EXPECT_EQ(typeAt(5), STORAGE);
    ASSERT_TRUE(apply("0 dismantle 5", reason)) << reason;
    EXPECT_EQ(station.store.capacity, STORAGE_KG);
    EXPECT_EQ(station.rootModule->child(1)->child(2), nullptr);
    ASSERT_TRUE(apply("0 dismantle 8", reason)) << reason;  // the initial storage
    EXPECT_EQ(station.store.capacity, 0.0);
    EXPECT_EQ(station.store.total, 2400.0);  // the stocks stay
    EXPECT_EQ(typeAt(8), -1);
}

TEST_F(BaseActionsTest, BuildMakesTheGamesClassForFarmsAndChemicalPlants) {
    std::string reason;
    ASSERT_TRUE(apply("0 build 8 0 hydroponic_farm", reason)) << reason;
    ASSERT_TRUE(apply("0 build 8 1 chemical_plant", reason)) << reason;
    // Row 8 is the storage, so its slots 0 and 1 become rows 9 and 10. The growth and the reaction
    // shown in the names tell that the specialised classes were built.
    EXPECT_STREQ(moduleAtRow(*station.rootModule, 9)->displayName(), "hydroponic farm (0% grown)");
    EXPECT_STREQ(moduleAtRow(*station.rootModule, 10)->displayName(), "chemical plant (idle)");
}

TEST_F(BaseActionsTest, ReactSetsTheReactionOfThePlantAtThatRow) {
    std::string reason;
    ASSERT_TRUE(apply("0 react 7 ch4_pyrolysis", reason)) << reason;
    // The cast gives null for a missing module as well as for one of another class, hence the
    // assertions before either plant is read. The first plant must stay idle, which catches a
    // reaction set one row off.
    auto* first = dynamic_cast<ChemicalPlant*>(moduleAtRow(*station.rootModule, 6));
    auto* second = dynamic_cast<ChemicalPlant*>(moduleAtRow(*station.rootModule, 7));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->reaction, IDLE);
    EXPECT_EQ(second->reaction, CH4_PYROLYSIS);
}

// One line the parser accepts but the station refuses, with a part of the reason expected.
struct RefusedAction {
    const char* line;
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const RefusedAction& c) { return out << c.line; }

// Takes the parameter through WithParamInterface because BaseActionsTest already derives from
// testing::Test; TestWithParam would bring in a second one.
class RefusedActionTest : public BaseActionsTest,
                          public testing::WithParamInterface<RefusedAction> {};

TEST_P(RefusedActionTest, WhatThePanelRefusesIsRefusedAndLeavesTheBaseAsItWas) {
    std::string reason;
    EXPECT_FALSE(apply(GetParam().line, reason));
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
    // The whole starting layout is compared again, so a refusal that had already added or removed
    // a module would show.
    const int expected[] = {
        OPS_CENTER,    LANDING_PAD,    HABITAT,        HYDROPONIC_FARM, WASTE_RECYCLER,
        AIR_PROCESSOR, CHEMICAL_PLANT, CHEMICAL_PLANT, STORAGE,         -1};
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(typeAt(row), expected[row]) << "row " << row;
    }
    EXPECT_EQ(station.store.capacity, STORAGE_KG);
}

// The rows and slots tried lie just outside the valid ones: the last row is 8 and a habitat slot
// ends at 3. The ops center's slot 3 is taken by the initial storage.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedActionTest,
    testing::Values(RefusedAction{"0 build 9 0 miner", "no module at row 9"},
                    RefusedAction{"0 build -1 0 miner", "no module at row -1"},
                    RefusedAction{"0 build 0 3 miner", "slot 3 of row 0 (ops center) is occupied"},
                    RefusedAction{"0 build 2 4 miner", "slot 4 is outside 0..3"},
                    RefusedAction{"0 build 2 -1 miner", "slot -1 is outside 0..3"},
                    RefusedAction{"0 dismantle 0", "root module"},
                    RefusedAction{"0 dismantle 2", "row 2 (habitat) has modules in its slots"},
                    RefusedAction{"0 dismantle 9", "no module at row 9"},
                    RefusedAction{"0 react 8 sabatier", "row 8 (storage) is not a chemical plant"},
                    RefusedAction{"0 react 3 sabatier",
                                  "row 3 (hydroponic farm (0% grown)) is not a chemical plant"},
                    RefusedAction{"0 react 12 sabatier", "no module at row 12"}));

}  // namespace
