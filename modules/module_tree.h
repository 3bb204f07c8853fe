#ifndef MARSBASE_MODULES_MODULE_TREE_H
#define MARSBASE_MODULES_MODULE_TREE_H

#include <vector>

#include "modules/module.h"

// The module tree as the panel lists it: one row per module, in depth-first
// pre-order from the root (row 0), a module's slots taken in index order.

// The walks follow the parent links instead of recursing, so that they need no
// stack as deep as the tree: a base may be a chain of a million X-nodes.

// The slot of its parent that holds `module`; Module::SLOT_COUNT, past the
// last slot, for the root and when no slot of its parent holds it (a broken tree).
inline int slotOf(const Module& module) {
    int slot = 0;
    if (module.parent != nullptr) {
        while (slot < Module::SLOT_COUNT && module.parent->child(slot) != &module) {
            ++slot;
        }
        return slot;
    }
    return Module::SLOT_COUNT;
}

// The module after `module` in row order within the tree of `top`, or null
// after the last; `depth` follows it down and up.
inline Module* nextInRowOrder(const Module& top, const Module& module, int& depth) {
    for (int slot = 0; slot < Module::SLOT_COUNT; ++slot) {
        if (Module* child = module.child(slot)) {
            ++depth;
            return child;
        }
    }
    // A leaf: the next filled slot after it in its parent's, or in an ancestor's.
    for (const Module* node = &module; node != &top; --depth) {
        const Module* parent = node->parent;
        for (int slot = slotOf(*node) + 1; slot < Module::SLOT_COUNT; ++slot) {
            if (Module* sibling = parent->child(slot)) {
                return sibling;
            }
        }
        node = parent;
    }
    return nullptr;
}

// Calls visit(module, depth) for `top` and for every module below it, in row
// order; `depth` counts from the depth given for `top`. `visit` must leave the
// tree as it is.
template <typename Visit>
void forEachInRowOrder(Module& top, int depth, Visit&& visit) {
    Module* module = &top;
    do {
        visit(*module, depth);
        module = nextInRowOrder(top, *module, depth);
    } while (module != nullptr);
}

// The module at `row` below `root`, which is row 0; null when no module has that row.
Module* moduleAtRow(Module& root, int row);

// The panel's row of `module` below `root`; -1 when it is not in that tree.
int rowOf(Module& root, const Module& module);

// The slots that lead from the root to `module`, which building or
// dismantling elsewhere does not change (its row does).
std::vector<int> pathOf(const Module& module);

// The module at `path` below `root`; null when there is none.
Module* moduleAtPath(Module& root, const std::vector<int>& path);

// The number of modules in the tree of `root`, `root` included.
int countModules(const Module& root);

// Whether none of the module's four slots holds a module.
bool isLeaf(const Module& module);

// What dismantleLeaf did.
enum class DismantleResult {
    DISMANTLED,     // the module is destroyed and its parent's slot is empty
    IS_ROOT,        // the root stays, always
    HAS_CHILDREN,   // a branch comes down from its leaves upwards
    NOT_IN_PARENT,  // no slot of its parent holds it: the tree is broken
};

// Destroys `module` when it is a leaf other than the root, after emptying the
// parent's slot that holds it; a storage module takes its space along. On
// DISMANTLED, `module` is gone.
DismantleResult dismantleLeaf(Module& module);

#endif
