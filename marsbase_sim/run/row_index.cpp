/*
 * Finds a module by its panel row, and keeps the rows right as modules come and go, without
 * walking the module tree again. The constructor walks it once and builds a balanced tree of
 * marks; at() then descends by the counts of openings, while built() and dismantling() splice
 * marks in and out. `marks` leads from a module to its two nodes, and the links between nodes are
 * indices, which stay good when `nodes` grows. splay() does not touch `root`, so each caller sets
 * it afterwards.
 */
#include "marsbase_sim/run/row_index.h"

#include "modules/module_tree.h"

RowIndex::RowIndex(Module& top) {
    // The marks in row order: a module opens as the walk reaches it, and every
    // module the walk leaves on its way to the next one closes.
    std::vector<int> order;
    int depth = 0;
    Module* module = &top;
    while (module != nullptr) {
        const int opening = makeNode(*module, true);
        order.push_back(opening);
        marks[module].first = opening;
        int nextDepth = depth;
        Module* next = nextInRowOrder(top, *module, nextDepth);
        // From depth 2 to a next module at depth 1, 2 - 1 + 1 = 2 modules close, this one and its
        // parent; to a child at depth 3 none does. At the end of the walk everything up to the top
        // closes, depth + 1 modules.
        const int closings = next == nullptr ? depth + 1 : depth - nextDepth + 1;
        Module* closed = module;
        for (int i = 0; i < closings; ++i, closed = closed->parent) {
            const int closing = makeNode(*closed, false);
            order.push_back(closing);
            marks[closed].second = closing;
        }
        module = next;
        depth = nextDepth;
    }
    root = buildBalanced(order, 0, static_cast<int>(order.size()) - 1, NONE);
}

int RowIndex::makeNode(Module& module, bool opening) {
    int index;
    if (freeNodes.empty()) {
        index = static_cast<int>(nodes.size());
        nodes.emplace_back();
    } else {
        index = freeNodes.back();
        freeNodes.pop_back();
        // A reused node still holds its old links and count, so it starts afresh.
        nodes[index] = Node{};
    }
    nodes[index].opening = opening;
    nodes[index].openings = opening ? 1 : 0;
    nodes[index].module = &module;
    return index;
}

// A tree of depth log2(marks): the recursion goes no deeper.
int RowIndex::buildBalanced(const std::vector<int>& order, int first, int last, int up) {
    if (first > last) {
        return NONE;
    }
    const int middle = first + (last - first) / 2;
    const int node = order[middle];
    nodes[node].up = up;
    nodes[node].left = buildBalanced(order, first, middle - 1, node);
    nodes[node].right = buildBalanced(order, middle + 1, last, node);
    update(node);
    return node;
}

void RowIndex::update(int node) {
    Node& n = nodes[node];
    n.openings = count(n.left) + count(n.right) + (n.opening ? 1 : 0);
}

// Turns `node` above its parent, keeping the order.
void RowIndex::rotate(int node) {
    const int parent = nodes[node].up;
    const int grandparent = nodes[parent].up;
    if (nodes[parent].left == node) {
        const int moved = nodes[node].right;
        nodes[parent].left = moved;
        if (moved != NONE) nodes[moved].up = parent;
        nodes[node].right = parent;
    } else {
        const int moved = nodes[node].left;
        nodes[parent].right = moved;
        if (moved != NONE) nodes[moved].up = parent;
        nodes[node].left = parent;
    }
    nodes[parent].up = node;
    nodes[node].up = grandparent;
    if (grandparent != NONE) {
        (nodes[grandparent].left == parent ? nodes[grandparent].left : nodes[grandparent].right) =
            node;
    }
    // `parent` now hangs below `node`, so its count must be right before the count of `node` is
    // made from it.
    update(parent);
    update(node);
}

// Brings `node` to the top of its tree, halving the depth of the path to it.
void RowIndex::splay(int node) {
    while (nodes[node].up != NONE) {
        const int parent = nodes[node].up;
        const int grandparent = nodes[parent].up;
        if (grandparent != NONE) {
            const bool sameSide =
                (nodes[grandparent].left == parent) == (nodes[parent].left == node);
            // On a straight path the parent turns first; turning `node` twice instead would bring
            // it up but leave a long path about as deep as before.
            rotate(sameSide ? parent : node);
        }
        rotate(node);
    }
}

Module* RowIndex::at(int row) {
    if (row < 0 || row >= size()) {
        return nullptr;
    }
    int node = root;
    while (true) {
        const Node& n = nodes[node];
        const int before = count(n.left);
        if (row < before) {
            node = n.left;
        } else if (n.opening && row == before) {
            break;
        } else {
            // With 3 openings on the left and row 5 wanted, an opening here is row 3, so the
            // search goes right for row 5 - 4 = 1; past a closing it would be row 2.
            row -= before + (n.opening ? 1 : 0);
            node = n.right;
        }
    }
    // The splay pays for a deep descent by shortening the path for later calls.
    splay(node);
    root = node;
    return nodes[node].module;
}

int RowIndex::insertAfter(int mark, Module& module, bool opening) {
    // makeNode may move `nodes`, so it runs before the reference `before` is taken.
    const int node = makeNode(module, opening);
    splay(mark);
    Node& before = nodes[mark];
    nodes[node].right = before.right;
    if (before.right != NONE) nodes[before.right].up = node;
    before.right = NONE;
    update(mark);
    nodes[node].left = mark;
    before.up = node;
    update(node);
    root = node;
    return node;
}

void RowIndex::erase(int mark) {
    splay(mark);
    const int left = nodes[mark].left;
    const int right = nodes[mark].right;
    // Cut loose, the left part is a tree of its own, and the splay of `last` stops at its top.
    if (left != NONE) nodes[left].up = NONE;
    if (right != NONE) nodes[right].up = NONE;
    if (left == NONE) {
        root = right;
    } else {
        // The last mark before it becomes the top, with the marks after it on its right.
        int last = left;
        while (nodes[last].right != NONE) last = nodes[last].right;
        splay(last);
        nodes[last].right = right;
        if (right != NONE) nodes[right].up = last;
        update(last);
        root = last;
    }
    freeNodes.push_back(mark);
}

void RowIndex::built(Module& module) {
    const Module& parent = *module.parent;
    // With slot 0 filled and slot 1 empty, a module in slot 2 goes after the closing of slot 0,
    // behind that sibling's whole subtree. The module's parent and slot must be set before this
    // call.
    int after = marks.find(&parent)->second.first;
    for (int elder = slotOf(module) - 1; elder >= 0; --elder) {
        if (const Module* sibling = parent.child(elder)) {
            after = marks.find(sibling)->second.second;
            break;
        }
    }
    const int opening = insertAfter(after, module, true);
    const int closing = insertAfter(opening, module, false);
    marks[&module] = {opening, closing};
}

void RowIndex::dismantling(const Module& module) {
    const auto found = marks.find(&module);
    erase(found->second.second);
    erase(found->second.first);
    marks.erase(found);
}
