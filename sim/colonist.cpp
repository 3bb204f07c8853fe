/*
 * Draws one colonist's hourly needs from the station's store; a death only clears alive, which
 * Station::tick reads to erase the colonist.
 */
#include "sim/colonist.h"

#include "sim/station.h"
#include "sim/station_rates.h"

using namespace station_rates;

Colonist::Colonist(Station& station) : alive(true), station(station) {}

void Colonist::tick() {
    if (!alive) {
        return;
    }
    ResourceStore& store = station.store;
    // Short food leaves water unasked; short water is found only after the food is taken.
    if (store.consume(FOOD, FOOD_PER_HOUR) && store.consume(WATER, WATER_PER_HOUR)) {
        store.produce(ORGANIC_WASTE, ORGANIC_WASTE_PER_HOUR);
    } else {
        station.console.write("Out of food/water!\n");
    }
    if (store.consume(OXYGEN, OXYGEN_PER_HOUR)) {
        store.produce(CARBON_DIOXIDE, CARBON_DIOXIDE_PER_HOUR);
    } else {
        station.console.write("DEAD!\n");
        alive = false;
    }
}
