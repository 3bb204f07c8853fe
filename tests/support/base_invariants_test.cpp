// The invariant checker must see each kind of fault it is there to catch.
#include "tests/support/base_invariants.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "modules/module_rates.h"
#include "sim/station.h"
#include "tests/support/starting_station.h"

namespace {

using test_support::BaseInvariants;
using test_support::checkModuleTree;

// The checker remembers the crew size from check to check, so each test gets its own along with
// its own station.
class BaseInvariantsTest : public testing::Test {
  protected:
    BaseInvariantsTest() : station(test_support::startingStation()) {}

    Station station;
    BaseInvariants invariants;
};

TEST_F(BaseInvariantsTest, ANewStationAndOneThatGrewAndShrankPass) {
    EXPECT_EQ(invariants.check(station), "");
    Module& habitat = *station.rootModule->child(1);
    // Two storage modules are added, one inside the other, which makes three with the initial one:
    // the check now wants 30 000 kg.
    habitat.buildInSlot(2, STORAGE);
    habitat.child(2)->buildInSlot(0, STORAGE);
    EXPECT_EQ(invariants.check(station), "");
    // The inner module goes first, then the initial one in the root's slot 3. The storage in the
    // habitat's slot 2 is the one left, hence a single module's capacity below.
    habitat.child(2)->removeChild(0);
    station.rootModule->removeChild(3);  // the initial storage
    EXPECT_EQ(invariants.check(station), "");
    EXPECT_EQ(station.store.capacity, module_rates::STORAGE_CAPACITY);
}

TEST_F(BaseInvariantsTest, CapacityThatDoesNotMatchTheStorageModulesIsReported) {
    // The tree is still sound and capacity is the next rule tested, so this message comes before
    // any other.
    station.store.capacity += 1;
    EXPECT_EQ(invariants.check(station),
              "capacity 10001 kg with 1 storage modules (expected 10000 kg)");
}

TEST_F(BaseInvariantsTest, ANegativeStockIsReported) {
    // 100 - 150 leaves -50 kg. Each stock's sign is tested before the total, so the message does
    // not depend on what this call does to the total.
    station.store.produce(WATER, -150);  // nothing in the game offers a negative amount
    EXPECT_EQ(invariants.check(station), "stock of water (H2O) is -50 kg");
}

TEST_F(BaseInvariantsTest, ATotalThatDriftedFromTheStocksIsReportedAndRoundingIsNot) {
    // 0.00024 kg is a tenth of the 0.0024 kg allowed for 2400 kg of stocks; the next addition,
    // 0.024 kg, is ten times the allowance.
    station.store.total += 2400 * 1e-7;
    EXPECT_EQ(invariants.check(station), "");
    station.store.total += 2400 * 1e-5;
    // Only the start of the number is matched, because the message prints 17 digits and the last
    // ones carry rounding.
    EXPECT_NE(invariants.check(station).find("total 2400.02"), std::string::npos);
}

TEST_F(BaseInvariantsTest, ACrewThatGrowsIsReportedAndOneThatShrinksIsNot) {
    EXPECT_EQ(invariants.check(station), "");
    station.crew.pop_back();
    // This check lowers the remembered size from 10 to 9, which is why the message below counts
    // from 9 and not from the starting crew.
    EXPECT_EQ(invariants.check(station), "");
    station.crew.push_back(std::make_unique<Colonist>(station));
    station.crew.push_back(std::make_unique<Colonist>(station));
    EXPECT_EQ(invariants.check(station), "crew grew from 9 to 11");
}

// The game's tree cannot be miswired from outside, so the tree rules are
// checked on a stand-in node type.
struct Node {
    // The defaults describe a lone node without parent or children, so a case wires only the links
    // it is about.
    Node* parent = nullptr;
    // As many slots as a Module has, because checkModuleTree looks through Module::SLOT_COUNT
    // slots whatever the node type.
    Node* slots[Module::SLOT_COUNT] = {};
    bool storage = false;
};

std::string checkTree(const Node& root, int& storageCount) {
    std::vector<const Node*> pending;
    return checkModuleTree(
        root, [](const Node& n, int slot) -> const Node* { return n.slots[slot]; },
        [](const Node& n) -> const Node* { return n.parent; },
        [](const Node& n) { return n.storage; }, pending, storageCount);
}

struct TreeCase {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. The array goes
    // by reference, so the nodes wired are the test's own.
    void (*wire)(Node (&nodes)[4]);  // nodes[0] is the root
    const char* violation;           // "" when the tree is sound
};

class ModuleTreeTest : public testing::TestWithParam<TreeCase> {};

TEST_P(ModuleTreeTest, TreeIsJudgedByItsParentLinksAndSlots) {
    // The nodes link to each other by address and must stay in place until the check is done.
    // Those a case leaves unwired are never reached.
    Node nodes[4];
    GetParam().wire(nodes);
    int storageCount = -1;
    EXPECT_EQ(checkTree(nodes[0], storageCount), GetParam().violation);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleTreeTest,
                         testing::Values(TreeCase{"sound",
                                                  [](Node (&n)[4]) {
                                                      n[0].slots[0] = &n[1], n[1].parent = &n[0];
                                                      // The empty slots 1 and 2 between the two children
                                                      // are allowed; a null slot is simply passed over.
                                                      n[0].slots[3] = &n[2], n[2].parent = &n[0];
                                                      n[2].slots[1] = &n[3], n[3].parent = &n[2];
                                                  },
                                                  ""},
                                         TreeCase{"wrong parent link",
                                                  [](Node (&n)[4]) {
                                                      n[0].slots[0] = &n[1], n[1].parent = &n[0];
                                                      // Node 2 sits in node 1 but names the root as its
                                                      // parent, so the fault shows only when the walk
                                                      // reaches node 1.
                                                      n[1].slots[2] = &n[2], n[2].parent = &n[0];
                                                  },
                                                  "a module in slot 2 has another parent"},
                                         TreeCase{"held in two slots of its parent",
                                                  [](Node (&n)[4]) {
                                                      n[0].slots[0] = &n[1], n[1].parent = &n[0];
                                                      // The parent link is right here, so only the count
                                                      // of holding slots finds the fault. The walk goes
                                                      // from the last slot down and meets node 1 in slot 1
                                                      // first.
                                                      n[0].slots[1] = &n[1];
                                                  },
                                                  "a module is held in 2 slots of its parent"},
                                         TreeCase{"held by two parents, so reachable twice",
                                                  [](Node (&n)[4]) {
                                                      n[0].slots[0] = &n[1], n[1].parent = &n[0];
                                                      n[0].slots[1] = &n[2], n[2].parent = &n[0];
                                                      n[1].slots[0] = &n[3], n[3].parent = &n[1];
                                                      // Slot 0 is pushed last and so visited first: node 1
                                                      // passes with node 3 in it. Node 2 then holds the
                                                      // same node 3, whose parent is node 1, and fails.
                                                      n[2].slots[0] = &n[3];
                                                  },
                                                  "a module in slot 0 has another parent"},
                                         TreeCase{"a cycle back to the root",
                                                  [](Node (&n)[4]) {
                                                      n[0].slots[0] = &n[1], n[1].parent = &n[0];
                                                      // The root has no parent, so finding it in a slot
                                                      // fails the parent test and the walk stops instead
                                                      // of going round.
                                                      n[1].slots[0] = &n[0];
                                                  },
                                                  "a module in slot 0 has another parent"},
                                         TreeCase{"a root with a parent",
                                                  [](Node (&n)[4]) { n[0].parent = &n[1]; },
                                                  "the root module has a parent"}),
                         [](const testing::TestParamInfo<TreeCase>& param) {
                             std::string name = param.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "wrong parent link" becomes wrong_parent_link. The cast is needed
                             // because isalnum is undefined for negative char values.
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(ModuleTreeCountTest, StorageModulesAreCountedOverTheWholeTree) {
    Node nodes[4];
    // One storage module sits two levels down, root to node 1 to node 2, and the other directly
    // under the root, so a count that stayed on one level would give 1.
    nodes[0].slots[2] = &nodes[1], nodes[1].parent = &nodes[0];
    nodes[1].slots[3] = &nodes[2], nodes[2].parent = &nodes[1];
    nodes[0].slots[3] = &nodes[3], nodes[3].parent = &nodes[0];
    nodes[2].storage = nodes[3].storage = true;
    int storageCount = 0;
    EXPECT_EQ(checkTree(nodes[0], storageCount), "");
    EXPECT_EQ(storageCount, 2);
}

}  // namespace
