#ifndef MARSBASE_MODULES_MODULE_TREE_H
#define MARSBASE_MODULES_MODULE_TREE_H

#include "modules/module.h"

// The module tree as the panel lists it: one row per module, in depth-first
// pre-order from the root (row 0), a module's slots taken in index order.

// The walks follow the parent links instead of recursing, so that they need no
// stack as deep as the tree: a base may be a chain of a million X-nodes.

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
        int slot = 0;
        while (slot < Module::SLOT_COUNT && parent->child(slot) != node) {
            ++slot;
        }
        while (++slot < Module::SLOT_COUNT) {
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
