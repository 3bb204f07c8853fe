#ifndef MARSBASE_MARSBASE_SIM_RUN_RUN_STATION_H
#define MARSBASE_MARSBASE_SIM_RUN_RUN_STATION_H

#include <cstdio>
#include <memory>

#include "sim/station.h"

// The base of one run, as the game builds its one, whose farms draw the
// numbers rand() would give after srand(seed) from a sequence of the station's
// own, so that a run can be repeated in one process and runs can go side by
// side. Its console writes to `messages` (null: the messages are dropped).
// Memory that runs out while the base is built throws std::bad_alloc.
std::unique_ptr<Station> newRunStation(unsigned seed, std::FILE* messages);

#endif
