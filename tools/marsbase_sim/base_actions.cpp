/*
 * Carries out one player action on the station's module tree. applyAction first turns the action's
 * row number into a module through moduleAtRow, then branches on the verb to build, dismantle or
 * set a reaction. Each refusal returns false with a sentence in `reason`, and `reason` is left
 * alone on success. Rows are counted afresh for each action, so one build or dismantling can
 * change which module a later row number means.
 */
#include "tools/marsbase_sim/base_actions.h"

#include "modules/chemical_plant.h"

namespace {

// Walks the subtree of `module` in pre-order, counting rows down in `remaining`.
Module* findRow(Module& module, int& remaining) {
    // `remaining` is shared by the whole recursion, so each visited module uses up one row. If the
    // root holds A in slot 0 and B in slot 2, and A holds C, then the rows are root 0, A 1, C 2, B
    // 3. Empty slots take no row.
    if (remaining == 0) {
        return &module;
    }
    --remaining;
    for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
        if (Module* child = module.child(slot)) {
            if (Module* found = findRow(*child, remaining)) {
                return found;
            }
        }
    }
    return nullptr;
}

bool isLeaf(const Module& module) {
    for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
        if (module.child(slot) != nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

Module* moduleAtRow(Module& root, int row) {
    // The walk only counts down towards zero, so a negative row has to be refused here.
    if (row < 0) {
        return nullptr;
    }
    int remaining = row;
    return findRow(root, remaining);
}

bool applyAction(Station& station, const Action& action, std::string& reason) {
    Module* module = moduleAtRow(*station.rootModule, action.row);
    if (module == nullptr) {
        reason = "no module at row " + std::to_string(action.row);
        return false;
    }
    switch (action.verb) {
        case Verb::BUILD:
            if (action.slot < 0 || action.slot >= Module::SLOT_COUNT) {
                reason = "slot " + std::to_string(action.slot) + " is outside 0..3";
                return false;
            }
            if (module->child(action.slot) != nullptr) {
                reason = "slot " + std::to_string(action.slot) + " of row " +
                         std::to_string(action.row) + " (" + module->displayName() +
                         ") is occupied";
                return false;
            }
            module->buildInSlot(action.slot, action.moduleType);
            // Success is read back from the slot, which is why it had to be empty before the call.
            if (module->child(action.slot) == nullptr) {
                reason =
                    std::string("no memory for a new ") + MODULE_TYPES[action.moduleType].csvKey;
                return false;
            }
            return true;
        case Verb::DISMANTLE: {
            // The root is held by the station and not by a parent's slot, so the search below has
            // nowhere to find it.
            if (module == station.rootModule.get()) {
                reason = "row 0 is the root module, which cannot be dismantled";
                return false;
            }
            if (!isLeaf(*module)) {
                reason = "row " + std::to_string(action.row) + " (" + module->displayName() +
                         ") has modules in its slots; dismantle them first";
                return false;
            }
            // The slot is found by comparing pointers. `module` dangles once removeChild has
            // destroyed it, so nothing may use it afterwards.
            Module* parent = module->parent;
            for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
                if (parent->child(slot) == module) {
                    // Destroys it; a storage module takes its space along.
                    parent->removeChild(slot);
                    return true;
                }
            }
            reason = "row " + std::to_string(action.row) + " is not held by its parent";
            return false;
        }
        case Verb::REACT: {
            auto* plant = dynamic_cast<ChemicalPlant*>(module);
            if (plant == nullptr) {
                reason = "row " + std::to_string(action.row) + " (" + module->displayName() +
                         ") is not a chemical plant";
                return false;
            }
            plant->reaction = action.reaction;
            return true;
        }
    }
    reason = "unknown action";
    return false;
}
