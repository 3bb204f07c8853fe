// What one simulated hour costs: the initial base, and bases grown to 10 ..
// 100 000 modules, whose cost per module must stay flat.
#include <benchmark/benchmark.h>

#include <memory>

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
// The store is put back to its starting stock once a simulated week, outside
// the timed region, so that the crew never dies and no module runs dry: a
// base that has drained its stocks skips its work and would time too cheap.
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

// Ticks `station` once per iteration, restocking it every RESTOCK_HOURS.
void tickLoop(benchmark::State& state, Station& station) {
    const ResourceStore stock = station.store;
    const std::size_t crew = station.crew.size();
    int hour = 0;
    for (auto _ : state) {
        station.tick(++hour);
        if (hour % RESTOCK_HOURS == 0) {
            state.PauseTiming();
            station.store = stock;
            state.ResumeTiming();
        }
    }
    // The figure is only worth something if the base really worked all along.
    if (station.crew.size() != crew) {
        state.SkipWithError("colonists died: the base was not kept realistic");
    } else if (!farmsSupplied(*station.rootModule)) {
        state.SkipWithError("a farm went short: the base was not kept realistic");
    }
}

void BM_InitialBaseTick(benchmark::State& state) {
    Station station(LATITUDE, LONGITUDE);
    tickLoop(state, station);
}
BENCHMARK(BM_InitialBaseTick)->ComputeStatistics("min", fastest);

void BM_GrownBaseTick(benchmark::State& state) {
    const int modules = static_cast<int>(state.range(0));
    auto station = std::make_unique<Station>(LATITUDE, LONGITUDE);
    growBase(*station, modules);
    if (countModules(*station->rootModule) != modules) {
        state.SkipWithError("the base did not grow to the asked size");
        return;
    }
    if (!stockFor(*station, RESTOCK_HOURS)) {
        state.SkipWithError("the base's storage cannot hold a week's stock");
        return;
    }
    tickLoop(state, *station);
    state.counters["modules"] = static_cast<double>(modules);
    // Seconds per module and hour ("43n" reads 43 ns), the figure that must stay flat.
    state.counters["per_module"] = benchmark::Counter(
        static_cast<double>(modules),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(modules);
}
BENCHMARK(BM_GrownBaseTick)
    ->RangeMultiplier(10)
    ->Range(10, 100000)
    ->Complexity(benchmark::oN)
    ->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
