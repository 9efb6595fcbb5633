// Copying short return tails over the gotos that reach them:
//
//   if (c) { x = 1; goto L; }  ...  L: y = 2; return y;
//     => if (c) { x = 1; y = 2; return y; }  ...  L: y = 2; return y;
//
// A tail is what follows a label in its list: at most a few expression
// statements without control transfers, ending in a return. Running the
// copy instead of jumping does the same, and the goto goes; the label goes
// with its last goto. Trees are copied node by node (shared nodes stay
// shared in the copy), so later steps may rewrite either side alone.
#include "ir/StatementList.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/LabelTable.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ircore/ExprNodeKind.h"

namespace {

// Limits of a tail worth copying: its real statements (the return
// included) and the nodes of all their trees.
constexpr int kMaxTailStatements = 3;
constexpr int kMaxTailNodes = 64;
// Lists nested deeper than this are not searched.
constexpr int kMaxTailDepth = 1000;

bool IsEmpty(const Statement *s)
{
    return s && s->kind == kStmtExpression && (!s->expr || !s->expr->root);
}

bool IsReturnStatement(const Statement *s)
{
    return s->kind == kStmtReturn ||
           (s->kind == kStmtExpression && s->expr && s->expr->root && s->expr->root->kind == kExprReturn);
}

// Adds the tree's nodes to `count` (each node once); false when the tree
// holds a control transfer or a label, or the count passes the limit.
bool CountCopyableNodes(const ExprNode *root, std::unordered_set<const ExprNode *> &seen, int &count)
{
    bool copyable = true;
    ExprNode::VisitPreOrder(root, [&](const ExprNode *n) {
        // A node an earlier tree of the tail holds is counted there.
        if (!copyable || !seen.insert(n).second)
            return ExprNode::Walk::kSkip;
        if (n->kind == kExprGoto || n->kind == kExprCondGoto || n->kind == kExprLabel ||
            n->kind == kExprBlockOpen || n->kind == kExprBlockClose || ++count > kMaxTailNodes) {
            copyable = false;
            return ExprNode::Walk::kSkip;
        }
        return ExprNode::Walk::kDescend;
    });
    return copyable;
}

// The statements to copy for a goto to the label at `index` of `list`:
// the real statements after it up to a return, or nothing when they are
// not a short plain tail.
std::vector<const Statement *> ReturnTail(const StatementList *list, int index)
{
    std::vector<const Statement *> tail;
    std::unordered_set<const ExprNode *> seen;
    int nodes = 0;
    for (int i = index + 1; i < list->Count(); ++i) {
        const Statement *s = list->items.Items()[i];
        if (!s)
            return {};
        if (s->kind == kStmtLabel || IsEmpty(s))
            continue;
        const bool plain = (s->kind == kStmtExpression || s->kind == kStmtReturn) && !s->body && !s->elseList &&
                           !s->init && !s->step;
        if (!plain || static_cast<int>(tail.size()) >= kMaxTailStatements ||
            (s->expr && !CountCopyableNodes(s->expr->root, seen, nodes)))
            return {};
        tail.push_back(s);
        if (IsReturnStatement(s))
            return tail;
    }
    return {};
}

// A copy of the tree's nodes from the current procedure's pools; a node
// shared in the tree is shared in the copy.
ExprNode *CopyNodes(const ExprNode *node, std::unordered_map<const ExprNode *, ExprNode *> &copies)
{
    if (!node)
        return nullptr;
    ProcContext &context = CurrentProcContext();
    // Every node gets its copy first (a node an earlier tree holds has
    // one), then the new copies take the copies of their operands.
    std::vector<const ExprNode *> copied;
    ExprNode::VisitPreOrder(node, [&](const ExprNode *n) {
        if (copies.count(n))
            return ExprNode::Walk::kSkip;
        ExprNode *copy = context.NewNode(n->kind);
        *copy = *n;
        if ((n->kind == kExprParamLocation || n->kind == kExprLocation) && n->payload.location)
            copy->payload.location = context.NewLocation(*n->payload.location);
        copies.emplace(n, copy);
        copied.push_back(n);
        return ExprNode::Walk::kDescend;
    });
    for (const ExprNode *n : copied) {
        ExprNode *copy = copies[n];
        copy->left = n->left ? copies[n->left] : nullptr;
        copy->right = n->right ? copies[n->right] : nullptr;
    }
    return copies[node];
}

Statement *CopyStatement(const Statement *s)
{
    ProcContext &context = CurrentProcContext();
    Statement *copy = context.NewStatement(s->kind);
    copy->address = s->address;
    copy->stackOffset = s->stackOffset;
    if (s->expr) {
        std::unordered_map<const ExprNode *, ExprNode *> copies;
        copy->expr = context.NewExprTree(CopyNodes(s->expr->root, copies));
    }
    return copy;
}

// Whether the list's last real statement leaves it (a return, goto,
// break or continue).
bool EndsInJump(const StatementList *list)
{
    for (int i = list->Count() - 1; i >= 0; --i) {
        const Statement *s = list->items.Items()[i];
        if (!s || s->kind == kStmtLabel)
            return false;
        if (IsEmpty(s))
            continue;
        return IsReturnStatement(s) || s->kind == kStmtGoto || s->kind == kStmtBreak || s->kind == kStmtContinue;
    }
    return false;
}

// Whether label `number` comes at `from` of the items, past labels and
// empty statements.
bool LabelComesNext(const std::vector<Statement *> &items, size_t from, int number)
{
    for (size_t i = from; i < items.size(); ++i) {
        const Statement *s = items[i];
        if (s && s->kind == kStmtLabel && Statement::LabelOf(s) == number)
            return true;
        if (!s || (s->kind != kStmtLabel && !IsEmpty(s)))
            return false;
    }
    return false;
}

} // namespace

