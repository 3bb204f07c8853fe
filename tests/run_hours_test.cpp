// The run loop: each hour's tick, its day's end, its actions and its end, in
// that order, and the run's end at the horizon, a refused action or a stop.
#include "marsbase_sim/run/run_hours.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "marsbase_sim/run/run_station.h"
#include "sim/ledger.h"
#include "sim/station.h"

namespace {

// Writes down what runHours tells it, as "t3" (the tick of hour 3), "d0" (day
// 0's end), "a3" (hour 3's actions) and "h3" (hour 3's end).
struct EventLog : RunObserver {
    bool endTick(Station& /*station*/, int hour, std::size_t /*died*/,
                 double /*refused*/) override {
        events.push_back("t" + std::to_string(hour));
        return hour != stopAfterTick;
    }
    void endDay(int day, const Ledger& /*ledger*/) override {
        events.push_back("d" + std::to_string(day));
    }
    bool endHour(Station& /*station*/, int hour) override {
        events.push_back("h" + std::to_string(hour));
        return true;
    }
    int stopAfterTick = -1;
    std::vector<std::string> events;
};

struct LoopCase {
    const char* name;
    int hours;
    int stopAfterTick;  // -1: none
    int refuseAt;       // -1: none
    RunEnd::How how;
    int endHour;
    std::vector<std::string> tail;  // the last events
};

class RunHoursTest : public testing::TestWithParam<LoopCase> {};

TEST_P(RunHoursTest, EachHourTicksTellsItsDaysEndActsAndEndsInThatOrder) {
    const LoopCase& c = GetParam();
    const std::unique_ptr<Station> station = newRunStation(1, nullptr);
    Ledger ledger;
    station->store.attachLedger(&ledger);
    EventLog log;
    log.stopAfterTick = c.stopAfterTick;
    const RunEnd end = runHours(*station, c.hours, &ledger,
                                [&](int hour, std::string& reason) {
                                    log.events.push_back("a" + std::to_string(hour));
                                    if (hour == c.refuseAt) reason = "refused";
                                    return hour != c.refuseAt;
                                },
                                {&log});
    station->store.attachLedger(nullptr);
    EXPECT_EQ(end.how, c.how);
    EXPECT_EQ(end.hour, c.endHour);
    EXPECT_EQ(end.reason, c.how == RunEnd::REFUSED ? "refused" : "");
    ASSERT_GE(log.events.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(log.events.end() - static_cast<long>(c.tail.size()),
                                       log.events.end()),
              c.tail);
    const std::vector<std::string> start = {"a0", "h0", "t1", "a1", "h1"};
    if (c.hours >= 1 && c.refuseAt != 0) {
        EXPECT_EQ(std::vector<std::string>(log.events.begin(), log.events.begin() + 5), start);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Loop, RunHoursTest, testing::Values(
    LoopCase{"NoHours",        0, -1, -1, RunEnd::HORIZON, 0,  {"a0", "h0"}},
    LoopCase{"ADayAndAnHour",  25, -1, -1, RunEnd::HORIZON, 25, {"h23", "t24", "d0", "a24", "h24", "t25", "a25", "h25"}},
    LoopCase{"StopAtADaysEnd", 48, 48, -1, RunEnd::STOPPED, 48, {"h47", "t48", "d1"}},
    LoopCase{"RefusedAtHour0", 10, -1, 0,  RunEnd::REFUSED, 0,  {"a0"}},
    LoopCase{"RefusedLater",   10, -1, 7,  RunEnd::REFUSED, 7,  {"h6", "t7", "a7"}}),
    [](const testing::TestParamInfo<LoopCase>& p) { return p.param.name; });
// clang-format on

}  // namespace
