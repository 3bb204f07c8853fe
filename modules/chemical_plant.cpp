/*
 * Runs one table-driven reaction per plant: reaction picks the row of REACTIONS that gives both
 * the hourly rule and the name in brackets, so changing that field alone switches both.
 */
#include "modules/chemical_plant.h"

#include <cstdio>

#include "modules/production_rule.h"
#include "sim/station.h"

ChemicalPlant::ChemicalPlant(Station& station, Module* parent, ModuleType type)
    : Module(station, parent, type), reaction(IDLE) {}

// An IDLE plant takes this path too, with its own row's rule.
void ChemicalPlant::tick() { runRule(station.store, REACTIONS[reaction].rule); }

const char* ChemicalPlant::displayName() {
    std::snprintf(displayBuffer, sizeof displayBuffer, "%s (%s)", MODULE_TYPES[type].name,
                  REACTIONS[reaction].name);
    return displayBuffer;
}

int ChemicalPlant::openDialog() {
    return moduleDialogs ? moduleDialogs->chemicalPlant(*this) : DIALOG_NOT_SHOWN;
}
