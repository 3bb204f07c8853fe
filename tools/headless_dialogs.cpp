// Programs without a screen (the headless simulator, the simulation's unit
// tests) link this instead of the user interface's dialogs: a module's dialog
// cannot be shown there, and opening one reports it closed at once, as Escape does.
#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module.h"

namespace {
constexpr int NOT_SHOWN = -1;
}

int Module::openDialog() { return NOT_SHOWN; }
int HydroponicFarm::openDialog() { return NOT_SHOWN; }
int ChemicalPlant::openDialog() { return NOT_SHOWN; }
