#include "ui/module_dialogs.h"

#include <cstdio>
#include <optional>

#include "modules/chemical_plant.h"
#include "modules/hydroponic_farm.h"
#include "modules/module.h"
#include "modules/module_rates.h"
#include "modules/reactions.h"
#include "ui/colours.h"
#include "ui/dialog_runner.h"

namespace {

constexpr int BAR_FULL_WIDTH = 200;  // pixels of the growth bar for a whole cycle
constexpr int PERCENTAGE_SIZE = 12;  // characters of the percentage text

// The list's item getter, kept in the entry's untyped pointer as Allegro wants.
void* reactionGetter() { return reinterpret_cast<void*>(&reactionListGetter); }

// Steps shared by every module dialog before its own entries are filled.
void fillCommonEntries(DIALOG* dialog, ModuleType type) {
    paintDialogWhite(dialog);
    dialog[DIALOG_TITLE].dp = dialogText(MODULE_TYPES[type].name);
    dialog[DIALOG_DESCRIPTION].dp = dialogText(MODULE_TYPES[type].description);
}

}  // namespace

// clang-format off
DIALOG detailsDialog[DETAILS_ENTRY_COUNT] = {
   /* (proc)          (x)  (y)  (w)  (h)  (fg) (bg) (key) (flags)  (d1) (d2) (dp)                  (dp2)    (dp3) */
   { d_box_proc,      212, 200, 600, 300, 0,   0,   0,    0,       0,   0,   nullptr,              nullptr, nullptr },
   { d_button_proc,   672, 470, 120, 20,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("Close"),  nullptr, nullptr },
   { d_button_proc,   792, 210, 14,  14,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("X"),      nullptr, nullptr },
   { d_text_proc,     232, 220, 200, 12,  0,   0,   0,    0,       0,   0,   dialogText("Module"), nullptr, nullptr },
   { d_textbox_proc,  232, 240, 560, 200, 0,   0,   0,    0,       0,   0,   dialogText("X"),      nullptr, nullptr },
   { d_yield_proc,    0,   0,   0,   0,   0,   0,   0,    0,       0,   0,   nullptr,              nullptr, nullptr },
   { nullptr,         0,   0,   0,   0,   0,   0,   0,    0,       0,   0,   nullptr,              nullptr, nullptr },
};

DIALOG farmDialog[FARM_ENTRY_COUNT] = {
   /* (proc)          (x)  (y)  (w)  (h)  (fg) (bg) (key) (flags)  (d1) (d2) (dp)                        (dp2)    (dp3) */
   { d_box_proc,      212, 200, 600, 300, 0,   0,   0,    0,       0,   0,   nullptr,                    nullptr, nullptr },
   { d_button_proc,   672, 470, 120, 20,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("Close"),        nullptr, nullptr },
   { d_button_proc,   792, 210, 14,  14,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("X"),            nullptr, nullptr },
   { d_text_proc,     232, 220, 200, 12,  0,   0,   0,    0,       0,   0,   dialogText("Module"),       nullptr, nullptr },
   { d_textbox_proc,  232, 300, 560, 140, 0,   0,   0,    0,       0,   0,   dialogText("X"),            nullptr, nullptr },
   { d_box_proc,      232, 260, 200, 20,  0,   0,   0,    0,       0,   0,   nullptr,                    nullptr, nullptr },
   { d_box_proc,      232, 260, 0,   20,  0,   0,   0,    0,       0,   0,   nullptr,                    nullptr, nullptr },
   { d_text_proc,     452, 264, 200, 12,  0,   0,   0,    0,       0,   0,   dialogText("X"),            nullptr, nullptr },
   { d_text_proc,     232, 245, 200, 12,  0,   0,   0,    0,       0,   0,   dialogText("Growth cycle"), nullptr, nullptr },
   { d_yield_proc,    0,   0,   0,   0,   0,   0,   0,    0,       0,   0,   nullptr,                    nullptr, nullptr },
   { nullptr,         0,   0,   0,   0,   0,   0,   0,    0,       0,   0,   nullptr,                    nullptr, nullptr },
};

