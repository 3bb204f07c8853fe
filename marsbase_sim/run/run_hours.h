#ifndef MARSBASE_MARSBASE_SIM_RUN_RUN_HOURS_H
#define MARSBASE_MARSBASE_SIM_RUN_RUN_HOURS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "sim/ledger.h"
#include "sim/station.h"

// Watches a run of runHours. Each call may end the run by returning false.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    // After hour `hour`'s tick (from 1 on), before the player acts: `died`
    // colonists died in it, the store refused `refused` kg in it (0 without a ledger).
    virtual bool endTick(Station& /*station*/, int /*hour*/, std::size_t /*died*/,
                         double /*refused*/) {
        return true;
    }
    // After the tick of day `day`'s 24th hour (day 0 ends at hour 24), with the
    // ledger of the day, which is cleared next.
    virtual void endDay(int /*day*/, const Ledger& /*ledger*/) {}
    // At the end of hour `hour`, after the player's actions of that hour (hour
    // 0: before the first tick).
    virtual bool endHour(Station& /*station*/, int /*hour*/) { return true; }
};

// Applies the player's actions of hour `hour`; false with the reason when the
// game refuses one.
using ActionsDue = std::function<bool(int hour, std::string& reason)>;

// How a run ended.
struct RunEnd {
    enum How { HORIZON, REFUSED, STOPPED };
    How how = HORIZON;
    int hour = 0;        // the hour it ended at
    std::string reason;  // REFUSED: why the game refused the action
};

// Steps `station` from hour 0 through `hours` (no tick at hour 0), applying
// `actions` (may be empty) at each hour's end and telling `observers`, in
// their order. `ledger`, when given, is the one attached to the station's
// store: each hour's refusals are taken from it and it is closed at each day's
// end. `tick` does an hour's work (empty: the station's own tick).
RunEnd runHours(Station& station, int hours, Ledger* ledger, const ActionsDue& actions,
                const std::vector<RunObserver*>& observers,
                const std::function<void(int hour)>& tick = nullptr);

// The hours at which colonists died, one entry a death; with `stopAtFirst`,
// the run ends at the first.
class DeathLog : public RunObserver {
  public:
    explicit DeathLog(bool stopAtFirst) : stopAtFirst(stopAtFirst) {}
    bool endTick(Station& station, int hour, std::size_t died, double refused) override;

    std::vector<int> hours;

  private:
    bool stopAtFirst;
};

#endif