bool StatementList::CopyReturnTails(StatementList *list)
{
    if (!list)
        return false;
    // Every list once, with the labels that start a return tail.
    std::vector<std::pair<StatementList *, int>> work{{list, 0}};
    std::vector<StatementList *> lists;
    std::unordered_set<const StatementList *> seen;
    std::unordered_map<int, std::vector<const Statement *>> tails;
    while (!work.empty()) {
        auto [l, depth] = work.back();
        work.pop_back();
        if (!l || depth > kMaxTailDepth || !seen.insert(l).second)
            continue;
        lists.push_back(l);
        for (int i = 0; i < l->Count(); ++i) {
            const Statement *s = l->items.Items()[i];
            if (!s)
                continue;
            if (s->kind == kStmtLabel) {
                std::vector<const Statement *> tail = ReturnTail(l, i);
                if (!tail.empty())
                    tails.emplace(Statement::LabelOf(s), std::move(tail));
            }
            if (s->kind > kStmtCase)
                continue;
            if (s->kind == kStmtIf && s->elseList)
                work.push_back({s->elseList, depth + 1});
            if (s->body)
                work.push_back({s->body, depth + 1});
        }
    }
    if (tails.empty())
        return false;

    bool changed = false;
    std::unordered_set<int> copied;
    for (StatementList *l : lists) {
        bool hit = false;
        for (const Statement *s : l->items)
            if (s && s->kind == kStmtGoto && tails.count(Statement::LabelOf(s)))
                hit = true;
        if (!hit)
            continue;
        std::vector<Statement *> items(l->items.begin(), l->items.end());
        l->items.RemoveAll();
        for (size_t at = 0; at < items.size(); ++at) {
            Statement *s = items[at];
            const int number = s && s->kind == kStmtGoto ? Statement::LabelOf(s) : -1;
            auto tail = number >= 0 ? tails.find(number) : tails.end();
            if (tail == tails.end()) {
                l->items.Append(s);
                continue;
            }
            // A goto straight after a jump is never reached: it just goes.
            // So is a goto to where control goes anyway.
            if (!EndsInJump(l) && !LabelComesNext(items, at + 1, number))
                for (const Statement *t : tail->second)
                    l->items.Append(CopyStatement(t));
            RemoveGotoReference(s);
            copied.insert(number);
            changed = true;
        }
    }
    for (int number : copied)
        DropUnusedLabel(number);
    return changed;
}
