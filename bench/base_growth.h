#ifndef MARSBASE_BENCH_BASE_GROWTH_H
#define MARSBASE_BENCH_BASE_GROWTH_H

#include <vector>

#include "modules/production_rule.h"

class Module;
class ResourceStore;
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

// The store operations of one module's or colonist's hour, as a row of the
// rules the modules run (modules/production_rule.h): the plain kinds' and the
// reactions' own rows, and the bench's rows of a supplied farm and colonist,
// whose code is their own. A farm's harvest, one hour in 168, is left out.
using StoreWork = const ProductionRule*;

// The store work of every module below and including `root` that does any, in
// the tree's walk order (pre-order, slot by slot): the modules' part of an hour.
std::vector<StoreWork> moduleStoreWorkOf(Module& root);

// The store work of a station's whole hour, in the tick's order: each
// colonist's needs, then the modules' part. The day's roll-over of the flows
// is left out.
std::vector<StoreWork> storeWorkOf(const Station& station);

// Runs one hour of `work` on `store`, one flat loop of runRule over the list;
// returns the number of steps whose inputs were short.
int runStoreWork(ResourceStore& store, const std::vector<StoreWork>& work);

#endif
