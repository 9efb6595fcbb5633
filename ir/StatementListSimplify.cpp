// StatementList simplification: the label table, redundant gotos and
// labels, unreachable code after gotos, branches ending in the same goto,
// gotos in loops turned into break and continue, and infinite loops with
// an exit test at either end turned into while and do-while loops.
// Beyond the plain rules:
//   goto L; [dead] do { L: ...          => do { ...
//   if (c) { ...; if (d) goto L; goto M; } L:  => if (c) { ...; if (!d) goto M; } L:
//   branch ending in an if whose branches end in goto L; L:  => the gotos go
//   do { ...goto L...; L: } while (c);  => continue
//   loop; goto L  /  loop; L:           => gotos to L in the loop break
//   switch ...; L:  (also at a branch's end)  => gotos to L in the arms break
//
// Code is only emptied or dropped while it holds no label that some goto
// still targets: such code is reached. A goto only becomes a continue
// where a continue goes exactly where the goto went.
#include "ir/StatementList.h"

#include <unordered_set>
#include <new>
#include <utility>
#include <vector>

#include "foundation/ReportError.h"
#include "ir/ExprNode.h"
#include "ircore/ExprNodeKind.h"
#include "ir/ExprTree.h"
#include "ir/LabelTable.h"
#include "ir/Statement.h"

