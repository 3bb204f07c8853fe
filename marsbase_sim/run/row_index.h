#ifndef MARSBASE_MARSBASE_SIM_RUN_ROW_INDEX_H
#define MARSBASE_MARSBASE_SIM_RUN_ROW_INDEX_H

#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/module.h"

// The panel's rows of a module tree (pre-order, the root is row 0), kept beside
// the tree while actions change it, so that an action finds its module in
// about log(rows) steps: walking the tree to row R takes R steps, and N
// actions on a base of N rows took N x N.
//
// Each module is two marks in row order, its opening and, after its whole
// subtree, its closing; the marks are the nodes of a splay tree that counts the
// openings below each node. A new module's marks go right after the closing of
// its nearest elder sibling, or after its parent's opening.
class RowIndex {
  public:
    // Every row of the tree of `root` as it is now.
    explicit RowIndex(Module& root);

    // The module at `row`, or null when no module has that row.
    Module* at(int row);
    // The number of rows.
    int size() const { return root < 0 ? 0 : nodes[root].openings; }

    // After `module` was built into a slot of its parent.
    void built(Module& module);
    // Before the leaf `module` is destroyed.
    void dismantling(const Module& module);

  private:
    static constexpr int NONE = -1;

    struct Node {
        int left = NONE;
        int right = NONE;
        int up = NONE;
        int openings = 0;  // opening marks in the subtree of this node
        bool opening = false;
        Module* module = nullptr;
    };

    int makeNode(Module& module, bool opening);
    int buildBalanced(const std::vector<int>& marks, int first, int last, int up);
    void update(int node);
    void rotate(int node);
    void splay(int node);
    int insertAfter(int mark, Module& module, bool opening);
    void erase(int mark);
    int count(int node) const { return node == NONE ? 0 : nodes[node].openings; }

    std::vector<Node> nodes;
    std::vector<int> freeNodes;  // of dismantled modules, reused
    int root = NONE;
    std::unordered_map<const Module*, std::pair<int, int>> marks;  // opening, closing
};

#endif
