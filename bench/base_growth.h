#ifndef MARSBASE_BENCH_BASE_GROWTH_H
#define MARSBASE_BENCH_BASE_GROWTH_H

class Station;

// Grows the station's module tree with buildInSlot until it holds `moduleCount`
// modules (the initial nine included), breadth first, each new module taking
// the first free slot of the oldest module that still has one. The new modules
// follow a fixed mix of the kinds a player builds: farms, recyclers, miners,
// air processors, chemical plants on every reaction, storage, habitats, nodes.
void growBase(Station& station, int moduleCount);

// Fills every resource that the crew or a module takes with enough for
// `hours` of the base's gross demand (50 % to spare), so that no colonist and
// no module of the base can go short within that time. Returns false when the
// base's storage cannot hold that much.
bool stockFor(Station& station, int hours);

#endif
