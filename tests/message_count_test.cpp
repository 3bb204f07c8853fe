// The messages counted for a terminal: one line a stretch of hours, written
// when a whole day has passed without the message or when the run ends.
#include "marsbase_sim/run/message_count.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/sim_test_support.h"
#include "tests/support/starting_station.h"

namespace {

constexpr const char* FOOD = "Out of food/water!\n";
constexpr const char* NUTRIENTS = "Not enough nutrients to sustain crop growth!";
constexpr const char* DEAD = "DEAD!\n";

// The messages of some hours of a run of `hours` hours, and what is written
// at the end of some hours (nothing at the others), then at the finish.
struct Counting {
    const char* name;
    int hours;
    std::map<int, std::vector<const char*>> messages;
    std::map<int, std::string> written;
    std::string finished;
};

std::ostream& operator<<(std::ostream& out, const Counting& c) { return out << c.name; }

class MessageCountTest : public testing::TestWithParam<Counting> {};

TEST_P(MessageCountTest, EachStretchIsOneLineWrittenWhenItEnds) {
    const Counting& c = GetParam();
    Station station = test_support::startingStation();
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    MessageCount count(out);
    std::string before;
    const auto take = [&] {
        const std::string all = test_support::contents(out);
        const std::string added = all.substr(before.size());
        before = all;
        return added;
    };
    for (int hour = 1; hour <= c.hours; ++hour) {
        if (c.messages.count(hour) != 0) {
            for (const char* text : c.messages.at(hour)) count.message(text);
        }
        EXPECT_TRUE(count.endTick(station, hour, 0, 0.0));
        EXPECT_EQ(take(), c.written.count(hour) != 0 ? c.written.at(hour) : "") << "hour " << hour;
    }
    count.finish();
    EXPECT_EQ(take(), c.finished);
    std::fclose(out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageCountTest,
    testing::Values(
        Counting{"once", 3, {{3, {DEAD}}}, {}, "DEAD! (hour 3)\n"},
        Counting{"several times in one hour",
                 1,
                 {{1, {DEAD, FOOD, DEAD, DEAD}}},
                 {},
                 "DEAD! (3 times in hour 1)\nOut of food/water! (hour 1)\n"},
        Counting{"every hour, as often as the crew",
                 3,
                 {{1, {FOOD}}, {2, {FOOD, FOOD}}, {3, {FOOD}}},
                 {},
                 "Out of food/water! (4 times in hours 1 to 3, every hour, up to 2 an hour)\n"},
        // Without its line break, the farm's message is the same message.
        Counting{"quiet for less than a day",
                 30,
                 {{1, {NUTRIENTS}}, {25, {"Not enough nutrients to sustain crop growth!\n"}}},
                 {},
                 "Not enough nutrients to sustain crop growth! (2 times in hours 1 to 25, in 2 of "
                 "them)\n"},
        // A whole day without it ends the stretch, written at that day's last hour.
        Counting{"quiet for a day",
                 30,
                 {{1, {NUTRIENTS}}, {26, {NUTRIENTS}}},
                 {{25, "Not enough nutrients to sustain crop growth! (hour 1)\n"}},
                 "Not enough nutrients to sustain crop growth! (hour 26)\n"},
        Counting{"ending one after the other",
                 60,
                 {{1, {FOOD}}, {2, {FOOD, DEAD}}, {3, {FOOD}}, {10, {DEAD}}},
                 {{27, "Out of food/water! (3 times in hours 1 to 3, every hour)\n"},
                  {34, "DEAD! (2 times in hours 2 to 10, in 2 of them)\n"}},
                 ""},
        // Those still open at the end, in the order they began.
        Counting{"open at the end",
                 3,
                 {{1, {NUTRIENTS}}, {2, {FOOD, NUTRIENTS}}, {3, {DEAD}}},
                 {},
                 "Not enough nutrients to sustain crop growth! (2 times in hours 1 to 2, every "
                 "hour)\nOut of food/water! (hour 2)\nDEAD! (hour 3)\n"},
        Counting{"none", 30, {}, {}, ""}));

}  // namespace
