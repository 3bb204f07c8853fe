// The simulator's run loop: the rows after each hour's actions, the stop at a
// refused action or where a watch says, --every, and repeated runs.
#include "marsbase_sim/simulator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marsbase_sim/action_file.h"
#include "marsbase_sim/run_hours.h"
#include "marsbase_sim/sim_options.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/simulator_run.h"

namespace {

using test_support::csvFields;
using test_support::csvLines;

// Runs whole simulations with a fixed seed and checks the exit code, the CSV rows, the notes and
// the messages, then drives runHours directly to check the order of its events. In the fixture,
// run must come first: it fills the fields that at and the tests read, and the next run overwrites
// them. The later tests of the loop use no CSV; an observer and the action callback write into one
// shared list of events, so their relative order can be compared.
class RunTest : public testing::Test {
  protected:
    static constexpr unsigned SEED = 7;

    int run(int hours, const std::string& actionText, const HourWatch& watch = nullptr,
            int every = 1) {
        const test_support::SimulatorRun run = test_support::runSimulator(
            test_support::simulatorOptions(hours, SEED, every), actionText, false, watch);
        messages = run.messages;
        table = run.table;
        rows = csvLines(run.table);
        // An empty vector has no first element to erase, so the check is needed for a run that
        // wrote no table. Afterwards rows[0] is the first hour printed.
        if (!rows.empty()) rows.erase(rows.begin());  // the header
        noteText = run.notes;
        return run.code;
    }

    // Column `column` of the row of `hour`, which must have been written.
    std::string at(int hour, int column) {
        // Looks the hour up by the first field instead of using it as an index, since a run with a
        // larger `every` leaves hours out. The column counts from 0 and must exist, as it is not
        // checked.
        for (const std::string& row : rows) {
            std::vector<std::string> fields = csvFields(row);
            if (fields[0] == std::to_string(hour)) return fields[column];
        }
        // ADD_FAILURE marks the test as failed and carries on; the ASSERT macros return without a
        // value and cannot be used in a function that returns a string.
        ADD_FAILURE() << "no row for hour " << hour;
        return "";
    }

