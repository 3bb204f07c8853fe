#ifndef MARSBASE_TESTS_SUPPORT_BASE_INVARIANTS_H
#define MARSBASE_TESTS_SUPPORT_BASE_INVARIANTS_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "modules/module.h"
#include "sim/station.h"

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
    std::vector<const Module*> seen;  // scratch space, reused from check to check
    std::vector<const Module*> pending;
};

// The tree part of the check, for any node type: `child(node, slot)` gives the
// node in a slot (or null), `parent(node)` the node's parent link. Walks from
// `root`, counts the nodes for which `isStorage` holds into `storageCount`, and
// returns the first violation, or "". `seen` and `pending` are scratch space.
// A node is entered only from a slot of its own parent, so the walk ends even
// on a corrupt tree: a second way into a node fails the parent test first.
template <class Node, class ChildFn, class ParentFn, class StorageFn>
std::string checkModuleTree(const Node& root, ChildFn child, ParentFn parent, StorageFn isStorage,
                            std::vector<const Node*>& seen, std::vector<const Node*>& pending,
                            int& storageCount) {
    seen.clear();
    pending.clear();
    storageCount = 0;
    if (parent(root) != nullptr) {
        return "the root module has a parent";
    }
    pending.push_back(&root);
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        seen.push_back(node);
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
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
        return "a module is reachable twice";
    }
    return "";
}

#endif
