#include "marsbase_sim/run/run_station.h"

#include <new>

#include "sim/station_rates.h"

std::unique_ptr<Station> newRunStation(unsigned seed, std::FILE* messages) {
    auto station = std::make_unique<Station>(station_rates::STATION_LATITUDE,
                                             station_rates::STATION_LONGITUDE);
    // A base short of a module would run, and be planned for, as another base.
    if (!station->layoutComplete) throw std::bad_alloc();
    station->random.useOwnSequence(seed);
    station->console.setStream(messages);
    return station;
}
