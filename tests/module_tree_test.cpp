// The module tree as the panel numbers its rows, and the rule of dismantling,
// on the initial layout:
//   0 ops center, 1 landing pad, 2 habitat, 3 farm, 4 recycler,
//   5 air processor, 6 and 7 chemical plants, 8 storage.
#include "modules/module_tree.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/station.h"
#include "tests/support/starting_station.h"

namespace {

// Holds a fresh starting station for a test, so the row numbers listed at the top apply until the
// test builds or removes something.
class ModuleTreeTest : public testing::Test {
  protected:
    ModuleTreeTest() : station(test_support::startingStation()), root(*station.rootModule) {}

    // Every row's type and depth, as "type@depth".
    static std::vector<std::string> walk(Module& from, int depth) {
        std::vector<std::string> seen;
        // Records the visits as text, so a failed comparison shows the whole walk at once, with
        // the order and depth of the modules.
        forEachInRowOrder(from, depth, [&seen](Module& module, int d) {
            seen.push_back(std::string(MODULE_TYPES[module.type].csvKey) + "@" + std::to_string(d));
        });
        return seen;
    }

    Station station;
    Module& root;
};

TEST_F(ModuleTreeTest, TheWalkGoesDepthFirstSlotsInIndexOrderWithEachDepth) {
    // Built in the opposite order to their slots, so a walk that followed building order would put
    // the miner first.
    root.child(0)->buildInSlot(3, MINER);   // the landing pad's last slot
    root.child(0)->buildInSlot(1, X_NODE);  // before the miner, though built after it
    root.child(0)->child(1)->buildInSlot(0, STORAGE);

    // The storage in the X-node comes before the miner: a module's whole subtree is finished
    // before the next slot of its parent.
    EXPECT_EQ(walk(root, 0),
              (std::vector<std::string>{"ops_center@0", "landing_pad@1", "x_node@2", "storage@3",
                                        "miner@2", "habitat@1", "hydroponic_farm@2",
                                        "waste_recycler@2", "air_processor@1", "chemical_plant@2",
                                        "chemical_plant@2", "storage@1"}));
    // A walk can start below the root. It then stays within that subtree and counts depth from the
    // number given, so the children of a start at 5 are at 6.
    EXPECT_EQ(
        walk(*root.child(2), 5),
        (std::vector<std::string>{"air_processor@5", "chemical_plant@6", "chemical_plant@6"}));
}

TEST_F(ModuleTreeTest, ModuleAtRowFindsEachRowAndNothingOutsideThem) {
    // The nine modules occupy rows 0 to 8; -1 and 9 are the nearest rows outside and must give
    // null.
    const std::pair<int, const Module*> cases[] = {
        {-1, nullptr},
        {0, &root},
        {3, root.child(1)->child(0)},
        {4, root.child(1)->child(1)},
        {7, root.child(2)->child(1)},
        {8, root.child(3)},
        {9, nullptr},
    };
    for (const auto& [row, expected] : cases) {
        EXPECT_EQ(moduleAtRow(root, row), expected) << "row " << row;
    }
}

// Each module's slot, path and row, and the way back from the path; a gap in
// the slots (the landing pad's slot 1 filled, 0 empty) keeps slots and rows apart.
TEST_F(ModuleTreeTest, SlotPathAndRowOfEachModuleLeadBackToIt) {
    // The two new modules take rows 2 and 3, so modules after the landing pad move down by two:
    // the recycler from row 4 to 6 and the storage from 8 to 10. Their slots and paths stay the
    // same.
    root.child(0)->buildInSlot(1, X_NODE);
    root.child(0)->child(1)->buildInSlot(2, MINER);
    struct Case {
        const Module* module;
        // The root is in no slot, and slotOf reports that as SLOT_COUNT, one past the last valid
        // slot.
        int slot;
        // The slots to follow from the root down: {0, 1, 2} is slot 2 of slot 1 of the root's slot
        // 0. The root's own path is empty.
        std::vector<int> path;
        int row;
    };
    const Case cases[] = {
        {&root, Module::SLOT_COUNT, {}, 0},
        {root.child(0), 0, {0}, 1},
        {root.child(0)->child(1), 1, {0, 1}, 2},
        {root.child(0)->child(1)->child(2), 2, {0, 1, 2}, 3},
        {root.child(1)->child(1), 1, {1, 1}, 6},
        {root.child(3), 3, {3}, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slotOf(*c.module), c.slot) << c.row;
        EXPECT_EQ(pathOf(*c.module), c.path) << c.row;
        EXPECT_EQ(rowOf(root, *c.module), c.row);
        EXPECT_EQ(moduleAtPath(root, c.path), c.module) << c.row;
    }
}

TEST_F(ModuleTreeTest, APathOutsideTheTreeAndAModuleOutsideItHaveNeither) {
    // In turn: an empty slot, a slot past the last, a negative slot, and a step below the farm,
    // which exists but has no children.
    const std::vector<int> paths[] = {{0, 0}, {4}, {-1}, {1, 0, 0}};
    for (const std::vector<int>& path : paths) {
        EXPECT_EQ(moduleAtPath(root, path), nullptr) << path.size();
    }
    // A module's parent pointer does not prove that the parent holds it, so slotOf has to find the
    // module among the parent's slots.
    Module stray(station, root.child(0), MINER);  // names the landing pad, which does not hold it
    EXPECT_EQ(slotOf(stray), Module::SLOT_COUNT);
    EXPECT_EQ(rowOf(root, stray), -1);
    // The row is counted from the module passed first. The landing pad is in the station but not
    // under the habitat, hence -1.
    EXPECT_EQ(rowOf(*root.child(1), *root.child(0)), -1);  // not below the habitat
}

TEST_F(ModuleTreeTest, CountModulesCountsTheWholeSubtreeAndItsTop) {
    EXPECT_EQ(countModules(root), 9);
    // The habitat itself, its farm and its recycler; a leaf such as the storage below counts as 1.
    EXPECT_EQ(countModules(*root.child(1)), 3);
    EXPECT_EQ(countModules(*root.child(3)), 1);
}

// One attempt to dismantle the module at a row of the starting layout, with the result, module
// count and capacity expected afterwards.
struct DismantleCase {
    const char* name;
    int row;
    DismantleResult result;
    int modulesLeft;
    double capacityLeft;
};

class DismantleLeafTest : public ModuleTreeTest,
                          public testing::WithParamInterface<DismantleCase> {};

TEST_P(DismantleLeafTest, OnlyALeafOtherThanTheRootGoesAndItsSlotIsEmptied) {
    const DismantleCase& c = GetParam();
    Module* module = moduleAtRow(root, c.row);
    ASSERT_NE(module, nullptr);
    // Read beforehand, because a successful dismantling destroys the module. After that its
    // pointer is merely compared, not followed.
    Module* parent = module->parent;

    EXPECT_EQ(dismantleLeaf(*module), c.result);

    EXPECT_EQ(countModules(root), c.modulesLeft);
    EXPECT_EQ(station.store.capacity, c.capacityLeft);
    if (c.result == DismantleResult::DISMANTLED) {
        for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
            EXPECT_NE(parent->child(slot), module) << "slot " << slot;
        }
    } else {
        // A refusal must leave the same module at the same row.
        EXPECT_EQ(moduleAtRow(root, c.row), module);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, DismantleLeafTest, testing::Values(
    //           name           row  result                           modules  capacity
    DismantleCase{"Root",         0, DismantleResult::IS_ROOT,        9,       10000.0},
    DismantleCase{"Habitat",      2, DismantleResult::HAS_CHILDREN,   9,       10000.0},
    DismantleCase{"AirProcessor", 5, DismantleResult::HAS_CHILDREN,   9,       10000.0},
    DismantleCase{"Recycler",     4, DismantleResult::DISMANTLED,     8,       10000.0},
    DismantleCase{"SecondPlant",  7, DismantleResult::DISMANTLED,     8,       10000.0},
    DismantleCase{"Storage",      8, DismantleResult::DISMANTLED,     8,       0.0}),
    [](const testing::TestParamInfo<DismantleCase>& p) { return p.param.name; });
// clang-format on

TEST_F(ModuleTreeTest, AModuleThatNoSlotOfItsParentHoldsIsLeftAlone) {
    // The stray belongs to this test's scope, so the tree must neither delete it nor empty a slot
    // on its account.
    Module stray(station, root.child(0), MINER);  // names the landing pad, which does not hold it

    EXPECT_EQ(dismantleLeaf(stray), DismantleResult::NOT_IN_PARENT);
    EXPECT_EQ(countModules(root), 9);
}

// ---- a base as deep as an action file can make it, on a small stack ----------

constexpr int CHAIN = 1000000;                  // X-nodes, each in slot 0 of the one before
// Divided among a million levels, 65536 bytes come to less than a tenth of a byte each, so a walk
// that recursed along the chain would overflow.
constexpr std::size_t SMALL_STACK = 64 * 1024;  // bytes: a recursion per module needs far more

// Runs `work` on a thread of its own with a stack of SMALL_STACK bytes.
void onSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    // A failing ASSERT returns from this helper alone. The work then does not run, and the caller
    // sees it because its result keeps the initial -1.
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, SMALL_STACK), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes;
    // the work itself travels through the void pointer.
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
              0);
    // Waits for the thread before returning, since it uses work and the caller's variables by
    // reference.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

