#include "modules/module_tree.h"

namespace {

// Counts rows down in `remaining` while walking the subtree of `module`.
Module* findRow(Module& module, int& remaining) {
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

}  // namespace

Module* moduleAtRow(Module& root, int row) {
    if (row < 0) {
        return nullptr;
    }
    int remaining = row;
    return findRow(root, remaining);
}

int countModules(const Module& root) {
    int count = 1;
    for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
        if (const Module* child = root.child(slot)) {
            count += countModules(*child);
        }
    }
    return count;
}

bool isLeaf(const Module& module) {
    for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
        if (module.child(slot) != nullptr) {
            return false;
        }
    }
    return true;
}

DismantleResult dismantleLeaf(Module& module) {
    Module* parent = module.parent;
    if (parent == nullptr) {
        return DismantleResult::IS_ROOT;
    }
    if (!isLeaf(module)) {
        return DismantleResult::HAS_CHILDREN;
    }
    for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
        if (parent->child(slot) == &module) {
            // Only one slot holds it, and it is gone now: stop looking.
            parent->removeChild(slot);
            return DismantleResult::DISMANTLED;
        }
    }
    return DismantleResult::NOT_IN_PARENT;
}
