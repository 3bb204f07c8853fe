#include "modules/module_tree.h"

Module* moduleAtRow(Module& root, int row) {
    if (row < 0) {
        return nullptr;
    }
    int depth = 0;
    Module* module = &root;
    for (int at = 0; module != nullptr && at < row; ++at) {
        module = nextInRowOrder(root, *module, depth);
    }
    return module;
}

int countModules(const Module& root) {
    int count = 0;
    int depth = 0;
    for (const Module* module = &root; module != nullptr;
         module = nextInRowOrder(root, *module, depth)) {
        ++count;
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
