#ifndef MARSBASE_MODULES_MODULE_H
#define MARSBASE_MODULES_MODULE_H

#include <array>
#include <memory>

#include "modules/module_catalogue.h"

class ChemicalPlant;
class HydroponicFarm;
class Module;
class Station;

// How the modules' dialogs are shown. A program with a screen installs its
// dialogs at start-up (ui/module_dialogs.h); where none are installed (the
// simulator, the simulation's tests) openDialog shows nothing and reports the
// dialog closed at once, as Escape does.
struct ModuleDialogs {
    int (*details)(Module& module);
    int (*farm)(HydroponicFarm& farm);
    int (*chemicalPlant)(ChemicalPlant& plant);
};

// Not owned; null until a user interface installs its dialogs.
extern const ModuleDialogs* moduleDialogs;

// What openDialog returns when no dialog could be shown.
constexpr int DIALOG_NOT_SHOWN = -1;

// A module of the base. Every module has four child slots and owns the modules
// built into them; the tree's root is the station's ops center.
class Module {
  public:
    static constexpr int SLOT_COUNT = 4;
    static constexpr int DISPLAY_BUFFER_SIZE = 52;

    // A storage module adds its space to the station's store while it exists.
    Module(Station& station, Module* parent, ModuleType type);
    virtual ~Module();

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The module's hourly work on its station's store.
    virtual void tick();
    // The text the module panel shows; valid until the next call.
    virtual const char* displayName();
    // Shows the module's modal dialog through moduleDialogs; returns the
    // dialog's closing entry, or DIALOG_NOT_SHOWN.
    virtual int openDialog();

    // Builds a module of `type` into the empty `slot` (0..3). The farm and the
    // chemical plant get their own classes. When no memory can be had, the slot
    // stays empty. An occupied slot, a slot outside 0..3 or an unknown type is
    // left alone: no caller asks for one, and replacing a module would destroy
    // its whole subtree.
    void buildInSlot(int slot, ModuleType type);

    Module* child(int slot) const { return children[slot].get(); }
    // Empties `slot` and destroys the module it held (dismantling a leaf).
    void removeChild(int slot) { children[slot].reset(); }

    const ModuleType type;

  protected:
    char displayBuffer[DISPLAY_BUFFER_SIZE];  // where subclasses format their display names

  public:
    Station& station;      // not owned: the station whose store the module works on
    Module* const parent;  // not owned: the module whose slot holds this one; null for the root

  private:
    std::array<std::unique_ptr<Module>, SLOT_COUNT> children;
};

#endif
