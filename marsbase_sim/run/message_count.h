#ifndef MARSBASE_MARSBASE_SIM_RUN_MESSAGE_COUNT_H
#define MARSBASE_MARSBASE_SIM_RUN_MESSAGE_COUNT_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "marsbase_sim/run/run_hours.h"
#include "sim/console.h"
#include "sim/station.h"

// A run's messages counted, for a reader at a terminal, where the game's own
// would fill the screen ("Out of food/water!" ten times an hour for years).
// Each message's stretch of hours is one line, written when the stretch ends,
// after a whole day without the message, or at the run's end:
//   Out of food/water! (208584 times in hours 473 to 24232, every hour, up to 10 an hour)
//   Not enough nutrients to sustain crop growth! (70 times in hours 4360 to 4440, in 60 of them)
//   DEAD! (6 times in hour 24231)
//   Hydroponic crops died from lack of nutrients! (hour 4679)
// The station's console hands it the messages (Console::setSink); as a run's
// observer it learns each message's hour. Each line is flushed at once, so
// that it stands among the table's rows in the order of the hours.
// Its room for the messages is made at the start, so that its hours
// allocate nothing (a message past that room, or longer, takes more).
class MessageCount : public MessageSink, public RunObserver {
  public:
    explicit MessageCount(std::FILE* out);

    void message(const char* text) override;
    bool endTick(Station& station, int hour, std::size_t died, double refused) override;
    // Writes the stretches still open, in the order they began.
    void finish();

    // A stretch ends when its message has not come for this many hours.
    static constexpr int QUIET_HOURS = 24;
    // Room made at the start: messages, and characters of each.
    static constexpr std::size_t MESSAGE_ROOM = 8;
    static constexpr std::size_t TEXT_ROOM = 80;

  private:
    struct Stretch {
        std::string text;         // the message without its line break
        int first = 0, last = 0;  // its first and last hour
        long long count = 0;      // the times it came
        int hours = 0;            // the hours it came in
        int most = 0;             // the most times in one hour
        int thisHour = 0;         // the times in the hour now ticking
        bool open = false;
    };
    void write(const Stretch& stretch);

    std::vector<Stretch> stretches;  // one for each message met, in the order met
    std::size_t met = 0;             // the stretches in use, the first ones
    std::FILE* out;                  // not owned
};

#endif
