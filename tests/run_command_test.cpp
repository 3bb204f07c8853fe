// The run command: the rows after each hour's actions, the stop at a
// refused action or where a watch says, --every, and repeated runs.
#include "marsbase_sim/cli/run_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "marsbase_sim/cli/sim_options.h"
#include "marsbase_sim/run/action_file.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/simulator_run.h"

namespace {

using test_support::csvFields;
using test_support::csvLines;

// Runs the simulator and keeps what it wrote in the members below. Each call of run() replaces
// them, so a test that compares two runs must copy the first result before starting the second.
class RunTest : public testing::Test {
  protected:
    // Appears again as text in the expected notes ("seed 7") and in the command line of the quiet
    // test, so these must change together.
    static constexpr unsigned SEED = 7;

    int run(int hours, const std::string& actionText, const HourWatch& watch = nullptr,
            int every = 1) {
        const test_support::SimulatorRun run = test_support::runSimulator(
            test_support::simulatorOptions(hours, SEED, every), actionText, false, watch);
        messages = run.messages;
        table = run.table;
        rows = csvLines(run.table);
        // A run that wrote no table leaves no lines, and erasing from an empty vector would be
        // undefined.
        if (!rows.empty()) rows.erase(rows.begin());  // the header
        noteText = run.notes;
        return run.code;
    }

    // Column `column` of the row of `hour`, which must have been written.
    std::string at(int hour, int column) {
        for (const std::string& row : rows) {
            std::vector<std::string> fields = csvFields(row);
            // The first field is the hour, compared as text; the column is not checked, so it must
            // lie within the row.
            if (fields[0] == std::to_string(hour)) return fields[column];
        }
        // Records the failure without ending the test; the empty string then fails the caller's
        // comparison too.
        ADD_FAILURE() << "no row for hour " << hour;
        return "";
    }

