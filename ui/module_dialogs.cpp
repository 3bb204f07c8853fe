#include <allegro.h>

#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module.h"

int Module::openDialog() { return -1; }
int HydroponicFarm::openDialog() { return -1; }
int ChemicalPlant::openDialog() { return -1; }