DIALOG chemDialog[CHEM_ENTRY_COUNT] = {
   /* (proc)          (x)  (y)  (w)  (h)  (fg) (bg) (key) (flags)  (d1) (d2) (dp)                           (dp2)    (dp3) */
   { d_box_proc,      212, 200, 600, 300, 0,   0,   0,    0,       0,   0,   nullptr,                       nullptr, nullptr },
   { d_button_proc,   672, 470, 120, 20,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("Close"),           nullptr, nullptr },
   { d_button_proc,   792, 210, 14,  14,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("X"),               nullptr, nullptr },
   { d_text_proc,     232, 220, 200, 12,  0,   0,   0,    0,       0,   0,   dialogText("Module"),          nullptr, nullptr },
   { d_textbox_proc,  232, 350, 560, 90,  0,   0,   0,    0,       0,   0,   dialogText("X"),               nullptr, nullptr },
   { d_text_proc,     232, 240, 200, 12,  0,   0,   0,    0,       0,   0,   dialogText("Active reaction"), nullptr, nullptr },
   { d_list_proc,     232, 250, 300, 70,  0,   0,   0,    0,       0,   0,   reactionGetter(),              nullptr, nullptr },
   { d_yield_proc,    0,   0,   0,   0,   0,   0,   0,    0,       0,   0,   nullptr,                       nullptr, nullptr },
   { nullptr,         0,   0,   0,   0,   0,   0,   0,    0,       0,   0,   nullptr,                       nullptr, nullptr },
};
// clang-format on

char* reactionListGetter(int index, int* listSize) {
    if (index < 0) {
        *listSize = REACTION_COUNT;
        return nullptr;
    }
    return const_cast<char*>(REACTIONS[index].name);
}

namespace {

int showDetailsDialog(Module& module) {
    fillCommonEntries(detailsDialog, module.type);
    return runDialog(detailsDialog, DIALOG_SMALL_X);
}

int showFarmDialog(HydroponicFarm& farm) {
    const int cycle = module_rates::FARM_GROWTH_CYCLE_HOURS;
    fillCommonEntries(farmDialog, farm.type);
    farmDialog[FARM_BAR].w = farm.growthHours * BAR_FULL_WIDTH / cycle;
    farmDialog[FARM_BAR].bg = colours::make(colours::GREEN);
    char percentage[PERCENTAGE_SIZE];  // shown only while this opening lasts
    std::snprintf(percentage, sizeof percentage, "%i%%", farm.growthHours * 100 / cycle);
    farmDialog[FARM_PERCENTAGE].dp = percentage;
    const int closedBy = runDialog(farmDialog, DIALOG_SMALL_X);
    // The buffer ends with this call: leave no pointer to it in the array.
    farmDialog[FARM_PERCENTAGE].dp = dialogText("X");
    return closedBy;
}

int showChemicalPlantDialog(ChemicalPlant& plant) {
    fillCommonEntries(chemDialog, plant.type);
    chemDialog[CHEM_REACTION_LIST].d1 = plant.reaction;
    const int closedBy = runDialog(chemDialog, DIALOG_SMALL_X);
    // However the dialog closed, the plant takes the reaction last selected; a
    // selection that names none (the list keeps it in range) changes nothing.
    if (const std::optional<Reaction> chosen =
            reactionNumbered(chemDialog[CHEM_REACTION_LIST].d1)) {
        plant.reaction = *chosen;
    }
    return closedBy;
}

constexpr ModuleDialogs SCREEN_DIALOGS = {showDetailsDialog, showFarmDialog,
                                          showChemicalPlantDialog};

}  // namespace

void installModuleDialogs() { moduleDialogs = &SCREEN_DIALOGS; }
