// The simulator's table: numbers that read back as the same double, in their
// shortest form, and a row of the station's state.
#include "marsbase_sim/run/csv_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/station.h"
#include "tests/support/sim_test_support.h"
#include "tests/support/starting_station.h"

namespace {

using test_support::csvFields;
using test_support::csvLines;
using test_support::readBack;

std::string formatted(double value) {
    char text[NUMBER_CHARS];
    // formatNumber returns the end of what it wrote and the string is built from that range, so no
    // terminating zero is needed.
    return std::string(text, formatNumber(text, text + sizeof text, value));
}

TEST(CsvNumberTest, EveryNumberReadsBackAsTheSameDouble) {
    const double values[] = {0.0,
                             100.0,
                             2400.0,
                             0.6 / 24,
                             100 - 10 * (0.84 / 24),
                             0.1 + 0.2,
                             1.0 / 3,
                             -41.0 / 24,
                             5e-324,  // the smallest subnormal
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             123456789012345678.0,
                             -0.0};
    for (double value : values) {
        const std::string text = formatted(value);
        const double back = readBack(text);
        // Compares bytes, because == holds between 0.0 and -0.0 and would let a lost sign pass.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

TEST(CsvNumberTest, NumbersAreWrittenInTheirShortestForm) {
    EXPECT_EQ(formatted(100.0), "100");
    // "1e+04" would be just as short, so this pins the plain form for a tie.
    EXPECT_EQ(formatted(10000.0), "10000");
    // Needs all 17 digits: anything shorter reads back as a neighbouring double.
    EXPECT_EQ(formatted(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(formatted(99.75), "99.75");
}

TEST(CsvWriterTest, ARowHoldsTheStationsStateWithTheLastDayFlowsAfterTheStocks) {
    Station station(test_support::startingStation());
    {
        test_support::ConsoleBuffer messages(station.console);  // out of the test's output
        // Thirty hours go past the end of the first day, so the last-day flows hold real figures
        // and not their initial zeros.
        for (int hour = 1; hour <= 30; ++hour) {
            station.tick(hour);
        }
    }
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    CsvWriter writer(file, true);
    writer.writeHeader();
    writer.writeRow(30, station);
    // The file has to be read before fclose, which deletes a tmpfile.
    const std::vector<std::string> lines = csvLines(test_support::contents(file));
    std::fclose(file);
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> header = csvFields(lines[0]);
    const std::vector<std::string> row = csvFields(lines[1]);
    // Four leading columns, then 24 stocks and 24 flows: 4 + 24 + 24 = 52.
    ASSERT_EQ(header.size(), 52u);
    ASSERT_EQ(row.size(), 52u);
    EXPECT_EQ(row[0], "30");
    EXPECT_EQ(row[1], "10");
    EXPECT_EQ(readBack(row[2]), station.store.total);
    EXPECT_EQ(readBack(row[3]), station.store.capacity);
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const auto resource = static_cast<ResourceId>(id);
        // Stocks start at column 4 and flows at 4 + 24 = 28, both in the order of ResourceId, so a
        // new resource shifts the flow columns and changes the 28 and the 52.
        EXPECT_EQ(readBack(row[4 + id]), station.store.amount(resource)) << header[4 + id];
        EXPECT_EQ(header[28 + id], "flow_" + header[4 + id]);
        EXPECT_EQ(readBack(row[28 + id]), station.store.lastDayFlow(resource)) << header[28 + id];
    }
    EXPECT_NE(station.store.lastDayFlow(FOOD), 0.0);  // the day has rolled over: flows are in
}

}  // namespace