struct DeepCase {
    const char* name;
    // A plain function pointer, so the cases cannot capture. The station is passed as its owning
    // pointer, which lets a case destroy it while still on the small stack.
    long long (*run)(std::unique_ptr<Station>& station);  // on the small stack
    long long expected;
};

class DeepTreeTest : public testing::TestWithParam<DeepCase> {};

TEST_P(DeepTreeTest, ARowOperationWorksOnAChainOfAMillionModulesWithASmallStack) {
    auto station = test_support::newStartingStation();
    // Keeping hold of the deepest module makes each step of the loop constant work instead of a
    // descent from the root.
    Module* last = station->rootModule->child(3);  // the storage, the last row
    for (int i = 0; i < CHAIN; ++i) {
        last->buildInSlot(0, X_NODE);
        last = last->child(0);
        ASSERT_NE(last, nullptr);
    }
    // No case expects -1, so it marks work that did not run.
    long long found = -1;
    onSmallStack([&] { found = GetParam().run(station); });
    EXPECT_EQ(found, GetParam().expected);
}

// The storage is row 8 and the chain fills the rows after it, so the last is 1000008. Rows start
// at 0, so the tree has LAST_ROW + 1 modules.
constexpr int LAST_ROW = 8 + CHAIN;

INSTANTIATE_TEST_SUITE_P(
    EachOperation, DeepTreeTest,
    testing::Values(DeepCase{"WalkInRowOrder",
                             [](std::unique_ptr<Station>& s) {
                                 int deepest = 0;
                                 // The storage is at depth 1 and the first X-node at depth 2, so
                                 // the last of the chain is at CHAIN + 1.
                                 forEachInRowOrder(*s->rootModule, 0, [&](Module&, int depth) {
                                     deepest = std::max(deepest, depth);
                                 });
                                 return static_cast<long long>(deepest);
                             },
                             CHAIN + 1},
                    DeepCase{"CountModules",
                             [](std::unique_ptr<Station>& s) -> long long {
                                 return countModules(*s->rootModule);
                             },
                             LAST_ROW + 1},
                    DeepCase{"ModuleAtTheLastRowAndNoneAfter",
                             [](std::unique_ptr<Station>& s) -> long long {
                                 const Module* last = moduleAtRow(*s->rootModule, LAST_ROW);
                                 // Stops at a null module before asking whether it is a leaf. The
                                 // row after the last has to give null as well.
                                 return last != nullptr && isLeaf(*last) &&
                                        moduleAtRow(*s->rootModule, LAST_ROW + 1) == nullptr;
                             },
                             1},
                    DeepCase{"HourlyTick",
                             [](std::unique_ptr<Station>& s) -> long long {
                                 s->tick(1);
                                 // The point is that the tick returns at all; the crew of 10 shows
                                 // that the station is still intact afterwards.
                                 return static_cast<long long>(s->crew.size());
                             },
                             10},
                    DeepCase{"DismantleTheLastThenTearDownTheStation",
                             [](std::unique_ptr<Station>& s) -> long long {
                                 // The result is kept in a local, because the station it came from
                                 // is gone by the time of the return.
                                 const bool dismantled =
                                     dismantleLeaf(*moduleAtRow(*s->rootModule, LAST_ROW)) ==
                                     DismantleResult::DISMANTLED;
                                 // Resetting here puts the destructors on the small stack; left to
                                 // the end of the test, they would run on the normal one.
                                 s.reset();  // every module's destructor, from the root down
                                 return dismantled;
                             },
                             1}),
    [](const testing::TestParamInfo<DeepCase>& p) { return p.param.name; });

}  // namespace
