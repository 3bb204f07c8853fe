#ifndef MARSBASE_TESTS_SUPPORT_SIM_TEST_SUPPORT_H
#define MARSBASE_TESTS_SUPPORT_SIM_TEST_SUPPORT_H

// Helpers shared by the simulation's tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "modules/module.h"
#include "modules/module_tree.h"
#include "sim/console.h"
#include "sim/resource_store.h"

namespace test_support {

// A colonist's hourly needs in kg, each the daily amount / 24 in double, written
// out here rather than taken from the game's own constants.
namespace colonist_needs {
constexpr double COLONIST_FOOD = 0.6 / 24;
constexpr double COLONIST_WATER = 4.0 / 24;
constexpr double COLONIST_WASTE = 4.0 / 24;
constexpr double COLONIST_OXYGEN = 0.84 / 24;
constexpr double COLONIST_CO2 = 0.84 / 24;
}  // namespace colonist_needs

// Sets one stock to exactly `kg`; the store needs room for it.
inline void setStock(ResourceStore& store, ResourceId id, double kg) {
    ASSERT_TRUE(store.consume(id, store.amount(id)));
    ASSERT_EQ(store.produce(id, kg), 0.0) << RESOURCES[id].displayName;
    ASSERT_EQ(store.amount(id), kg) << RESOURCES[id].displayName;
}

// Everything written to `file` so far, from its start.
inline std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

// The whole of the file at `path`; "" when it cannot be read.
inline std::string fileText(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "";
    const std::string text = contents(file);
    std::fclose(file);
    return text;
}

// The lines of a table, without the line breaks (and no empty last line).
inline std::vector<std::string> csvLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The comma-separated fields of one line of a table.
inline std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// The number a table's field holds; the whole field must be the number.
inline double readBack(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    EXPECT_EQ(*end, '\0') << text;
    return value;
}

// Points `console` at a memory buffer while it lives, then back at the stream
// it wrote to before.
class ConsoleBuffer {
  public:
    explicit ConsoleBuffer(Console& console)
        : console(console), previous(console.stream()), buffer(open_memstream(&data, &size)) {
        if (buffer == nullptr) {
            ADD_FAILURE() << "cannot open a memory stream";
            return;
        }
        console.setStream(buffer);
    }
    ~ConsoleBuffer() {
        console.setStream(previous);
        if (buffer != nullptr) {
            std::fclose(buffer);
        }
        std::free(data);
    }
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

    // Everything written to the console so far.
    std::string text() {
        if (buffer == nullptr) {
            return "";
        }
        std::fflush(buffer);
        return std::string(data, size);
    }

  private:
    Console& console;
    std::FILE* previous;
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* buffer;
};

// What `action` writes to `console`.
inline std::string consoleOutput(Console& console, const std::function<void()>& action) {
    ConsoleBuffer buffer(console);
    action();
    return buffer.text();
}

// The stocks of all 24 resources, for comparing a whole store at once.
struct Stocks {
    double kg[RESOURCE_COUNT];
};

inline Stocks stocksOf(const ResourceStore& store) {
    Stocks stocks{};
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        stocks.kg[id] = store.amount(static_cast<ResourceId>(id));
    }
    return stocks;
}

// The previous day's flows of all 24 resources.
inline Stocks lastDayFlowsOf(const ResourceStore& store) {
    Stocks flows{};
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        flows.kg[id] = store.lastDayFlow(static_cast<ResourceId>(id));
    }
    return flows;
}

// One store call with its effect on the stock: + produced, - consumed.
struct Change {
    ResourceId id;
    double kg;
};

// Applies the changes one after the other, as the store does, to stocks and total.
inline void replay(const std::vector<Change>& changes, Stocks& stocks, double& total) {
    for (const Change& change : changes) {
        stocks.kg[change.id] += change.kg;
        total += change.kg;
    }
}

// Exact comparison, resource by resource, naming the ones that differ.
inline void expectSameStocks(const Stocks& actual, const Stocks& expected, const char* what) {
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        EXPECT_EQ(actual.kg[id], expected.kg[id]) << what << " of " << RESOURCES[id].displayName;
    }
}

// The module of each panel row, row 0 first.
inline std::vector<Module*> rowsOf(Module& root) {
    std::vector<Module*> rows;
    forEachInRowOrder(root, 0, [&rows](Module& module, int /*depth*/) { rows.push_back(&module); });
    return rows;
}

}  // namespace test_support

#endif
