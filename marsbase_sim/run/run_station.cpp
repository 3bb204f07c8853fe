#include "marsbase_sim/run/run_station.h"

#include "sim/station_rates.h"

std::unique_ptr<Station> newRunStation(unsigned seed, std::FILE* messages) {
    auto station = std::make_unique<Station>(station_rates::STATION_LATITUDE,
                                             station_rates::STATION_LONGITUDE);
    station->random.useOwnSequence(seed);
    station->console.setStream(messages);
    return station;
}
