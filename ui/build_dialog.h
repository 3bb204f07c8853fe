#ifndef MARSBASE_UI_BUILD_DIALOG_H
#define MARSBASE_UI_BUILD_DIALOG_H

#include <allegro.h>

class Module;

// The entries of buildDialog: the four child slots of the module in a cross
// around a mark that stands for it, and the list of the types to build.
enum BuildDialogEntry {
    BUILD_FRAME,
    BUILD_SLOT_0,  // above the mark; entry BUILD_SLOT_0 + i belongs to child slot i
    BUILD_SLOT_1,  // right
    BUILD_SLOT_2,  // below
    BUILD_SLOT_3,  // left
    BUILD_CANCEL,
    BUILD_TYPE_LIST,
    BUILD_LIST_LABEL,
    BUILD_MARK_BOX,
    BUILD_MARK,
    BUILD_YIELD,
    BUILD_END,
    BUILD_ENTRY_COUNT
};

// A slot shows a "Build" button when empty, the child's type name when occupied.
extern DIALOG buildDialog[BUILD_ENTRY_COUNT];

// Shows buildDialog for `module` and builds the type selected in the list into
// the slot whose "Build" button closed it; Cancel and Escape build nothing.
void openBuildDialog(Module& module);

// Dialog procedure of an occupied slot: draws `dp` centred on the entry at its
// top edge and ignores every other message. Leaves font and text mode as it found them.
int centreLabelProc(int msg, DIALOG* d, int c);

// Item getter of the type list: all 16 module types by name, in type order.
char* moduleTypeListGetter(int index, int* listSize);

#endif