    static constexpr int CAPACITY = 3;
    std::string table;              // the whole CSV
    std::vector<std::string> rows;  // its rows, without the header
    std::string messages;
    std::string noteText;
};

TEST_F(RunTest, TheRowOfAnHourShowsTheStateAfterThatHoursActions) {
    ASSERT_EQ(run(6, "0 build 2 2 storage\n4 dismantle 5\n"), EXIT_OK) << noteText;
    ASSERT_EQ(rows.size(), 7u);
    // Indexed by hour. The dismantling at hour 4 already shows in the row of hour 4, not first in
    // that of hour 5. Hour 0 has a row of its own, so 6 hours give 7 rows.
    const char* expected[] = {"20000", "20000", "20000", "20000", "10000", "10000", "10000"};
    for (int hour = 0; hour <= 6; ++hour) {
        EXPECT_EQ(at(hour, CAPACITY), expected[hour]) << "hour " << hour;
    }
    EXPECT_NE(noteText.find("6 hours run, seed 7, crew 10 of 10 alive, no deaths"),
              std::string::npos)
        << noteText;
}

TEST_F(RunTest, ARefusedActionStopsTheRunAfterTheRowsAlreadyWritten) {
    ASSERT_EQ(run(10, "# plan\n2 build 2 2 storage\n3 dismantle 2\n"), EXIT_BAD_INPUT);
    ASSERT_EQ(rows.size(), 3u);  // hours 0, 1 and 2
    EXPECT_EQ(at(2, CAPACITY), "20000");
    EXPECT_NE(noteText.find("plan.txt:3: hour 3: cannot dismantle: row 2 (habitat) has modules"),
              std::string::npos)
        << noteText;
    EXPECT_NE(noteText.find("3 hours run"), std::string::npos) << noteText;
}

TEST_F(RunTest, AWatchThatStopsTheRunEndsItAtThatHourWithItsReasonAndItsCode) {
    constexpr int WATCHERS_CODE = 9;
    std::vector<int> watched;
    // The return type is spelled out because the two returns have different types, from which none
    // could be deduced.
    auto watch = [&watched](const Station&, int hour) -> std::optional<RunStop> {
        watched.push_back(hour);
        if (hour < 4) return std::nullopt;
        return RunStop{"stock of food is -1 kg", WATCHERS_CODE};
    };
    ASSERT_EQ(run(10, "", watch), WATCHERS_CODE);
    EXPECT_EQ(watched, (std::vector<int>{0, 1, 2, 3, 4}));
    // The watch is asked about hour 4 before that hour's row is written, so the row is missing
    // although the watch saw the hour.
    EXPECT_EQ(rows.size(), 4u);  // hours 0 to 3
    EXPECT_NE(noteText.find("marsbase-sim: hour 4: stock of food is -1 kg\n"), std::string::npos)
        << noteText;
    EXPECT_NE(noteText.find("4 hours run"), std::string::npos) << noteText;
}

TEST_F(RunTest, EveryKPrintsHourZeroEachKthHourAndTheLastHour) {
    // 25 is not a multiple of 10, so its row can only come from the rule for the last hour.
    ASSERT_EQ(run(25, "", nullptr, 10), EXIT_OK);
    std::vector<std::string> hours;
    for (const std::string& row : rows) hours.push_back(csvFields(row)[0]);
    EXPECT_EQ(hours, (std::vector<std::string>{"0", "10", "20", "25"}));
}

TEST_F(RunTest, TheSameSeedGivesTheSameTable) {
    // Hours enough for the farm to harvest, so that rand() counts.
    const std::string plan = "0 react 6 h2o_electrolysis\n200 build 2 2 hydroponic_farm\n";
    ASSERT_EQ(run(400, plan), EXIT_OK);
    // This must be a copy, since the second run replaces rows.
    const std::vector<std::string> first = rows;
    ASSERT_EQ(run(400, plan), EXIT_OK);
    EXPECT_EQ(rows, first);
}

// --quiet drops the messages and --messages FILE keeps them apart; the table
// stays byte for byte what the run writes beside its messages.
TEST_F(RunTest, QuietAndMessagesLeaveTheTableAsItWas) {
    const std::string plan = "0 react 6 h2o_electrolysis\n";  // the farm starves: messages
    ASSERT_EQ(run(600, plan), EXIT_OK);
    ASSERT_NE(messages.find("Out of food/water!"), std::string::npos);
    // The process id keeps test processes that run at the same time from writing to each other's
    // files.
    const std::string base = testing::TempDir() + "quiet_run_" + std::to_string(getpid());
    const std::string planPath = base + ".plan", quietCsv = base + ".quiet.csv",
                      keptCsv = base + ".kept.csv", messagesPath = base + ".messages";
    std::FILE* file = std::fopen(planPath.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(plan.c_str(), file);
    // Closing the file flushes it, so the whole plan is on disk before simulatorMain reads it.
    std::fclose(file);
    const auto main = [&](std::vector<const char*> args) {
        // The hours and the seed must equal those of the run above, 600 and SEED, or the tables
        // would differ for reasons unrelated to the messages.
        args.insert(args.begin(), {"marsbase-sim", "--hours", "600", "--seed", "7", "--actions",
                                   planPath.c_str()});
        return simulatorMain(static_cast<int>(args.size()), args.data());
    };
    EXPECT_EQ(main({"--csv", quietCsv.c_str(), "--quiet"}), EXIT_OK);
    EXPECT_EQ(main({"--csv", keptCsv.c_str(), "--messages", messagesPath.c_str()}), EXIT_OK);
    EXPECT_EQ(test_support::fileText(quietCsv), table);
    EXPECT_EQ(test_support::fileText(keptCsv), table);
    EXPECT_EQ(test_support::fileText(messagesPath), messages);
    for (const std::string& path : {planPath, quietCsv, keptCsv, messagesPath}) {
        std::remove(path.c_str());
    }
}

// ---- the loop itself -------------------------------------------------------

// Writes down what runHours tells it, as "t3" (the tick of hour 3), "d0" (day
// 0's end), "a3" (hour 3's actions) and "h3" (hour 3's end).
struct EventLog : RunObserver {
    bool endTick(Station& /*station*/, int hour, std::size_t /*died*/,
                 double /*refused*/) override {
        events.push_back("t" + std::to_string(hour));
        // Returning false asks runHours to stop. The day's end is still told after that, but the
        // hour's actions are not: a stop at 48 ends with "t48", "d1".
        return hour != stopAfterTick;
    }
    void endDay(int day, const Ledger& /*ledger*/) override {
        events.push_back("d" + std::to_string(day));
    }
    bool endHour(Station& /*station*/, int hour) override {
        events.push_back("h" + std::to_string(hour));
        return true;
    }
    // Hours start at 0, so -1 matches none and the run is not stopped.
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

// At hour 24 the expected order is "t24", "d0", "a24", "h24": the day closes after the tick and
// before the hour's actions.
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
                                    // A reason is set only on refusal, so end.reason is expected
                                    // to be empty for the other two ways to end.
                                    if (hour == c.refuseAt) reason = "refused";
                                    return hour != c.refuseAt;
                                },
                                {&log});
    // ledger is declared after station and so destroyed first; detaching keeps the store from
    // pointing at a dead object. It happens before the checks because a failed ASSERT leaves the
    // function early.
    station->store.attachLedger(nullptr);
    EXPECT_EQ(end.how, c.how);
    EXPECT_EQ(end.hour, c.endHour);
    EXPECT_EQ(end.reason, c.how == RunEnd::REFUSED ? "refused" : "");
    ASSERT_GE(log.events.size(), c.tail.size());
    // size() is unsigned, while moving an iterator back takes a signed distance, hence the cast.
    EXPECT_EQ(std::vector<std::string>(log.events.end() - static_cast<long>(c.tail.size()),
                                       log.events.end()),
              c.tail);
    const std::vector<std::string> start = {"a0", "h0", "t1", "a1", "h1"};
    // Hour 0 has no tick, so the list opens with "a0". A run of no hours gives two events and a
    // refusal at hour 0 just one, so begin() + 5 would lie past the end for both.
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
