#ifndef MARSBASE_MODULES_CHEMICAL_PLANT_H
#define MARSBASE_MODULES_CHEMICAL_PLANT_H

#include "modules/module.h"
#include "modules/reactions.h"

// A plant that runs the one reaction the player chose, each hour at its full
// rate or, when an input is short, not at all.
class ChemicalPlant : public Module {
  public:
    ChemicalPlant(Station& station, Module* parent, ModuleType type);

    void tick() override;
    const char* displayName() override;
    int openDialog() override;

    // Changed only by the plant's dialog (and the simulator's actions), always
    // to a reaction: see reactionNumbered.
    Reaction reaction;
};

#endif
