/*
 * Drives a station hour by hour and fixes the order within an hour: the tick, the observers'
 * endTick, on a day's last hour their endDay, the player's actions, then endHour. Hour 0 has no
 * tick, so it goes straight to the actions. The run ends at the horizon, at a refused action or
 * when an observer returns false.
 */
#include "marsbase_sim/run/run_hours.h"

#include "sim/station_rates.h"

RunEnd runHours(Station& station, int hours, Ledger* ledger, const ActionsDue& actions,
                const std::vector<RunObserver*>& observers,
                const std::function<void(int hour)>& tick) {
    constexpr int HOURS_PER_DAY = station_rates::HOURS_PER_DAY;
    RunEnd end;
    // `hour == hours` ends it, so that the last hour may be the largest int.
    for (int hour = 0;; ++hour) {
        end.hour = hour;
        if (hour > 0) {
            const std::size_t crewBefore = station.crew.size();
            if (tick) {
                tick(hour);
            } else {
                station.tick(hour);
            }
            const std::size_t died = crewBefore - station.crew.size();
            const double refused = ledger != nullptr ? ledger->takeRefused() : 0.0;
            bool goOn = true;
            for (RunObserver* observer : observers) {
                // The call stands before `&& goOn`, so every observer hears of the tick even when
                // an earlier one has ended the run.
                goOn = observer->endTick(station, hour, died, refused) && goOn;
            }
            if (ledger != nullptr && hour % HOURS_PER_DAY == 0) {
                for (RunObserver* observer : observers) {
                    // Hour 24 closes day 24 / 24 - 1 = 0.
                    observer->endDay(hour / HOURS_PER_DAY - 1, *ledger);
                }
                ledger->clear();
            }
            if (!goOn) {
                end.how = RunEnd::STOPPED;
                return end;
            }
        }
        // The player acts between ticks: after hour H, before hour H + 1.
        if (actions && !actions(hour, end.reason)) {
            end.how = RunEnd::REFUSED;
            return end;
        }
        for (RunObserver* observer : observers) {
            // Here the first refusal returns at once, and the observers after it are not told.
            if (!observer->endHour(station, hour)) {
                end.how = RunEnd::STOPPED;
                return end;
            }
        }
        if (hour == hours) {
            return end;
        }
    }
}

bool DeathLog::endTick(Station& /*station*/, int hour, std::size_t died, double /*refused*/) {
    // Adds `hour` once for each death, so three deaths in hour 50 add 50, 50, 50, and none adds
    // nothing.
    hours.insert(hours.end(), died, hour);
    return !(stopAtFirst && died > 0);
}
