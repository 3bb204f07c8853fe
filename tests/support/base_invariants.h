#ifndef MARSBASE_TESTS_SUPPORT_BASE_INVARIANTS_H
#define MARSBASE_TESTS_SUPPORT_BASE_INVARIANTS_H

#include <cstddef>
#include <string>
#include <vector>

#include "modules/module.h"
#include "sim/station.h"

namespace test_support {

// What must hold of the station between any two steps of play:
// - capacity is exactly 10 000 kg times the number of storage modules in the tree;
// - every module's parent holds it in exactly one slot, and no module is
//   reachable twice;
// - no stock is negative, and total stays within 1e-6 relative of their sum;
// - the crew never grows.
// A checker remembers the crew size of the previous check; use one per run.
class BaseInvariants {
  public:
    static constexpr double TOTAL_TOLERANCE = 1e-6;  // relative

    // Describes the first violation found; empty when everything holds.
    std::string check(const Station& station);

  private:
    std::size_t lastCrew = static_cast<std::size_t>(-1);
    std::vector<const Module*> pending;  // the walk's stack, reused from check to check
};

// The tree part of the check, for any node type: `child(node, slot)` gives the
// node in a slot (or null), `parent(node)` the node's parent link. Walks from
// `root`, counts the nodes for which `isStorage` holds into `storageCount`, and
// returns the first violation, or "". `pending` is the walk's stack.
// A node is entered only from the one slot of its own parent that holds it, and
// the root has no parent, so every second way into a node (two parents, two
// slots, a cycle) fails one of these tests before the walk could enter the node
// twice: no module is reachable twice, and the walk ends even on a corrupt tree.
template <class Node, class ChildFn, class ParentFn, class StorageFn>
std::string checkModuleTree(const Node& root, ChildFn child, ParentFn parent, StorageFn isStorage,
                            std::vector<const Node*>& pending, int& storageCount) {
    pending.clear();
    storageCount = 0;
    if (parent(root) != nullptr) {
        return "the root module has a parent";
    }
    pending.push_back(&root);
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (isStorage(*node)) {
            ++storageCount;
        }
        for (int slot = Module::SLOT_COUNT - 1; slot >= 0; --slot) {
            const Node* held = child(*node, slot);
            if (held == nullptr) {
                continue;
            }
            if (parent(*held) != node) {
                return "a module in slot " + std::to_string(slot) + " has another parent";
            }
            int holding = 0;
            for (int other = 0; other < Module::SLOT_COUNT; ++other) {
                holding += child(*node, other) == held ? 1 : 0;
            }
            if (holding != 1) {
                return "a module is held in " + std::to_string(holding) + " slots of its parent";
            }
            pending.push_back(held);
        }
    }
    return "";
}

}  // namespace test_support

#endif
