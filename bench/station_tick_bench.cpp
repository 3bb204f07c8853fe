// What one simulated hour costs: the initial base, and bases grown to 10 ..
// 100 000 modules. Beside them, for each size, the modules' part of the hour
// alone (the crew's part is the same whatever the base's size) and its floor:
// the same store operations done in one flat loop, without the tree, its walk
// and the modules' kinds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/base_growth.h"
#include "bench/fastest.h"
#include "modules/hydroponic_farm.h"
#include "modules/module.h"
#include "modules/module_tree.h"
#include "sim/station.h"
#include "sim/station_rates.h"

namespace {

// The game's own base.
constexpr double LATITUDE = station_rates::STATION_LATITUDE;
constexpr double LONGITUDE = station_rates::STATION_LONGITUDE;
// The store is put back to its starting stock once a simulated week, so that
// the crew never dies and no module runs dry: a base that has drained its
// stocks skips its work and would time too cheap. The copy stays in the timed
// region: it costs less than a nanosecond an hour, while pausing the clock
// around it would cost more than the hour of a small base.
constexpr int RESTOCK_HOURS = 7 * 24;

bool farmsSupplied(Module& module) {
    if (module.type == HYDROPONIC_FARM &&
        static_cast<HydroponicFarm&>(module).malnutritionHours != 0) {
        return false;
    }
    for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
        Module* child = module.child(slot);
        if (child != nullptr && !farmsSupplied(*child)) {
            return false;
        }
    }
    return true;
}

// Runs `hourOf(hour)` once per iteration, restocking `station` every
// RESTOCK_HOURS.
template <typename Hour>
void hourLoop(benchmark::State& state, Station& station, Hour hourOf) {
    const ResourceStore stock = station.store;
    const std::size_t crew = station.crew.size();
    int hour = 0;
    for (auto _ : state) {
        hourOf(++hour);
        if (hour % RESTOCK_HOURS == 0) {
            station.store = stock;
        }
    }
    // The figure is only worth something if the base really worked all along.
    if (station.crew.size() != crew) {
        state.SkipWithError("colonists died: the base was not kept realistic");
    } else if (!farmsSupplied(*station.rootModule)) {
        state.SkipWithError("a farm went short: the base was not kept realistic");
    }
}

void tickLoop(benchmark::State& state, Station& station) {
    hourLoop(state, station, [&station](int hour) { station.tick(hour); });
}

void BM_InitialBaseTick(benchmark::State& state) {
    Station station(LATITUDE, LONGITUDE);
    tickLoop(state, station);
}
BENCHMARK(BM_InitialBaseTick)->ComputeStatistics("min", fastest);

// A base grown to state.range(0) modules and stocked for RESTOCK_HOURS; null
// (and the benchmark skipped) when that fails.
std::unique_ptr<Station> grownBase(benchmark::State& state) {
    const int modules = static_cast<int>(state.range(0));
    auto station = std::make_unique<Station>(LATITUDE, LONGITUDE);
    growBase(*station, modules);
    if (countModules(*station->rootModule) != modules) {
        state.SkipWithError("the base did not grow to the asked size");
        return nullptr;
    }
    if (!stockFor(*station, RESTOCK_HOURS)) {
        state.SkipWithError("the base's storage cannot hold a week's stock");
        return nullptr;
    }
    return station;
}

void countPerModule(benchmark::State& state) {
    const double modules = static_cast<double>(state.range(0));
    state.counters["modules"] = modules;
    // Seconds per module and hour ("43n" reads 43 ns), the figure that must stay flat.
    state.counters["per_module"] = benchmark::Counter(
        modules, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(state.range(0));
}

void BM_GrownBaseTick(benchmark::State& state) {
    if (auto station = grownBase(state)) {
        tickLoop(state, *station);
        countPerModule(state);
    }
}

// Puts a base's store back to its starting stock every RESTOCK_HOURS hours,
// as hourLoop does.
class Restocker {
  public:
    explicit Restocker(Station& station) : station(station), stock(station.store) {}
    void hourDone() {
        if (++hours % RESTOCK_HOURS == 0) {
            station.store = stock;
        }
    }

  private:
    Station& station;
    const ResourceStore stock;
    int hours = 0;
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Module-hours in one timed block (some 100 us): many hours of a small base,
// one hour of the largest.
constexpr int BLOCK_MODULE_HOURS = 10000;

// The modules' part of the hour (the tree's walk and every module's tick) and
// its floor (their store operations in one flat loop), each on a base of its
// own, in turns, block by block: whatever else the machine does weighs on both
// alike. Each iteration is one block of each, timed in the thread's CPU time;
// the counters are the medians over the blocks: each side's cost per module
// and hour, and the ratio of the two.
void BM_ModuleTreeOverFlat(benchmark::State& state) {
    const std::unique_ptr<Station> tree = grownBase(state);
    const std::unique_ptr<Station> flat = tree ? grownBase(state) : nullptr;
    if (!tree || !flat) {
        return;
    }
    const std::vector<StoreWork> work = moduleStoreWorkOf(*flat->rootModule);
    const int modules = static_cast<int>(state.range(0));
    const int hoursPerBlock = std::max(1, BLOCK_MODULE_HOURS / modules);
    const double moduleHours = static_cast<double>(hoursPerBlock) * modules;
    Restocker treeStock(*tree);
    Restocker flatStock(*flat);
    std::vector<double> treeNs, flatNs, ratios;
    int shortSteps = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (int hour = 0; hour < hoursPerBlock; ++hour) {
            tree->tickModuleTree(*tree->rootModule);
            treeStock.hourDone();
        }
        const double between = threadSeconds();
        for (int hour = 0; hour < hoursPerBlock; ++hour) {
            shortSteps += runStoreWork(flat->store, work);
            flatStock.hourDone();
        }
        const double end = threadSeconds();
        treeNs.push_back((between - start) / moduleHours * 1e9);
        flatNs.push_back((end - between) / moduleHours * 1e9);
        ratios.push_back((between - start) / (end - between));
    }
    // The figure is only worth something if both bases really worked all along.
    if (!farmsSupplied(*tree->rootModule)) {
        state.SkipWithError("a farm went short: the base was not kept realistic");
    } else if (shortSteps != 0) {
        state.SkipWithError("a module's inputs went short: the base was not kept realistic");
    }
    state.counters["modules"] = modules;
    state.counters["tree_ns"] = median(treeNs);
    state.counters["flat_ns"] = median(flatNs);
    state.counters["over_flat"] = median(ratios);
}

void overSizes(benchmark::internal::Benchmark* bench) {
    bench->RangeMultiplier(10)
        ->Range(10, 100000)
        ->Complexity(benchmark::oN)
        ->ComputeStatistics("min", fastest);
}
BENCHMARK(BM_GrownBaseTick)->Apply(overSizes);
BENCHMARK(BM_ModuleTreeOverFlat)->RangeMultiplier(10)->Range(10, 100000);

}  // namespace

BENCHMARK_MAIN();