namespace {

// Lists nested deeper than this are left as they are (hostile input may
// nest without bound; leaving code alone is always sound).
const int kMaxDepth = 1000;

bool IsEmptyStatement(const Statement *s)
{
    return s && s->kind == kStmtExpression && (!s->expr || !s->expr->root);
}

bool IsReal(const Statement *s)
{
    return s && s->kind != kStmtLabel && !IsEmptyStatement(s);
}

void MakeEmpty(Statement *s)
{
    s->kind = kStmtExpression;
    s->expr = nullptr;
    s->init = nullptr;
    s->step = nullptr;
    s->body = nullptr;
    s->elseList = nullptr;
}

bool IsLoop(const Statement *s)
{
    return s->kind == kStmtDoWhile || s->kind == kStmtWhile || s->kind == kStmtFor;
}

// The index of the first (last) real statement, or -1.
int FirstRealIndex(const StatementList *list)
{
    if (!list)
        return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (IsReal(list->items.Items()[i]))
            return i;
    return -1;
}

int LastRealIndex(const StatementList *list)
{
    if (!list)
        return -1;
    for (int i = list->Count() - 1; i >= 0; --i)
        if (IsReal(list->items.Items()[i]))
            return i;
    return -1;
}

Statement *FirstOf(const StatementList *list)
{
    return list && list->Count() > 0 ? list->items.Items()[0] : nullptr;
}

Statement *FirstRealOf(const StatementList *list)
{
    return list ? list->FirstReal() : nullptr;
}

bool HasReal(const StatementList *list)
{
    return FirstRealIndex(list) >= 0;
}

bool IsConstantOne(const ExprTree *tree)
{
    return tree && ExprNode::IsConstant(tree->root) && ExprNode::ConstantValue(tree->root) == 1;
}

bool IsReturn(const Statement *s)
{
    return s->kind == kStmtReturn ||
           (s->kind == kStmtExpression && s->expr && s->expr->root && s->expr->root->kind == kExprReturn);
}

// Pushes the lists the label walk enters for statement `s`: an if's
// else-list and then-list, the body of every other kind up to 10.
void PushLists(const Statement *s, std::vector<const StatementList *> &work)
{
    if (s->kind > kStmtCase)
        return;
    if (s->kind == kStmtIf && s->elseList)
        work.push_back(s->elseList);
    if (s->body)
        work.push_back(s->body);
}

// Calls `visit` with the number of each label an expression statement
// names: the target of a conditional goto, a goto or a goto list it holds.
// (A break or continue the structurer made keeps its label's tree, but it
// goes to its loop's end or head.) Each node is visited once, so shared
// and cyclic trees end.
template <typename Visit>
void ForEachNamedLabel(const Statement *s, Visit visit)
{
    if (s->kind != kStmtExpression || !s->expr || !s->expr->root)
        return;
    // A conditional goto's target is walked as a tree of its own, after
    // the root's (the last one met first); the nodes met are shared by all
    // the walks.
    std::vector<const ExprNode *> trees;
    NodeSet seen;
    const ExprNode *tree = s->expr->root;
    for (;;) {
        ExprNode::VisitPreOrder(tree, [&](const ExprNode *n) {
            if (!seen.Insert(n))
                return ExprNode::Walk::kSkip;
            if (n->kind == kExprLabel) {
                visit(n->payload.label);
                return ExprNode::Walk::kSkip;
            }
            if (n->kind == kExprCondGoto && n->payload.target)
                trees.push_back(n->payload.target);
            return ExprNode::Walk::kDescend;
        });
        if (trees.empty())
            break;
        tree = trees.back();
        trees.pop_back();
    }
}

// Whether a label statement nested in `s` has a number `wanted` accepts.
template <typename Wanted> bool HoldsLabelWhere(const Statement *s, Wanted wanted)
{
    std::vector<const StatementList *> work;
    PushLists(s, work);
    std::unordered_set<const StatementList *> seen;
    while (!work.empty()) {
        const StatementList *list = work.back();
        work.pop_back();
        if (!seen.insert(list).second)
            continue;
        for (int i = 0; i < list->Count(); ++i) {
            const Statement *item = list->items.Items()[i];
            if (!item)
                continue;
            if (item->kind == kStmtLabel && wanted(Statement::LabelOf(item)))
                return true;
            PushLists(item, work);
        }
    }
    return false;
}

// Whether `s`, or any statement nested in it, is a label some goto still
// targets. Walked with an explicit stack; each list is visited once.
bool HoldsTargetedLabel(const Statement *s)
{
    LabelTable &table = CurrentLabelTable();
    if (s->kind == kStmtLabel)
        return table.GotoCount(Statement::LabelOf(s)) > 0;
    return HoldsLabelWhere(s, [&table](int number) { return table.GotoCount(number) > 0; });
}

// Whether a label statement with that number is nested in `s`.
bool HoldsLabel(const Statement *s, int number)
{
    return HoldsLabelWhere(s, [number](int other) { return other == number; });
}

bool ListHoldsTargetedLabel(const StatementList *list)
{
    if (!list)
        return false;
    for (int i = 0; i < list->Count(); ++i)
        if (const Statement *s = list->items.Items()[i])
            if (HoldsTargetedLabel(s))
                return true;
    return false;
}

// Whether `list` holds a continue of its own loop other than `except`
// (ifs, switches and cases are entered, nested loops are not).
bool HoldsOtherContinue(const StatementList *list, const Statement *except,
                        std::unordered_set<const StatementList *> &seen, int depth = 0)
{
    if (!list || !seen.insert(list).second)
        return false;
    if (depth > kMaxDepth)
        return true;
    for (int i = 0; i < list->Count(); ++i) {
        const Statement *s = list->items.Items()[i];
        if (!s || s == except)
            continue;
        if (s->kind == kStmtContinue)
            return true;
        if (s->kind == kStmtIf && (HoldsOtherContinue(s->body, except, seen, depth + 1) ||
                                   HoldsOtherContinue(s->elseList, except, seen, depth + 1)))
            return true;
        if ((s->kind == kStmtSwitch || s->kind == kStmtCase) &&
            HoldsOtherContinue(s->body, except, seen, depth + 1))
            return true;
    }
    return false;
}

bool HoldsOtherContinue(const StatementList *list, const Statement *except)
{
    std::unordered_set<const StatementList *> seen;
    return HoldsOtherContinue(list, except, seen);
}

// Whether no statement after `index` in `list` holds a label some goto
// still targets: control only leaves the list's end by falling past
// `index`.
bool NothingReachedAfter(const StatementList *list, int index)
{
    for (int i = index + 1; i < list->Count(); ++i)
        if (const Statement *s = list->items.Items()[i])
            if (HoldsTargetedLabel(s))
                return false;
    return true;
}

// The statement after `index` in `list`, past statements that became
// empty (they print and do nothing); none at the end.
Statement *NextPastEmpty(const StatementList *list, int index)
{
    for (int i = index + 1; i < list->Count(); ++i)
        if (!IsEmptyStatement(list->items.Items()[i]))
            return list->items.Items()[i];
    return nullptr;
}

// Removes the statement at `index` of `list`.
void TakeOut(StatementList *list, int index)
{
    list->items.RemoveAt(index);
}

// Drops the if's then-list (else-list) unless it holds a targeted label.
bool DropList(StatementList *&list)
{
    if (ListHoldsTargetedLabel(list))
        return false;
    list = nullptr;
    return true;
}

// Takes out of `list` the gotos to `label` that end it, also in the
// branches of an if that ends it, recursively: falling off the end of
// the list reaches the label anyway. Branches left without statements
// are dropped; an if left with only an else-list tests the negation.
void StripTailGotos(StatementList *list, const Statement *label, int depth)
{
    if (!list || depth > kMaxDepth)
        return;
    int li = LastRealIndex(list);
    Statement *last = li >= 0 ? list->items.Items()[li] : nullptr;
    if (!last)
        return;
    if (last->kind == kStmtGoto && Statement::IsGotoToLabel(last, label)) {
        StatementList::RemoveGotoReference(last);
        TakeOut(list, li);
        return;
    }
    if (last->kind == kStmtGoto) {
        // if (c) goto label; goto Y;  ->  if (!c) goto Y;
        int bi = li - 1;
        while (bi >= 0 && IsEmptyStatement(list->items.Items()[bi]))
            --bi;
        Statement *branch = bi >= 0 ? list->items.Items()[bi] : nullptr;
        if (!branch || branch->kind != kStmtIf || !branch->body || HasReal(branch->elseList) ||
            ListHoldsTargetedLabel(branch->elseList) || branch->body->Count() != 1)
            return;
        Statement *go = branch->body->items.Items()[0];
        if (!go || go->kind != kStmtGoto || !Statement::IsGotoToLabel(go, label))
            return;
        StatementList::RemoveGotoReference(go);
        branch->body->items.Set(0, last);
        branch->elseList = nullptr;
        ExprNode::NegateCondition(branch->expr ? branch->expr->root : nullptr);
        TakeOut(list, li);
        return;
    }
    if (last->kind == kStmtSwitch) {
        // A break leaves the switch for the label as well.
        StatementList::ConvertLoopGotos(last->body, Statement::LabelOf(label), -1);
        return;
    }
    if (last->kind != kStmtIf)
        return;
    StripTailGotos(last->body, label, depth + 1);
    StripTailGotos(last->elseList, label, depth + 1);
    if (last->elseList && !HasReal(last->elseList))
        DropList(last->elseList);
    if (last->body && !HasReal(last->body) && last->elseList && !ListHoldsTargetedLabel(last->body)) {
        last->SwapBranches();
        last->elseList = nullptr;
    }
}

// The lists simplified by the running Simplify: each list once, also
// when statements share it.
std::unordered_set<const StatementList *> gSimplified;

void SimplifyList(StatementList *list, int depth);

void SimplifyIf(StatementList *list, int index, int depth)
{
    Statement *s = list->items.Items()[index];
    Statement *next = index + 1 < list->Count() ? list->items.Items()[index + 1] : nullptr;
    // 1. The branches themselves.
    bool thenWasAbsent = s->body == nullptr;
    bool thenDropped = false;
    if (s->elseList) {
        s->elseList->owner = s;
        SimplifyList(s->elseList, depth + 1);
        if (!HasReal(s->elseList))
            DropList(s->elseList);
    }
    if (s->body) {
        s->body->owner = s;
        SimplifyList(s->body, depth + 1);
        if (!HasReal(s->body))
            thenDropped = DropList(s->body);
    }
    // 2. An if with only an else-list tests the negated condition.
    if (thenWasAbsent && s->elseList) {
        s->SwapBranches();
    } else if (!thenDropped) {
        // 3. if (c) { goto L; ... } else { E } L:  ->  if (!c) { E } L:
        if (s->body && s->elseList && next && next->kind == kStmtLabel) {
            Statement *first = FirstRealOf(s->body);
            if (Statement::IsGotoToLabel(first, next) && !ListHoldsTargetedLabel(s->body)) {
                StatementList::RemoveGotoReference(first);
                s->SwapBranches();
                s->elseList = nullptr;
            }
            StatementList::DropLabelIfUnused(next);
        }
        // 4. Both branches end in a goto to the same label: one goto after
        // the if.
        if (s->body && s->elseList) {
            int ti = LastRealIndex(s->body), ei = LastRealIndex(s->elseList);
            Statement *tg = ti >= 0 ? s->body->items.Items()[ti] : nullptr;
            Statement *eg = ei >= 0 ? s->elseList->items.Items()[ei] : nullptr;
            // Labels behind either goto would fall through to the moved
            // goto instead of past the if.
            if (tg && eg && tg->kind == kStmtGoto && Statement::IsGotoToLabel(eg, tg) &&
                NothingReachedAfter(s->body, ti) && NothingReachedAfter(s->elseList, ei)) {
                StatementList::RemoveGotoReference(eg);
                TakeOut(s->elseList, ei);
                TakeOut(s->body, ti);
                list->items.InsertAt(index + 1, tg);
                return;
            }
        }
    }
    // Gotos to the next label that end an if nested at the end of a
    // branch fall through to it as well.
    if (Statement *after = NextPastEmpty(list, index); after && after->kind == kStmtLabel) {
        for (StatementList *branch : {s->body, s->elseList}) {
            int li = LastRealIndex(branch);
            if (li >= 0)
                StripTailGotos(branch, after, depth + 1);
        }
        if (s->elseList && !HasReal(s->elseList))
            DropList(s->elseList);
        if (s->body && !HasReal(s->body) && s->elseList && !ListHoldsTargetedLabel(s->body)) {
            s->SwapBranches();
            s->elseList = nullptr;
        }
        StatementList::DropLabelIfUnused(after);
    }
    // 5. The else-list falls through to the label its last goto targets.
    if (s->elseList && next) {
        if (s->elseList->Count() > 0 && next->kind == kStmtLabel) {
            int ei = s->elseList->Count() - 1;
            Statement *eg = s->elseList->items.Items()[ei];
            if (Statement::IsGotoToLabel(eg, next)) {
                StatementList::RemoveGotoReference(eg);
                TakeOut(s->elseList, ei);
                if (s->elseList->IsEmpty())
                    s->elseList = nullptr;
                StatementList::DropLabelIfUnused(next);
            }
        }
    }
    // 6. The then-list falls through to where its last goto goes.
    if (s->body && next) {
        int ti = LastRealIndex(s->body);
        Statement *tg = ti >= 0 ? s->body->items.Items()[ti] : nullptr;
        if (tg && tg->kind == kStmtGoto && Statement::IsGotoToLabel(tg, next)) {
            StatementList::RemoveGotoReference(tg);
            TakeOut(s->body, ti);
            StatementList::DropLabelIfUnused(next);
            if (!HasReal(s->body) && s->elseList && !ListHoldsTargetedLabel(s->body)) {
                s->SwapBranches();
                s->elseList = nullptr;
            }
            return;
        }
    }
    // 7. The next statement is a goto: a branch ending in the same goto
    // falls through to it.
    if (next && next->kind == kStmtGoto) {
        int label = Statement::LabelOf(next);
        int ti = LastRealIndex(s->body);
        Statement *tg = ti >= 0 ? s->body->items.Items()[ti] : nullptr;
        if (Statement::IsGotoToLabel(tg, next)) {
            StatementList::RemoveGotoReference(tg);
            if (s->body->Count() == 1 && s->elseList) {
                s->body = s->elseList;
                s->elseList = nullptr;
                s->body->owner = s;
                ExprNode::NegateCondition(s->expr ? s->expr->root : nullptr);
            } else {
                TakeOut(s->body, ti);
            }
            StatementList::DropUnusedLabel(label);
        }
        int ei = LastRealIndex(s->elseList);
        Statement *eg = ei >= 0 ? s->elseList->items.Items()[ei] : nullptr;
        if (Statement::IsGotoToLabel(eg, next)) {
            StatementList::RemoveGotoReference(eg);
            TakeOut(s->elseList, ei);
            if (s->elseList->IsEmpty())
                s->elseList = nullptr;
            StatementList::DropUnusedLabel(label);
        }
    }
    // 8. Only an else-list: swap.
    if (!s->body && s->elseList)
        s->SwapBranches();
}

// The label a break of the loop at `index` goes to: the label after it,
// or the target of the goto after it (a break reaches that goto).
int BreakLabel(const StatementList *list, int index)
{
    Statement *after = NextPastEmpty(list, index);
    if (after && after->kind == kStmtLabel)
        return Statement::LabelOf(after);
    // A goto back into the statement itself stays a goto (it is no way
    // out of it).
    if (after && after->kind == kStmtGoto && !HoldsLabel(list->items.Items()[index], Statement::LabelOf(after)))
        return Statement::LabelOf(after);
    return -1;
}

// Drops the label before the loop at `index` (past empty statements)
// when its gotos all became breaks or continues.
void DropLabelBefore(StatementList *list, int index)
{
    for (int b = index - 1; b >= 0; --b) {
        Statement *s = list->items.Items()[b];
        if (IsEmptyStatement(s))
            continue;
        StatementList::DropLabelIfUnused(s);
        return;
    }
}

void SimplifyDoWhile(StatementList *list, int index, int depth)
{
    Statement *s = list->items.Items()[index];
    if (!s->body)
        return;
    s->body->owner = s;
    SimplifyList(s->body, depth + 1);
    if (s->body->IsEmpty())
        return;
    bool forever = IsConstantOne(s->expr);
    int breakLabel = BreakLabel(list, index);
    // A continue tests the condition; a goto to the top does not. A label
    // with nothing after it in the body stands right before the test.
    Statement *first = FirstOf(s->body);
    int continueLabel = forever && first && first->kind == kStmtLabel ? Statement::LabelOf(first) : -1;
    if (!forever) {
        int li = s->body->Count() - 1;
        while (li >= 0 && IsEmptyStatement(s->body->items.Items()[li]))
            --li;
        Statement *tail = li >= 0 ? s->body->items.Items()[li] : nullptr;
        if (tail && tail->kind == kStmtLabel)
            continueLabel = Statement::LabelOf(tail);
    }
    StatementList::ConvertLoopGotos(s->body, breakLabel, continueLabel);
    DropLabelBefore(list, index);
    if (!forever)
        return;
    int li = s->body->Count() - 1;
    Statement *last = s->body->items.Items()[li];
    if (last && last->kind == kStmtIf && last->body && last->elseList) {
        Statement *t = FirstRealOf(last->body), *e = FirstRealOf(last->elseList);
        if (t && t->kind == kStmtContinue && e && e->kind == kStmtBreak &&
            !HoldsOtherContinue(s->body, t) && !HoldsTargetedLabel(last)) {
            s->expr = last->expr;
            MakeEmpty(last);
        }
    }
}

void SimplifyWhile(StatementList *list, int index, int depth)
{
    Statement *s = list->items.Items()[index];
    // The label before the loop, past statements that became empty.
    Statement *before = nullptr;
    for (int b = index - 1; b >= 0 && !before; --b)
        if (!IsEmptyStatement(list->items.Items()[b]))
            before = list->items.Items()[b];
    if (!s->body)
        return;
    s->body->owner = s;
    SimplifyList(s->body, depth + 1);
    if (s->body->IsEmpty())
        return;
    bool forever = IsConstantOne(s->expr);
    Statement *first = FirstOf(s->body);
    int continueLabel = -1;
    if (forever && first && first->kind == kStmtLabel)
        continueLabel = Statement::LabelOf(first);
    else if (before && before->kind == kStmtLabel)
        continueLabel = Statement::LabelOf(before);
    int breakLabel = BreakLabel(list, index);
    StatementList::ConvertLoopGotos(s->body, breakLabel, continueLabel);
    DropLabelBefore(list, index);
    if (!forever) {
        // The loop goes on after its last statement anyway.
        int li = LastRealIndex(s->body);
        if (li >= 0 && s->body->items.Items()[li]->kind == kStmtContinue)
            TakeOut(s->body, li);
        return;
    }
    StatementList *body = s->body;
    int fi = 0;
    while (fi < body->Count() && IsEmptyStatement(body->items.Items()[fi]))
        ++fi;
    Statement *head = fi < body->Count() ? body->items.Items()[fi] : nullptr;
    Statement *headThen = head && head->kind == kStmtIf && !head->elseList ? FirstRealOf(head->body) : nullptr;
    if (headThen && headThen->kind == kStmtBreak && !HoldsTargetedLabel(head)) {
        // while (1) { if (c) break; x; }  ->  while (!c) { x; }
        s->expr = head->expr;
        ExprNode::NegateCondition(s->expr ? s->expr->root : nullptr);
        MakeEmpty(head);
    } else {
        int li = LastRealIndex(body);
        Statement *last = li >= 0 ? body->items.Items()[li] : nullptr;
        if (last && last->kind == kStmtContinue) {
            MakeEmpty(last);
            li = LastRealIndex(body);
            last = li >= 0 ? body->items.Items()[li] : nullptr;
        }
        if (last && last->kind == kStmtIf && last->body && last->elseList && HasReal(last->body) &&
            HasReal(last->elseList) && !HoldsTargetedLabel(last)) {
            Statement *t = FirstRealOf(last->body), *e = FirstRealOf(last->elseList);
            bool continueFirst = t->kind == kStmtContinue && e->kind == kStmtBreak;
            bool breakFirst = t->kind == kStmtBreak && e->kind == kStmtContinue;
            Statement *own = continueFirst ? t : e;
            // Other continues would start testing the condition.
            if ((continueFirst || breakFirst) && !HoldsOtherContinue(body, own)) {
                s->kind = kStmtDoWhile;
                s->expr = last->expr;
                if (breakFirst)
                    ExprNode::NegateCondition(s->expr ? s->expr->root : nullptr);
                TakeOut(body, li);
            }
        }
    }
    int li = LastRealIndex(body);
    if (li >= 0 && body->items.Items()[li]->kind == kStmtContinue)
        TakeOut(body, li);
}

// Whether the statements after a goto stop being emptied at `s`.
bool EndsUnreachable(const Statement *s)
{
    return s->kind == kStmtLabel || IsLoop(s) || s->kind == kStmtCase || HoldsTargetedLabel(s);
}

// Takes out goto `g` at `index` when control reaches its target anyway:
// the next statement (past empty ones) is the target label, a goto to
// the same label, or a do-while or while(1) whose body opens with it.
bool DropFallingGoto(StatementList *list, int &index, Statement *g)
{
    Statement *target = NextPastEmpty(list, index);
    if (target && ((target->kind == kStmtWhile && IsConstantOne(target->expr)) || target->kind == kStmtDoWhile))
        target = FirstOf(target->body);
    if (!target || !Statement::IsGotoToLabel(g, target))
        return false;
    StatementList::RemoveGotoReference(g);
    StatementList::DropLabelIfUnused(target);
    TakeOut(list, index);
    --index; // the same index again
    return true;
}

void SimplifyGoto(StatementList *list, int &index)
{
    Statement *g = list->items.Items()[index];
    Statement *next = index + 1 < list->Count() ? list->items.Items()[index + 1] : nullptr;
    if (!next || DropFallingGoto(list, index, g))
        return;
    // What follows up to the next place that can be reached is dead.
    for (int j = index + 1; j < list->Count(); ++j) {
        Statement *s = list->items.Items()[j];
        if (!s)
            break;
        if (EndsUnreachable(s))
            break;
        StatementList::RemoveGotoReference(s);
        MakeEmpty(s);
    }
    DropFallingGoto(list, index, g);
}

void SimplifyList(StatementList *list, int depth)
{
    if (!list || depth > kMaxDepth)
        return;
    try {
        if (!gSimplified.insert(list).second)
            return;
    } catch (const std::bad_alloc &) {
        ReportError("out of memory");
        return;
    }
    for (int i = 0; i < list->Count(); ++i) {
        Statement *s = list->items.Items()[i];
        if (!s)
            continue;
        switch (s->kind) {
        case kStmtReturn:
        case kStmtExpression:
            // Every goto straight after a return is unreached (a case body
            // may end in its block's goto and the case's own).
            while (IsReturn(s) && i + 1 < list->Count()) {
                Statement *next = list->items.Items()[i + 1];
                if (!next || next->kind != kStmtGoto)
                    break;
                int label = Statement::LabelOf(next);
                StatementList::RemoveGotoReference(next);
                StatementList::DropUnusedLabel(label);
                TakeOut(list, i + 1);
            }
            break;
        case kStmtLabel:
            StatementList::DropLabelIfUnused(s);
            break;
        case kStmtGoto:
            SimplifyGoto(list, i);
            break;
        case kStmtIf:
            SimplifyIf(list, i, depth);
            break;
        case kStmtDoWhile:
            SimplifyDoWhile(list, i, depth);
            break;
        case kStmtWhile:
            SimplifyWhile(list, i, depth);
            break;
        case kStmtFor:
        case kStmtSwitch:
        case kStmtCase:
            if (s->body) {
                s->body->owner = s;
                SimplifyList(s->body, depth + 1);
                // Gotos to where the switch goes on are breaks.
                if (s->kind == kStmtSwitch)
                    if (int follow = BreakLabel(list, i); follow >= 0)
                        StatementList::ConvertLoopGotos(s->body, follow, -1);
            }
            break;
        default:
            break;
        }
    }
}

void ConvertGotos(StatementList *list, int breakLabel, int continueLabel, int depth,
                  std::unordered_set<const StatementList *> &seen)
{
    if (!list || depth > kMaxDepth || !seen.insert(list).second)
        return;
    for (int i = 0; i < list->Count(); ++i) {
        Statement *s = list->items.Items()[i];
        if (!s)
            continue;
        if (s->kind == kStmtIf) {
            ConvertGotos(s->elseList, breakLabel, continueLabel, depth + 1, seen);
            ConvertGotos(s->body, breakLabel, continueLabel, depth + 1, seen);
        } else if (s->kind == kStmtSwitch) {
            ConvertGotos(s->body, -1, continueLabel, depth + 1, seen);
        } else if (s->kind == kStmtCase) {
            ConvertGotos(s->body, breakLabel, continueLabel, depth + 1, seen);
        } else if (s->kind == kStmtGoto) {
            int label = Statement::LabelOf(s);
            if (label < 0 || (label != breakLabel && label != continueLabel))
                continue;
            StatementList::RemoveGotoReference(s);
            StatementList::DropUnusedLabel(label);
            s->kind = label == breakLabel ? kStmtBreak : kStmtContinue;
            s->expr = nullptr;
        }
    }
}

} // namespace

