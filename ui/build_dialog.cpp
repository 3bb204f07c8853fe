#include "ui/build_dialog.h"

#include "modules/module.h"
#include "modules/module_catalogue.h"
#include "ui/dialog_runner.h"

namespace {

// The list's item getter, kept in the entry's untyped pointer as Allegro wants.
void* typeGetter() { return reinterpret_cast<void*>(&moduleTypeListGetter); }

}  // namespace

// clang-format off
DIALOG buildDialog[BUILD_ENTRY_COUNT] = {
   /* (proc)          (x)  (y)  (w)  (h)  (fg) (bg) (key) (flags)  (d1) (d2) (dp)                                  (dp2)    (dp3) */
   { d_box_proc,      212, 200, 600, 300, 0,   0,   0,    0,       0,   0,   nullptr,                              nullptr, nullptr },
   { d_button_proc,   560, 265, 120, 20,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("Build"),                  nullptr, nullptr },
   { d_button_proc,   660, 315, 120, 20,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("Build"),                  nullptr, nullptr },
   { d_button_proc,   560, 365, 120, 20,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("Build"),                  nullptr, nullptr },
   { d_button_proc,   460, 315, 120, 20,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("Build"),                  nullptr, nullptr },
   { d_button_proc,   672, 460, 120, 20,  0,   0,   0,    D_EXIT,  0,   0,   dialogText("Cancel"),                 nullptr, nullptr },
   { d_list_proc,     232, 260, 200, 150, 0,   0,   0,    0,       0,   0,   typeGetter(),                         nullptr, nullptr },
   { d_text_proc,     232, 240, 200, 12,  0,   0,   0,    0,       0,   0,   dialogText("Select module to build"), nullptr, nullptr },
   { d_box_proc,      595, 300, 50,  50,  0,   0,   0,    0,       0,   0,   nullptr,                              nullptr, nullptr },
   { d_text_proc,     616, 320, 8,   12,  0,   0,   0,    0,       0,   0,   dialogText("X"),                      nullptr, nullptr },
   { d_yield_proc,    0,   0,   0,   0,   0,   0,   0,    0,       0,   0,   nullptr,                              nullptr, nullptr },
   { nullptr,         0,   0,   0,   0,   0,   0,   0,    0,       0,   0,   nullptr,                              nullptr, nullptr },
};
// clang-format on

void openBuildDialog(Module& module) {
    paintDialogWhite(buildDialog);
    for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
        DIALOG& entry = buildDialog[BUILD_SLOT_0 + slot];
        // All three fields every time: a slot may have changed since the last opening.
        if (const Module* child = module.child(slot)) {
            entry.proc = centreLabelProc;
            entry.dp = dialogText(MODULE_TYPES[child->type].name);
            entry.flags = 0;
        } else {
            entry.proc = d_button_proc;
            entry.dp = dialogText("Build");
            entry.flags = D_EXIT;
        }
    }
    const int closedBy = runDialog(buildDialog, BUILD_CANCEL);
    // Only the buttons of empty slots can close the dialog, besides Cancel and Escape.
    if (closedBy >= BUILD_SLOT_0 && closedBy <= BUILD_SLOT_3) {
        module.buildInSlot(closedBy - BUILD_SLOT_0,
                           static_cast<ModuleType>(buildDialog[BUILD_TYPE_LIST].d1));
    }
}

int centreLabelProc(int msg, DIALOG* d, int /*c*/) {
    if (msg != MSG_DRAW) {
        return D_O_K;  // a label: no focus, no clicks, no keys
    }
    const int colour = (d->flags & D_DISABLED) ? gui_mg_color : d->fg;
    FONT* const previousFont = font;
    if (d->dp2 != nullptr) {
        font = static_cast<FONT*>(d->dp2);
    }
    gui_textout_ex(gui_get_screen(), static_cast<const char*>(d->dp), d->x + d->w / 2, d->y, colour,
                   d->bg, 1);
    font = previousFont;
    return D_O_K;
}

char* moduleTypeListGetter(int index, int* listSize) {
    if (index < 0) {
        *listSize = MODULE_TYPE_COUNT;
        return nullptr;
    }
    return const_cast<char*>(MODULE_TYPES[index].name);
}
