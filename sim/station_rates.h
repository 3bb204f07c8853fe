#ifndef MARSBASE_SIM_STATION_RATES_H
#define MARSBASE_SIM_STATION_RATES_H

// The base's place, its crew and the crew's needs. Masses in kg; an hourly rate
// is the daily amount / 24, computed in double (0.6 / 24 is not 0.025).
namespace station_rates {

constexpr int INITIAL_CREW = 10;
constexpr int HOURS_PER_DAY = 24;  // the store's flows roll over every 24th hour

// The base's name, as the screen and the simulator's chart show it.
constexpr const char* STATION_NAME = "Dunra Station";

// Where the base stands on the planet, in degrees (north, east).
constexpr double STATION_LATITUDE = 19.33;
constexpr double STATION_LONGITUDE = -33.25;

constexpr double FOOD_PER_HOUR = 0.6 / 24;             // kg per colonist, eaten
constexpr double WATER_PER_HOUR = 4.0 / 24;            // kg per colonist, drunk
constexpr double ORGANIC_WASTE_PER_HOUR = 4.0 / 24;    // kg per colonist, returned when fed
constexpr double OXYGEN_PER_HOUR = 0.84 / 24;          // kg per colonist, breathed
constexpr double CARBON_DIOXIDE_PER_HOUR = 0.84 / 24;  // kg per colonist, breathed out

}  // namespace station_rates

#endif
