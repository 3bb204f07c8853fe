// play_events FIRST_SEED LAST_SEED HOURS [ACTIONS]: when the things a player
// reads about happen in the base the game starts with, for each seed (as
// marsbase-sim --seed runs it; the game seeds from the clock), with the
// actions of the action file ACTIONS if given. One CSV row a seed:
//   seed,water,food,nutrients,crop_death,first_death,last_death,store_full,
//   oxygen_left,oxygen_last_day
// the first six the first hour (1 on the first tick) in which a colonist found
// too little water, too little food, a farm wrote "Not enough nutrients to
// sustain crop growth!", a farm wrote "Hydroponic crops died from lack of
// nutrients!", and in which the first and the last colonist died; store_full
// the hour since which the store has refused production in every hour; -1 when
// it did not happen within HOURS. Then the kg of oxygen left after the last
// hour, and the kg the last 24 hours took from it. tools/manual/
// manual_figures.py turns the rows into the manual's figures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "marsbase_sim/run/action_applier.h"
#include "marsbase_sim/run/action_file.h"
#include "marsbase_sim/run/run_hours.h"
#include "marsbase_sim/run/run_station.h"
#include "sim/ledger.h"
#include "sim/station.h"

namespace {

constexpr const char* NUTRIENTS_SHORT = "Not enough nutrients to sustain crop growth!";
constexpr const char* CROP_DIED = "Hydroponic crops died from lack of nutrients!";
constexpr int NEVER = -1;
constexpr int HOURS_PER_DAY = 24;

struct Events {
    int water = NEVER;
    int food = NEVER;
    int nutrients = NEVER;
    int cropDeath = NEVER;
    int firstDeath = NEVER;
    int lastDeath = NEVER;
    int storeFull = NEVER;
    double oxygenLeft = 0.0;     // kg
    double oxygenLastDay = 0.0;  // kg taken from the stock over the last 24 hours
};

void note(int& event, int hour, bool happened) {
    if (happened && event == NEVER) event = hour;
}

// The messages of one hour, from a memory stream the console writes to.
class HourMessages {
  public:
    HourMessages() : stream(open_memstream(&buffer, &size)) {}
    ~HourMessages() {
        if (stream != nullptr) std::fclose(stream);
        std::free(buffer);
    }
    HourMessages(const HourMessages&) = delete;
    HourMessages& operator=(const HourMessages&) = delete;

    std::FILE* file() const { return stream; }
    // What was written since the last call.
    std::string take() {
        std::fflush(stream);
        std::string written(buffer + seen, size - seen);
        seen = size;
        return written;
    }

  private:
    char* buffer = nullptr;
    std::size_t size = 0;
    std::size_t seen = 0;  // bytes already taken
    std::FILE* stream;
};

// Notes each event as the run's hours end. Its ledger holds one hour: it is
// cleared at each hour's end, after the player's actions.
class EventWatch : public RunObserver {
  public:
    EventWatch(Station& station, int hours, HourMessages& messages, Events& events)
        : station(station),
          hours(hours),
          messages(messages),
          events(events),
          oxygenDayBefore(station.store.amount(OXYGEN)) {
        station.store.attachLedger(&ledger);
    }
    ~EventWatch() override { station.store.attachLedger(nullptr); }
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    bool endTick(Station& /*station*/, int hour, std::size_t died, double /*refused*/) override {
        const std::string said = messages.take();
        note(events.water, hour, ledger.at(WATER, LEDGER_COLONISTS).shortfall > 0.0);
        note(events.food, hour, ledger.at(FOOD, LEDGER_COLONISTS).shortfall > 0.0);
        note(events.nutrients, hour, said.find(NUTRIENTS_SHORT) != std::string::npos);
        note(events.cropDeath, hour, said.find(CROP_DIED) != std::string::npos);
        if (died > 0) {
            note(events.firstDeath, hour, true);
            if (station.crew.empty()) events.lastDeath = hour;
        }
        if (ledger.takeRefused() > 0.0) {
            note(events.storeFull, hour, true);
        } else {
            events.storeFull = NEVER;
        }
        if (hour == hours - HOURS_PER_DAY) oxygenDayBefore = station.store.amount(OXYGEN);
        return true;
    }
    bool endHour(Station& /*station*/, int /*hour*/) override {
        ledger.clear();
        return true;
    }
    // After the last hour: the oxygen left and what the last day took.
    void finish() {
        events.oxygenLeft = station.store.amount(OXYGEN);
        events.oxygenLastDay = oxygenDayBefore - events.oxygenLeft;
    }

  private:
    Station& station;
    const int hours;
    HourMessages& messages;
    Events& events;
    Ledger ledger;
    double oxygenDayBefore;  // kg, one day before the last hour
};

// Runs `hours` hours of `seed`'s base with `actions`; false with `error` when
// an action is refused.
bool run(unsigned seed, int hours, const std::vector<Action>& actions, Events& events,
         std::string& error) {
    HourMessages messages;
    if (messages.file() == nullptr) {
        error = "no memory stream";
        return false;
    }
    const std::unique_ptr<Station> station = newRunStation(seed, messages.file());
    EventWatch watch(*station, hours, messages, events);
    ActionApplier applier(*station);
    std::size_t next = 0;
    const ActionsDue applyDue = [&](int hour, std::string& reason) {
        return applier.applyDue(actions, hour, next, reason);
    };
    const RunEnd end = runHours(*station, hours, nullptr, applyDue, {&watch});
    if (end.how == RunEnd::REFUSED) {
        error = "line " + std::to_string(actions[next].line) + ": " + end.reason;
        return false;
    }
    watch.finish();
    return true;
}

bool readNumber(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= 0 && value <= 2147483647L;
}

}  // namespace

int main(int argc, char** argv) {
    long first = 0, last = 0, hours = 0;
    if ((argc != 4 && argc != 5) || !readNumber(argv[1], first) || !readNumber(argv[2], last) ||
        !readNumber(argv[3], hours) || first > last) {
        std::fprintf(stderr, "usage: play_events FIRST_SEED LAST_SEED HOURS [ACTIONS]\n");
        return 2;
    }
    std::vector<Action> actions;
    std::string error;
    if (argc == 5 && !readActionFile(argv[4], actions, error)) {
        std::fprintf(stderr, "play_events: %s\n", error.c_str());
        return 2;
    }
    std::printf(
        "seed,water,food,nutrients,crop_death,first_death,last_death,store_full,oxygen_left,"
        "oxygen_last_day\n");
    for (long seed = first; seed <= last; ++seed) {
        Events e;
        if (!run(static_cast<unsigned>(seed), static_cast<int>(hours), actions, e, error)) {
            std::fprintf(stderr, "play_events: seed %ld: %s\n", seed, error.c_str());
            return 1;
        }
        std::printf("%ld,%d,%d,%d,%d,%d,%d,%d,%.6f,%.6f\n", seed, e.water, e.food, e.nutrients,
                    e.cropDeath, e.firstDeath, e.lastDeath, e.storeFull, e.oxygenLeft,
                    e.oxygenLastDay);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