    // Counted from zero, so this is the fourth field of a row.
    static constexpr int CAPACITY = 3;
    std::string table;              // the whole CSV
    std::vector<std::string> rows;  // its rows, without the header
    std::string messages;
    std::string noteText;
};

TEST_F(RunTest, TheRowOfAnHourShowsTheStateAfterThatHoursActions) {
    // The storage built at hour 0 already shows in row 0, and the dismantling at hour 4 shows from
    // row 4 on.
    ASSERT_EQ(run(6, "0 build 2 2 storage\n4 dismantle 5\n"), EXIT_OK) << noteText;
    ASSERT_EQ(rows.size(), 7u);
    const char* expected[] = {"20000", "20000", "20000", "20000", "10000", "10000", "10000"};
    for (int hour = 0; hour <= 6; ++hour) {
        EXPECT_EQ(at(hour, CAPACITY), expected[hour]) << "hour " << hour;
    }
    EXPECT_NE(noteText.find("6 hours run, seed 7, crew 10 of 10 alive, no deaths"),
              std::string::npos)
        << noteText;
}

TEST_F(RunTest, ARefusedActionStopsTheRunAfterTheRowsAlreadyWritten) {
    // The comment line counts when lines are numbered, so the refused action is reported at
    // plan.txt:3.
    ASSERT_EQ(run(10, "# plan\n2 build 2 2 storage\n3 dismantle 2\n"), EXIT_BAD_INPUT);
    ASSERT_EQ(rows.size(), 3u);  // hours 0, 1 and 2
    EXPECT_EQ(at(2, CAPACITY), "20000");
    EXPECT_NE(noteText.find("plan.txt:3: hour 3: cannot dismantle: row 2 (habitat) has modules"),
              std::string::npos)
        << noteText;
    // Hour 3 counts as run although its action was refused and its row was not written.
    EXPECT_NE(noteText.find("3 hours run"), std::string::npos) << noteText;
}

TEST_F(RunTest, AWatchThatStopsTheRunEndsItAtThatHourWithItsReasonAndItsCode) {
    constexpr int WATCHERS_CODE = 9;
    std::vector<int> watched;
    // An empty result lets the run go on; a RunStop ends it with the given reason and exit code.
    auto watch = [&watched](const Station&, int hour) -> std::optional<RunStop> {
        watched.push_back(hour);
        if (hour < 4) return std::nullopt;
        return RunStop{"stock of food is -1 kg", WATCHERS_CODE};
    };
    ASSERT_EQ(run(10, "", watch), WATCHERS_CODE);
    EXPECT_EQ(watched, (std::vector<int>{0, 1, 2, 3, 4}));
    // The watch saw hour 4 but that hour has no row, so a stop takes effect before the row is
    // written.
    EXPECT_EQ(rows.size(), 4u);  // hours 0 to 3
    EXPECT_NE(noteText.find("marsbase-sim: hour 4: stock of food is -1 kg\n"), std::string::npos)
        << noteText;
    EXPECT_NE(noteText.find("4 hours run"), std::string::npos) << noteText;
}

TEST_F(RunTest, EveryKPrintsHourZeroEachKthHourAndTheLastHour) {
    ASSERT_EQ(run(25, "", nullptr, 10), EXIT_OK);
    std::vector<std::string> hours;
    for (const std::string& row : rows) hours.push_back(csvFields(row)[0]);
    // 25 is not a multiple of 10; its row is there because it is the last hour.
    EXPECT_EQ(hours, (std::vector<std::string>{"0", "10", "20", "25"}));
}

TEST_F(RunTest, TheSameSeedGivesTheSameTable) {
    // Hours enough for the farm to harvest, so that rand() counts.
    const std::string plan = "0 react 6 h2o_electrolysis\n200 build 2 2 hydroponic_farm\n";
    ASSERT_EQ(run(400, plan), EXIT_OK);
    const std::vector<std::string> first = rows;
    // Both runs share one process, so the second matches only if the run seeds its random numbers
    // anew instead of carrying on from the first.
    ASSERT_EQ(run(400, plan), EXIT_OK);
    EXPECT_EQ(rows, first);
}

// --quiet drops the messages and --messages FILE keeps them apart; the table
// stays byte for byte what the run writes beside its messages.
TEST_F(RunTest, QuietAndMessagesLeaveTheTableAsItWas) {
    const std::string plan = "0 react 6 h2o_electrolysis\n";  // the farm starves: messages
    ASSERT_EQ(run(600, plan), EXIT_OK);
    // Without any messages in the reference run, the comparisons below could not tell whether the
    // options had an effect.
    ASSERT_NE(messages.find("Out of food/water!"), std::string::npos);
    // The process id keeps test processes running at the same time from writing over each other's
    // files.
    const std::string base = testing::TempDir() + "quiet_run_" + std::to_string(getpid());
    const std::string planPath = base + ".plan", quietCsv = base + ".quiet.csv",
                      keptCsv = base + ".kept.csv", messagesPath = base + ".messages";
    std::FILE* file = std::fopen(planPath.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(plan.c_str(), file);
    std::fclose(file);
    // Puts the shared arguments in front of the ones given. The hours, seed and plan must match
    // the run() above, whose table and messages are the reference.
    const auto main = [&](std::vector<const char*> args) {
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

// The expected step is the smallest of 1, 2 or 5 times a power of ten that keeps hours / step at
// ten or below: for 21 hours, 2 gives 10.5, so 5 is used. The largest int is included because a
// check done as step * 10 in int would overflow at 500000000.
TEST(TerminalTableTest, ATerminalGetsARoundStepOfAtMostTenRowsAfterHourZero) {
    const struct {
        int hours, every;
    } cases[] = {{0, 1},          {1, 1},
                 {10, 1},         {11, 2},
                 {20, 2},         {21, 5},
                 {50, 5},         {51, 10},
                 {2160, 500},     {26280, 5000},
                 {87600, 10000},  {100000, 10000},
                 {100001, 20000}, {2147483647, 500000000}};
    for (const auto& c : cases) {
        EXPECT_EQ(terminalTableEvery(c.hours), c.every) << c.hours << " hours";
    }
}

// Counted for a terminal, the messages still add up to what the game wrote,
// message by message, and the table and the notes are as they were.
TEST(TerminalMessagesTest, TheCountedLinesAddUpToEveryMessageTheRunWrote) {
    constexpr int HOURS = 26280;  // three years: every message of the starting base
    // Printing every HOURS hours keeps the table down to the first and last rows; the messages are
    // what is compared here.
    const test_support::SimulatorRun raw =
        test_support::runSimulator(test_support::simulatorOptions(HOURS, 1, HOURS), "");
    // The test owns these temporary files: they must stay open until their contents have been
    // read, and closing them deletes them.
    RunOutputs outputs{std::tmpfile(), std::tmpfile(), std::tmpfile()};
    outputs.countMessages = true;
    const SimOptions options = test_support::simulatorOptions(HOURS, 1, HOURS);
    ASSERT_EQ(runSimulation(options, {}, "plan.txt", outputs), EXIT_OK);
    const std::string counted = test_support::contents(outputs.messages);
    EXPECT_EQ(test_support::contents(outputs.table), raw.table);
    EXPECT_EQ(test_support::contents(outputs.notes), raw.notes);
    for (std::FILE* file : {outputs.table, outputs.messages, outputs.notes}) std::fclose(file);
    const std::string texts[] = {"Out of food/water!", "DEAD!",
                                 "Not enough nutrients to sustain crop growth!",
                                 "Hydroponic crops died from lack of nutrients!"};
    std::size_t lines = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        long long written = 0;
        for (std::size_t at = raw.messages.find(text); at != std::string::npos;
             at = raw.messages.find(text, at + 1)) {
            ++written;
        }
        // Each text must really occur in the raw run, or its sum would match trivially at zero.
        ASSERT_GT(written, 0);
        long long sum = 0;
        for (const std::string& line : test_support::csvLines(counted)) {
            // A counted line is the message followed by its figures in brackets; searching
            // backwards from position 0 matches only at the start of the line.
            if (line.rfind(text + " (", 0) != 0) continue;
            ++lines;
            const std::string figures = line.substr(text.size() + 2);
            // Figures that begin with "hour " stand for a single message; otherwise they begin
            // with the count, and stoll stops at the first character after the digits. A line
            // starting "DEAD! (12 " therefore adds 12.
            sum += figures.rfind("hour ", 0) == 0 ? 1 : std::stoll(figures);
        }
        EXPECT_EQ(sum, written) << counted;
    }
    // A counted line that matches none of the texts would leave this tally short, so an unlisted
    // kind of message cannot slip by.
    EXPECT_EQ(lines, test_support::csvLines(counted).size()) << counted;
}

}  // namespace