Statement *StatementList::FirstReal() const
{
    int i = FirstRealIndex(this);
    return i >= 0 ? items.Items()[i] : nullptr;
}

Statement *StatementList::LastReal() const
{
    int i = LastRealIndex(this);
    return i >= 0 ? items.Items()[i] : nullptr;
}

void StatementList::SimplifyAll(StatementList *list)
{
    CurrentLabelTable().Clear();
    SimplifyPass(list);
    Simplify(list);
}

void StatementList::SimplifyPass(StatementList *list)
{
    LabelTable &table = CurrentLabelTable();
    std::vector<const StatementList *> work;
    if (list)
        work.push_back(list);
    // Lists shared between statements are walked once.
    std::unordered_set<const StatementList *> seen;
    while (!work.empty()) {
        const StatementList *l = work.back();
        work.pop_back();
        if (!seen.insert(l).second)
            continue;
        for (int i = 0; i < l->Count(); ++i) {
            Statement *s = l->items.Items()[i];
            // A missing item is passed over: stopping there would leave
            // the labels behind it looking unused while gotos target them.
            if (!s)
                continue;
            if (s->kind == kStmtLabel)
                table.AddLabel(s);
            else if (s->kind == kStmtGoto)
                table.AddGoto(s);
            else
                ForEachNamedLabel(s, [&](int number) { table.AddReference(number, s); });
            PushLists(s, work);
        }
    }
}

