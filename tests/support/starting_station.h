#ifndef MARSBASE_TESTS_SUPPORT_STARTING_STATION_H
#define MARSBASE_TESTS_SUPPORT_STARTING_STATION_H

// The base as a new game starts it, at the game's site: its store, its crew
// and its initial modules. The tests' one way to make it.

#include <memory>

#include "sim/station.h"
#include "sim/station_rates.h"

namespace test_support {

// By value, with no copy (Station has none): `Station station = startingStation();`,
// or a fixture's `station(startingStation())`.
inline Station startingStation() {
    return Station(station_rates::STATION_LATITUDE, station_rates::STATION_LONGITUDE);
}

// Owned, for a test that replaces the station or hands it to the game's globals.
inline std::unique_ptr<Station> newStartingStation() {
    return std::unique_ptr<Station>(new Station(startingStation()));
}

}  // namespace test_support

#endif
