// The rows an ActionApplier finds through its RowIndex are the rows the
// panel's walk finds: the same actions, applied to two bases, one through the
// index and one walking the tree, give the same outcome and the same tree.
#include "marsbase_sim/run/row_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "marsbase_sim/run/action_applier.h"
#include "modules/module_tree.h"
#include "sim/station.h"
#include "tests/support/starting_station.h"

namespace {

// The tree as the panel lists it: each row's type and depth.
std::vector<int> listing(Station& station) {
    std::vector<int> rows;
    forEachInRowOrder(*station.rootModule, 0, [&rows](Module& module, int depth) {
        rows.push_back(module.type * 1000 + depth);
    });
    return rows;
}

TEST(RowIndexTest, AFreshIndexHasEveryRowOfTheTreeInOrder) {
    Station station(test_support::startingStation());
    Module& root = *station.rootModule;
    root.child(0)->buildInSlot(3, MINER);  // a gap in the landing pad's slots
    root.child(1)->child(1)->buildInSlot(2, X_NODE);
    RowIndex rows(root);
    ASSERT_EQ(rows.size(), countModules(root));
    for (int row = -1; row <= rows.size(); ++row) {
        EXPECT_EQ(rows.at(row), moduleAtRow(root, row)) << "row " << row;
    }
}

struct PlayCase {
    const char* name;
    unsigned seed;
    int actions;
    int lastRowShare;  // percent of the builds that go under the last row: a deep base
};

class RowIndexPlayTest : public testing::TestWithParam<PlayCase> {};

TEST_P(RowIndexPlayTest, ActionsThroughTheIndexAndThroughTheWalkGiveTheSameBase) {
    const PlayCase& c = GetParam();
    std::mt19937 random(c.seed);
    auto percent = [&random] { return static_cast<int>(random() % 100); };
    Station indexed = test_support::startingStation();
    Station walked = test_support::startingStation();
    ActionApplier applier(indexed);
    int rows = countModules(*walked.rootModule);
    for (int step = 0; step < c.actions; ++step) {
        Action action;
        action.line = step + 1;
        const int kind = percent();
        // Now and then a row past the last: refused alike.
        action.row = static_cast<int>(random() % static_cast<unsigned>(rows + 2));
        if (kind < 70) {
            action.verb = Verb::BUILD;
            if (percent() < c.lastRowShare) action.row = rows - 1;
            action.slot = static_cast<int>(random() % 5) - (percent() < 5 ? 1 : 0);
            action.moduleType = static_cast<ModuleType>(random() % MODULE_TYPE_COUNT);
        } else if (kind < 95) {
            action.verb = Verb::DISMANTLE;
        } else {
            action.verb = Verb::REACT;
            action.reaction = static_cast<Reaction>(random() % REACTION_COUNT);
        }
        std::string indexedReason, walkedReason;
        const bool done = applier.apply(action, indexedReason);
        ASSERT_EQ(done, applyAction(walked, action, walkedReason)) << "step " << step;
        ASSERT_EQ(indexedReason, walkedReason) << "step " << step;
        if (done && action.verb == Verb::BUILD) ++rows;
        if (done && action.verb == Verb::DISMANTLE) --rows;
        if (step % 1000 == 0) {
            ASSERT_EQ(listing(indexed), listing(walked)) << "after step " << step;
        }
    }
    EXPECT_EQ(listing(indexed), listing(walked));
    EXPECT_EQ(countModules(*indexed.rootModule), rows);
    EXPECT_GT(rows, c.actions / 4) << "the base grew";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RowIndexPlayTest,
                         testing::Values(PlayCase{"BroadBase", 1, 20000, 0},
                                         PlayCase{"DeepBase", 2, 20000, 80},
                                         PlayCase{"MixedBase", 3, 20000, 30}),
                         [](const testing::TestParamInfo<PlayCase>& p) { return p.param.name; });

}  // namespace
