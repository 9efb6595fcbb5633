// VisitPostOrderOnce, the post-order walk of a tree's nodes, and
// RewritePostOrderWith: ExprNode::RewritePostOrder with the rewrite as a
// template argument, for the steps that rewrite every statement's tree
// (inlined there instead of called through a function object per node).
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/SmallStack.h"
#include "ir/ExprNode.h"
#include "ir/NodeSet.h"

// Visits every node of the tree once in post-order (left subtree, right
// subtree, node) with an explicit stack; stops when `visit` answers false
// and answers false then.
template <typename Visit>
bool VisitPostOrderOnce(ExprNode *root, Visit &&visit)
{
    if (!root)
        return true;
    struct Frame {
        ExprNode *node;
        int state; // 0 left next, 1 right next, 2 the node itself
    };
    SmallStack<Frame> stack;
    NodeSet seen;
    seen.Insert(root);
    stack.push_back({root, 0});
    while (!stack.empty()) {
        Frame &top = stack.back();
        ExprNode *node = top.node;
        if (top.state < 2) {
            ExprNode *child = top.state == 0 ? node->left : node->right;
            ++top.state;
            if (!child || child == node || !seen.Insert(child))
                continue;
            // A leaf would be visited as soon as it was pushed: it is
            // visited in place (most nodes of a tree are leaves).
            if ((child->left && child->left != child) || (child->right && child->right != child)) {
                stack.push_back({child, 0});
                continue;
            }
            node = child;
        } else {
            stack.pop_back();
        }
        // (One call of `visit`, so that it is inlined here.)
        if (!visit(node))
            return false;
    }
    return true;
}

// Rewrites the tree bottom-up as ExprNode::RewritePostOrder does (which
// calls this): every node once, operands first; a node's operand slots
// take their operands' replacements before `rewrite` answers its own.
template <typename Rewrite>
ExprNode *RewritePostOrderWith(ExprNode *root, Rewrite &&rewrite)
{
    if (!root)
        return nullptr;
    // Nodes the rewrite replaced, with their replacements: most walks
    // replace nothing and never look into them, and the few a walk usually
    // replaces are searched in order; past kFew they are hashed.
    constexpr size_t kFew = 8;
    std::vector<std::pair<ExprNode *, ExprNode *>> few;
    std::unique_ptr<std::unordered_map<ExprNode *, ExprNode *>> many;
    auto resolve = [&few, &many](ExprNode *&slot) {
        if (few.empty())
            return;
        if (many) {
            auto it = many->find(slot);
            if (it != many->end())
                slot = it->second;
            return;
        }
        for (const auto &entry : few)
            if (entry.first == slot) {
                slot = entry.second;
                return;
            }
    };
    auto note = [&few, &many](ExprNode *node, ExprNode *replacement) {
        if (many) {
            (*many)[node] = replacement;
            return;
        }
        few.emplace_back(node, replacement);
        if (few.size() > kFew) {
            many.reset(new std::unordered_map<ExprNode *, ExprNode *>(few.begin(), few.end()));
        }
    };
    ExprNode *rootResult = root;
    VisitPostOrderOnce(root, [&](ExprNode *node) {
        if (node->left && node->left != node)
            resolve(node->left);
        if (node->right && node->right != node)
            resolve(node->right);
        ExprNode *result = rewrite(node);
        if (result != node)
            note(node, result);
        if (node == root)
            rootResult = result;
        return true;
    });
    return rootResult;
}
