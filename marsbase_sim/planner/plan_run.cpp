#include "marsbase_sim/planner/plan_run.h"

#include <memory>

#include "marsbase_sim/ledger/ledger_forecast.h"
#include "marsbase_sim/run/run_hours.h"
#include "marsbase_sim/run/run_station.h"
#include "sim/ledger.h"
#include "sim/station_rates.h"

namespace {

constexpr int HOURS_PER_DAY = station_rates::HOURS_PER_DAY;
constexpr ResourceId BREATH = OXYGEN;   // the one need whose lack kills a colonist
constexpr int STOP_CHECK_HOURS = 1024;  // how often a run looks at the stop flag

// What a run of the planner watches each hour: the first death (which ends
// it), the oxygen a day before the horizon, the guide's hours and the stop.
struct PlanWatch : RunObserver {
    PlanWatch(int hours, const Station& station, const std::atomic<bool>* stop, bool untilFull)
        : untilFull(untilFull),
          hours(hours),
          dayBefore(hours - HOURS_PER_DAY),
          oxygenDayBefore(station.store.amount(BREATH)),
          stop(stop) {}

    bool endTick(Station& station, int hour, std::size_t died, double /*refused*/) override {
        if (died > 0) {
            run.firstDeath = hour;
            return false;
        }
        if (hour == dayBefore) oxygenDayBefore = station.store.amount(BREATH);
        if (run.fullAt == 0 && station.store.turnedAway > 0.0) {
            run.fullAt = hour;
            if (untilFull) return false;
        }
        if (stop != nullptr && hour % STOP_CHECK_HOURS == 0 &&
            stop->load(std::memory_order_relaxed)) {
            stopped = true;
            return false;
        }
        return true;
    }
    bool endHour(Station& station, int hour) override {
        // The colonists eat and drink first in an hour: what the store holds
        // now is what the next hour's crew finds.
        if (run.shortAt == 0 && hour < hours) {
            const double crew = static_cast<double>(station.crew.size());
            const ResourceStore& store = station.store;
            if (store.amount(FOOD) < crew * station_rates::FOOD_PER_HOUR ||
                store.amount(WATER) < crew * station_rates::WATER_PER_HOUR)
                run.shortAt = hour + 1;
        }
        return true;
    }

    const bool untilFull;  // the run ends with the first hour the store turns something away
    const int hours;
    const int dayBefore;
    double oxygenDayBefore;
    const std::atomic<bool>* const stop;
    bool stopped = false;
    SeedRun run;
};

// The forecast after the horizon, kept as the run goes.
struct ForecastRun : RunObserver {
    LedgerForecast forecast;
    bool endTick(Station& /*station*/, int hour, std::size_t /*died*/, double refused) override {
        forecast.endHour(hour, refused);
        return true;
    }
    void endDay(int day, const Ledger& ledger) override { forecast.endFullDay(day, ledger); }
};

}  // namespace

namespace {

PlanRunEnd runWatched(const Plan& plan, int hours, unsigned seed, SeedRun& run,
                      const std::atomic<bool>* stop, bool untilFull) {
    auto station = newRunStation(seed, nullptr);
    PlanWatch watch(hours, *station, stop, untilFull);
    std::size_t next = 0;
    const RunEnd end = runHours(*station, hours, nullptr,
                                [&](int hour, std::string& reason) {
                                    return applyPlanSteps(*station, plan, hour, next, reason);
                                },
                                {&watch});
    run = watch.run;
    run.seed = seed;
    run.hoursRun = end.hour;
    if (watch.stopped) return PlanRunEnd::STOPPED;
    if (end.how == RunEnd::REFUSED) return PlanRunEnd::REFUSED;
    if (run.firstDeath == 0) {
        const double left = station->store.amount(BREATH);
        const double fall =
            (hours >= HOURS_PER_DAY ? watch.oxygenDayBefore - left : 0.0) / HOURS_PER_DAY;
        run.hoursLeft = fall > 0.0 ? left / fall : SeedRun::FOREVER;
    }
    return PlanRunEnd::DONE;
}

}  // namespace

PlanRunEnd runPlan(const Plan& plan, int hours, unsigned seed, SeedRun& run,
                   const std::atomic<bool>* stop) {
    return runWatched(plan, hours, seed, run, stop, false);
}

PlanRunEnd runPlanUntilFull(const Plan& plan, int hours, unsigned seed, int& fullAt, int& hoursRun,
                            const std::atomic<bool>* stop) {
    SeedRun run;
    const PlanRunEnd end = runWatched(plan, hours, seed, run, stop, true);
    fullAt = run.fullAt;
    hoursRun = run.hoursRun;
    return end;
}

std::vector<std::string> forecastAfter(const Plan& plan, int hours, unsigned seed) {
    auto station = newRunStation(seed, nullptr);
    const auto ledger = std::make_unique<Ledger>();
    station->store.attachLedger(ledger.get());
    ForecastRun forecast;
    DeathLog deaths(true);
    std::size_t next = 0;
    runHours(*station, hours, ledger.get(),
             [&](int hour, std::string& reason) {
                 return applyPlanSteps(*station, plan, hour, next, reason);
             },
             {&forecast, &deaths});
    station->store.attachLedger(nullptr);
    return forecast.forecast.lines(station->store);
}
