#ifndef MARSBASE_MODULES_HYDROPONIC_FARM_H
#define MARSBASE_MODULES_HYDROPONIC_FARM_H

#include "modules/module.h"

// The base's only source of food: a crop that grows on nutrients and carbon
// dioxide for seven days, then is harvested in an amount drawn at random from
// its station's RandomSource.
class HydroponicFarm : public Module {
  public:
    HydroponicFarm(Station& station, Module* parent, ModuleType type);

    void tick() override;
    const char* displayName() override;
    int openDialog() override;

    int growthHours;        // well-supplied hours of the current crop; -1 when it has died
    int malnutritionHours;  // failed hours since the last well-supplied one
};

#endif
