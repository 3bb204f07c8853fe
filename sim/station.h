#ifndef MARSBASE_SIM_STATION_H
#define MARSBASE_SIM_STATION_H

#include <memory>
#include <vector>

#include "modules/module.h"
#include "sim/colonist.h"
#include "sim/console.h"
#include "sim/random_source.h"
#include "sim/resource_store.h"

// The simulated base: its position, its store, its crew and its module tree.
class Station {
  public:
    // Builds the whole station: store, crew, then the initial module layout,
    // whose storage module gives the store its capacity.
    Station(double latitude, double longitude);

    // Colonists and modules hold a reference to their station: it never moves.
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Runs simulated hour `hour` (1 on the first tick): the day's roll-over of
    // the flows every 24th hour, then every colonist, then every module.
    void tick(int hour);

    // Runs the hourly work of `module` and of everything below it, in pre-order.
    void tickModuleTree(Module& module);

    static constexpr int NAME_SIZE = 52;

    const double latitude;   // degrees
    const double longitude;  // degrees
    char name[NAME_SIZE];
    Console console;      // the crew's and the modules' messages
    RandomSource random;  // the farms' draws: rand() in the game
    ResourceStore store;
    int initialCrew;
    std::vector<std::unique_ptr<Colonist>> crew;  // the living colonists, in creation order
    std::unique_ptr<Module> rootModule;           // the ops center; never removed
    // Whether every module of the initial layout was built: one that found no
    // memory leaves its slot, and what would go below it, empty.
    bool layoutComplete = false;

  private:
    bool buildInitialLayout();
};

#endif
