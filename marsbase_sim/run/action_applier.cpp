/*
 * Turns one action into a change of a station's module tree, or refuses it with a reason. The
 * public entry points all end in applyToRow and differ in how the module is found: by walking the
 * tree, handed in by the caller, or looked up in a RowIndex. Only ActionApplier passes that index
 * on, so that it follows each build and dismantling; a change made past it would leave its rows
 * wrong.
 */
#include "marsbase_sim/run/action_applier.h"

#include "modules/chemical_plant.h"
#include "modules/module_tree.h"

namespace {

// How a reason names the action's module, which exists: by its row, when known.
std::string rowName(const Action& action) {
    return action.row < 0 ? "its module" : "row " + std::to_string(action.row);
}

// Applies `action` to `module`, the module at its row (null when there is
// none); `rows`, when given, follows the tree's changes.
bool applyToRow(Module* module, const Action& action, RowIndex* rows, std::string& reason) {
    if (module == nullptr) {
        reason = "no module at row " + std::to_string(action.row);
        return false;
    }
    switch (action.verb) {
        case Verb::BUILD:
            // The range is checked before the slot is used. The reason spells out 0..3, so it must
            // change together with SLOT_COUNT.
            if (action.slot < 0 || action.slot >= Module::SLOT_COUNT) {
                reason = "slot " + std::to_string(action.slot) + " is outside 0..3";
                return false;
            }
            if (module->child(action.slot) != nullptr) {
                reason = "slot " + std::to_string(action.slot) + " of " + rowName(action) + " (" +
                         module->displayName() + ") is occupied";
                return false;
            }
            module->buildInSlot(action.slot, action.moduleType);
            // A slot still empty after the build is the only sign looked at that the module could
            // not be made.
            if (module->child(action.slot) == nullptr) {
                reason =
                    std::string("no memory for a new ") + MODULE_TYPES[action.moduleType].csvKey;
                return false;
            }
            if (rows != nullptr) {
                rows->built(*module->child(action.slot));
            }
            return true;
        case Verb::DISMANTLE: {
            // Out of the index first: a module that dismantleLeaf destroys is gone.
            // (One that its parent does not hold stops the run: the index is done with.)
            if (rows != nullptr && module->parent != nullptr && isLeaf(*module)) {
                rows->dismantling(*module);
            }
            // A refusal for the root or for filled slots leaves the index as it was: the condition
            // above skipped both.
            switch (dismantleLeaf(*module)) {
                case DismantleResult::DISMANTLED:
                    return true;
                case DismantleResult::IS_ROOT:
                    reason = "row 0 is the root module, which cannot be dismantled";
                    return false;
                case DismantleResult::HAS_CHILDREN:
                    reason = rowName(action) + " (" + module->displayName() +
                             ") has modules in its slots; dismantle them first";
                    return false;
                case DismantleResult::NOT_IN_PARENT:
                    break;
            }
            reason = rowName(action) + " is not held by its parent";
            return false;
        }
        case Verb::REACT: {
            auto* plant = dynamic_cast<ChemicalPlant*>(module);
            if (plant == nullptr) {
                reason =
                    rowName(action) + " (" + module->displayName() + ") is not a chemical plant";
                return false;
            }
            // No row moves, so the index need not be told.
            plant->reaction = action.reaction;
            return true;
        }
    }
    // Reached only when the verb holds none of the enumerators, since each case returns.
    reason = "unknown action";
    return false;
}

}  // namespace

bool applyAction(Station& station, const Action& action, std::string& reason) {
    return applyToRow(moduleAtRow(*station.rootModule, action.row), action, nullptr, reason);
}

bool applyActionTo(Module* module, const Action& action, std::string& reason) {
    return applyToRow(module, action, nullptr, reason);
}

bool ActionApplier::apply(const Action& action, std::string& reason) {
    // Made from the tree as it stands now, so changes made before the first action are in it.
    if (!rows) {
        rows.emplace(*station.rootModule);
    }
    return applyToRow(rows->at(action.row), action, &*rows, reason);
}

// With actions at hours 5, 5 and 8 and `next` at 0, hour 5 applies two and leaves `next` at 2. The
// match is exact: an action whose hour was skipped would hold up those behind it. After a refusal,
// the actions already applied stay applied.
bool ActionApplier::applyDue(const std::vector<Action>& actions, int hour, std::size_t& next,
                             std::string& reason) {
    for (; next < actions.size() && actions[next].hour == hour; ++next) {
        if (!apply(actions[next], reason)) return false;
    }
    return true;
}
