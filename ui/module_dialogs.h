#ifndef MARSBASE_UI_MODULE_DIALOGS_H
#define MARSBASE_UI_MODULE_DIALOGS_H

#include <allegro.h>

// The entries every module dialog starts with: a frame, two buttons that both
// close it ("Close" and a small "X", which has the focus), the module's name
// and its description.
enum ModuleDialogEntry {
    DIALOG_FRAME,
    DIALOG_CLOSE,
    DIALOG_SMALL_X,
    DIALOG_TITLE,
    DIALOG_DESCRIPTION,
    DIALOG_COMMON_ENTRIES
};

// The details of a plain module: name and description only.
enum DetailsDialogEntry { DETAILS_YIELD = DIALOG_COMMON_ENTRIES, DETAILS_END, DETAILS_ENTRY_COUNT };

// The farm's dialog adds the crop's growth as a bar and a percentage.
enum FarmDialogEntry {
    FARM_BAR_FRAME = DIALOG_COMMON_ENTRIES,
    FARM_BAR,
    FARM_PERCENTAGE,
    FARM_BAR_LABEL,
    FARM_YIELD,
    FARM_END,
    FARM_ENTRY_COUNT
};

// The chemical plant's dialog adds the list of reactions; its selection is
// the plant's reaction.
enum ChemDialogEntry {
    CHEM_LIST_LABEL = DIALOG_COMMON_ENTRIES,
    CHEM_REACTION_LIST,
    CHEM_YIELD,
    CHEM_END,
    CHEM_ENTRY_COUNT
};

extern DIALOG detailsDialog[DETAILS_ENTRY_COUNT];
extern DIALOG farmDialog[FARM_ENTRY_COUNT];
extern DIALOG chemDialog[CHEM_ENTRY_COUNT];

// Makes every module's openDialog show the dialogs below, run by runDialog.
// Called once the screen is set up.
void installModuleDialogs();

// Item getter of the reaction list: the 7 reactions by name, in Reaction order.
char* reactionListGetter(int index, int* listSize);

#endif