void StatementList::Simplify(StatementList *list)
{
    // A fresh set each time: clearing one keeps the buckets of the largest
    // procedure met and clears all of them again for every small one.
    std::unordered_set<const StatementList *>().swap(gSimplified);
    SimplifyList(list, 0);
    std::unordered_set<const StatementList *>().swap(gSimplified);
}

void StatementList::RemoveGotoReference(Statement *go)
{
    if (!go || go->kind == kStmtLabel)
        return;
    LabelTable &table = CurrentLabelTable();
    if (go->kind == kStmtGoto)
        table.RemoveGoto(go);
    else
        ForEachNamedLabel(go, [&](int number) { table.RemoveReference(number, go); });
}

void StatementList::DropUnusedLabel(int number)
{
    LabelRecord *record = CurrentLabelTable().Find(number);
    if (!record || !record->gotos.empty() || !record->label)
        return;
    if (record->label->kind == kStmtLabel && Statement::LabelOf(record->label) == number)
        MakeEmpty(record->label);
    record->label = nullptr;
}

void StatementList::DropLabelIfUnused(Statement *label)
{
    if (!label || label->kind != kStmtLabel)
        return;
    int number = Statement::LabelOf(label);
    if (number >= 0 && CurrentLabelTable().GotoCount(number) == 0)
        MakeEmpty(label);
}

void StatementList::ConvertLoopGotos(StatementList *list, int breakLabel, int continueLabel)
{
    std::unordered_set<const StatementList *> seen;
    ConvertGotos(list, breakLabel, continueLabel, 0, seen);
}
