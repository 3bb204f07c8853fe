#include "sim/random_source.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sim/station.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/starting_station.h"

namespace {

constexpr int DRAWS = 5000;  // past the generator's 31 words of state many times over

std::vector<int> randAfterSrand(unsigned seed) {
    std::srand(seed);
    std::vector<int> draws(DRAWS);
    for (int& draw : draws) draw = std::rand();
    return draws;
}

class RandSequenceTest : public testing::TestWithParam<unsigned> {};

TEST_P(RandSequenceTest, DrawsWhatRandDrawsAfterSrandWithTheSameSeed) {
    const unsigned seed = GetParam();
    const std::vector<int> expected = randAfterSrand(seed);
    RandSequence sequence(seed);
    for (int i = 0; i < DRAWS; ++i) {
        ASSERT_EQ(sequence.next(), expected[i]) << "draw " << i << " after seed " << seed;
    }
}

// Zero (which srand takes as 1), small seeds, and seeds whose top bit is set.
INSTANTIATE_TEST_SUITE_P(Seeds, RandSequenceTest,
                         testing::Values(0u, 1u, 2u, 7u, 12345u, 127773u, 2147483647u, 2147483648u,
                                         3000000000u, UINT_MAX));

// The table of a whole run with farms that harvest and lose crops: every hour's
// stocks, which depend on each draw the farms make.
std::vector<std::vector<double>> stocksOfARun(Station& station, int hours) {
    std::vector<std::vector<double>> stocks;
    for (int hour = 1; hour <= hours; ++hour) {
        station.tick(hour);
        std::vector<double> row;
        for (int id = 0; id < RESOURCE_COUNT; ++id) {
            row.push_back(station.store.amount(static_cast<ResourceId>(id)));
        }
        stocks.push_back(row);
    }
    return stocks;
}

TEST(RandomSourceTest, AStationWithASequenceOfItsOwnRunsAsTheGameDoesAfterSrandAndLeavesRandAlone) {
    constexpr unsigned SEED = 42;
    constexpr int HOURS = 3000;  // harvests, then nutrients short and crops dying
    std::srand(SEED);
    Station game = test_support::startingStation();
    test_support::ConsoleBuffer gameMessages(game.console);
    const auto expected = stocksOfARun(game, HOURS);

    std::srand(1);
    const int nextRand = std::rand();
    std::srand(1);
    Station own = test_support::startingStation();
    test_support::ConsoleBuffer ownMessages(own.console);
    own.random.useOwnSequence(SEED);
    EXPECT_EQ(stocksOfARun(own, HOURS), expected);
    EXPECT_EQ(ownMessages.text(), gameMessages.text());
    EXPECT_EQ(std::rand(), nextRand) << "the station drew from rand() itself";
}

}  // namespace
