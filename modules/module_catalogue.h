#ifndef MARSBASE_MODULES_MODULE_CATALOGUE_H
#define MARSBASE_MODULES_MODULE_CATALOGUE_H

#include <cstdint>

// The 16 kinds of module; the numbering is fixed.
enum ModuleType : std::int32_t {
    OPS_CENTER,
    SOLARGEN,
    FISSION_REACTOR,
    FUSION_REACTOR,
    HABITAT,
    HYDROPONIC_FARM,
    WASTE_RECYCLER,
    LABORATORY,
    FABRICATOR,
    CHEMICAL_PLANT,
    REFINERY,
    MINER,
    AIR_PROCESSOR,
    STORAGE,
    LANDING_PAD,
    X_NODE,
};

constexpr int MODULE_TYPE_COUNT = 16;

// Indexed by ModuleType: the name the panel and the dialogs show, and the
// description of the module's dialog.
extern const char* const moduleTypeNames[MODULE_TYPE_COUNT];
extern const char* const moduleTypeDescriptions[MODULE_TYPE_COUNT];

#endif
