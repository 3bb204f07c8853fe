/*
 * Finds, counts and dismantles modules by walking the tree afresh on each call; no row or path is
 * stored. Rows come from nextInRowOrder, so finding one takes time in proportion to its number,
 * while paths follow only the parent links.
 */
#include "modules/module_tree.h"

#include <algorithm>

Module* moduleAtRow(Module& root, int row) {
    if (row < 0) {
        return nullptr;
    }
    int depth = 0;
    Module* module = &root;
    // Ends early with null when the tree has no more than `row` modules.
    for (int at = 0; module != nullptr && at < row; ++at) {
        module = nextInRowOrder(root, *module, depth);
    }
    return module;
}

int rowOf(Module& root, const Module& module) {
    int row = 0;
    int depth = 0;
    for (const Module* at = &root; at != nullptr; at = nextInRowOrder(root, *at, depth), ++row) {
        if (at == &module) {
            return row;
        }
    }
    return -1;
}

std::vector<int> pathOf(const Module& module) {
    std::vector<int> path;
    for (const Module* at = &module; at->parent != nullptr; at = at->parent) {
        path.push_back(slotOf(*at));
    }
    // The climb collects slots from the module upwards: slot 2 below the root's slot 1 gives {2,
    // 1}, turned here into {1, 2}. The root's path is empty.
    std::reverse(path.begin(), path.end());
    return path;
}

Module* moduleAtPath(Module& root, const std::vector<int>& path) {
    Module* module = &root;
    for (int slot : path) {
        if (slot < 0 || slot >= Module::SLOT_COUNT || module->child(slot) == nullptr) {
            return nullptr;
        }
        module = module->child(slot);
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
    const int slot = slotOf(module);
    if (slot == Module::SLOT_COUNT) {
        return DismantleResult::NOT_IN_PARENT;
    }
    // The module's destructor runs here, so `module` must not be touched afterwards.
    parent->removeChild(slot);
    return DismantleResult::DISMANTLED;
}
