#ifndef MARSBASE_MODULES_CHEMICAL_PLANT_H
#define MARSBASE_MODULES_CHEMICAL_PLANT_H

#include <cstdint>

#include "modules/module.h"

// The reactions a chemical plant can run; the numbering is fixed.
enum Reaction : std::int32_t {
    IDLE,
    SABATIER,
    H2O_ELECTROLYSIS,
    DIRECT_CO2_REDUCTION,
    REVERSE_WATER_GAS_SHIFT,
    CH4_PYROLYSIS,
    CO2_C_REDUCTION,
};

constexpr int REACTION_COUNT = 7;

// Indexed by Reaction: the names the plant's dialog lists.
extern const char* const reactionNames[REACTION_COUNT];

// A plant that runs the one reaction the player chose, each hour at its full
// rate or, when an input is short, not at all.
class ChemicalPlant : public Module {
  public:
    ChemicalPlant(Station& station, Module* parent, int type);

    void tick() override;
    const char* displayName() override;
    int openDialog() override;

    int reaction;  // Reaction; changed only by the plant's dialog
};

#endif
