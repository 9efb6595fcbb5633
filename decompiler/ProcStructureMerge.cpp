// The structuring step: block merges by local patterns, the second
// dominator run, the scope walk (ProcStructureScopes.cpp) and the final
// simplification.
//
//   (or-chain)   B: if(c1) goto T1 else goto M;  M: if(c2) goto T2 else goto T1
//                  => B: if(c1 || !c2) goto T1 else goto T2
//                B: if(c1) goto T1 else goto M;  M: if(c2) goto T1 else goto F2
//                  => B: if(c1 || c2) goto T1 else goto F2
//                M may begin with assignments dead on the way to T1
//                (temporaries only M and its other successor read,
//                registers T1 assigns first): they move to that successor
//                (reached from M alone), or go when it assigns them first.
//   (if-else)    B: if(c) goto P else goto Q;  P: p; goto J;  Q: q; goto J
//                  => B: if(c) { p } else { q } goto J
//   (if-then)    B: if(c) goto P else goto Q;  Q: q; goto P
//                  => B: if(!c) { q } goto P
//                B: if(c) goto P else goto Q;  P: p; goto Q
//                  => B: if(c) { p } goto Q
//   (merge)      Q: q; goto S;  S (one predecessor): s  => Q: q; s
//                P: if(c) { goto A } ...;  A (one predecessor): a
//                  => P: if(c) { a } ...
// Merged blocks leave the graph but stay in `blocks` (without edges or
// statements) until the walk, so block numbers, which are the labels of
// the gotos, keep naming them.
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/DominatorAnalysis.h"
#include "decompiler/MergeWorkList.h"
#include "decompiler/Proc.h"
#include "decompiler/StructScope.h"
#include "decompiler/StructureHelpers.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/ReportError.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "ir/AnalysisLimit.h"
#include "ir/ExprNode.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/Location.h"
#include "ir/ExprTree.h"
#include "ir/PrintSwitches.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "ir/StatementWalk.h"

namespace {

// The block's last statement when it is an if statement with both lists.
Statement *EndingIf(const BasicBlock *block)
{
    Statement *s = LastOf(block);
    return s && s->kind == kStmtIf && s->expr && s->expr->root ? s : nullptr;
}

// Removes the list's last statement when it is a goto to the block;
// answers it (none when it was not).
Statement *TakeLastGotoTo(StatementList *list, const BasicBlock *block)
{
    if (!list || list->IsEmpty() || !block)
        return nullptr;
    Statement *last = list->At(list->Count() - 1);
    if (!Statement::IsGotoTo(last, block->number))
        return nullptr;
    list->items.RemoveAt(list->Count() - 1);
    return last;
}

// Removes the statement's last occurrence from the list.
void RemoveFromList(StatementList *list, const Statement *statement)
{
    for (int i = list->Count() - 1; i >= 0; --i)
        if (list->items.Items()[i] == statement) {
            list->items.RemoveAt(i);
            return;
        }
}

void RemoveOnce(GrowableArray<BasicBlock *> &list, const BasicBlock *block)
{
    const int at = list.IndexOf(const_cast<BasicBlock *>(block));
    if (at >= 0)
        list.RemoveAt(at);
}

// In `list`, `from` becomes `to`, unless `to` is there already (then
// `from` just goes).
void ReplaceOnce(GrowableArray<BasicBlock *> &list, const BasicBlock *from, BasicBlock *to)
{
    const int at = list.IndexOf(const_cast<BasicBlock *>(from));
    if (at < 0)
        return;
    if (list.IndexOf(to) >= 0)
        list.RemoveAt(at);
    else
        list.Set(at, to);
}

} // namespace

BasicBlock *Proc::ThenGotoTarget(const Statement *branch) const
{
    if (!branch || !branch->body)
        return nullptr;
    const Statement *last = branch->body->LastReal();
    return IsGoto(last) ? FindBlock(Statement::LabelOf(last)) : nullptr;
}

BasicBlock *Proc::ElseGotoTarget(const Statement *branch) const
{
    if (!branch || !branch->elseList)
        return nullptr;
    const Statement *last = branch->elseList->LastReal();
    return IsGoto(last) ? FindBlock(Statement::LabelOf(last)) : nullptr;
}

namespace {

// Takes a merged block out of the graph: its edges and statements go. The
// dominator data of the other blocks is left as it is: the walk runs the
// dominator analysis afresh.
void DropMergedBlock(BasicBlock *block)
{
    block->Detach();
    block->ClearStatements();
}

} // namespace

namespace {

// The place a statement assigns when it is a plain assignment of a
// temporary (`registers`: or of a register) whose value only reads; none
// otherwise.
const Location *AssignedPlace(const Statement *s, bool registers)
{
    const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
    if (!root || root->kind != kExprAssign || !root->left || !root->right || root->left->kind != kExprLocation)
        return nullptr;
    const Location *place = root->left->payload.location;
    if (!place || !(place->kind == kLocTemp || (registers && place->kind == kLocRegister)))
        return nullptr;
    return ExprTree::OnlyReads(root->right) ? place : nullptr;
}

// The temporary a statement assigns when it is a plain assignment whose
// value only reads; none otherwise.
const Location *SinkableTemporary(const Statement *s) { return AssignedPlace(s, false); }

// Whether the block's first statement assigns the register a value that
// reads no register at all (so neither it nor any register overlapping
// it is read before).
bool OverwrittenFirst(const BasicBlock *block, const Location *reg)
{
    int index = 0;
    const Statement *s = block ? block->FindFirstStatement(index) : nullptr;
    const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
    if (!root || root->kind != kExprAssign || !root->left || root->left->kind != kExprLocation ||
        !root->left->payload.location || !root->left->payload.location->Equals(reg) || !ExprTree::OnlyReads(root->right))
        return false;
    bool registers = false;
    ExprNode::VisitPreOrder(root->right, [&registers](const ExprNode *n) {
        registers = registers || ExprNode::IsRegister(n);
        return registers ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return !registers;
}

// Whether a statement of the procedure outside `m` and `rest` names the
// location.
bool ReadElsewhere(const Proc &proc, const BasicBlock *m, const BasicBlock *rest, const Location *loc)
{
    bool found = false;
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block || block == m || block == rest || block->statements.IsEmpty())
            continue;
        ForEachNestedStatement(block->statements.Items(), block->statements.Count(), [&](Statement *s) {
            for (const ExprTree *tree : {s->expr, s->init, s->step})
                found = found || (tree && tree->root && ExprNode::References(tree->root, loc));
        });
        if (found)
            return true;
    }
    return false;
}

} // namespace

bool Proc::SinkBeforeCondition(BasicBlock *m, BasicBlock *taken, BasicBlock *rest, const Statement *branch)
{
    // M: s1; ...; sk; if(c) goto T else goto R: the assignments before the
    // condition, each of a temporary that no block but M and R reads or of
    // a register that T assigns first, are dead on the way to T. When R
    // assigns each of them first too they go; otherwise, when M alone
    // reaches R, they move to R's front (made from the same values there,
    // as c only reads). M keeps its condition alone.
    if (!rest || rest == m || rest == analysis_.entryBlock || !taken || taken == m)
        return false;
    int first = 0;
    if (!m->FindFirstStatement(first) || first >= m->statements.Count())
        return false;
    const int last = m->statements.IndexOf(const_cast<Statement *>(branch));
    if (last <= first)
        return false;
    bool deadOnBoth = true;
    for (int i = first; i < last; ++i) {
        Statement *s = m->statements.At(i);
        if (s && s->kind == kStmtExpression && (!s->expr || !s->expr->root))
            continue;
        const Location *place = AssignedPlace(s, true);
        if (!place || ExprNode::References(branch->expr->root, place))
            return false;
        if (place->kind == kLocTemp) {
            if (ReadElsewhere(*this, m, rest, place))
                return false;
            deadOnBoth = false;
        } else {
            // A register the condition reads may overlap it (al in eax).
            bool readsRegisters = false;
            ExprNode::VisitPreOrder(branch->expr->root, [&readsRegisters](const ExprNode *n) {
                readsRegisters = readsRegisters || ExprNode::IsRegister(n);
                return readsRegisters ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            if (readsRegisters)
                return false;
            if (!OverwrittenFirst(taken, place))
                return false;
            deadOnBoth = deadOnBoth && OverwrittenFirst(rest, place);
        }
    }
    if (!deadOnBoth) {
        if (rest->predecessors.Count() != 1 || rest->predecessors.At(0) != m)
            return false;
        int at = 0;
        while (at < rest->statements.Count() && rest->statements.At(at) &&
               rest->statements.At(at)->kind == kStmtLabel)
            ++at;
        for (int i = first; i < last; ++i)
            rest->statements.InsertAt(at++, m->statements.At(i));
    }
    for (int i = last - 1; i >= first; --i)
        m->statements.RemoveAt(i);
    return true;
}

void Proc::FoldTemporariesIntoCondition(BasicBlock *b, Statement *branch)
{
    // B: ...; t = v; u = w; if(... t ...)  =>  B: ...; u = w; if(... v ...)
    // when t is read nowhere else and the assignments between only set
    // temporaries that v does not read; the condition is simplified again.
    int at = b->statements.IndexOf(branch);
    bool folded = false;
    for (int k = at - 1; k >= 0; --k) {
        Statement *s = b->statements.At(k);
        if (s && s->kind == kStmtExpression && (!s->expr || !s->expr->root))
            continue;
        const Location *temp = SinkableTemporary(s);
        if (!temp)
            break;
        ExprNode *value = s->expr->root->right;
        bool blocked = false;
        for (int j = k + 1; j < at && !blocked; ++j) {
            const Location *between = SinkableTemporary(b->statements.At(j));
            blocked = between && (ExprNode::References(value, between) || between->Equals(temp));
        }
        if (blocked || !ExprNode::References(branch->expr->root, temp) || ReadElsewhere(*this, b, nullptr, temp))
            continue;
        bool readInBlock = false;
        for (int j = 0; j < b->statements.Count() && !readInBlock; ++j) {
            const Statement *other = b->statements.At(j);
            if (j == k || other == branch || !other || !other->expr || !other->expr->root)
                continue;
            readInBlock = ExprNode::References(other->expr->root, temp);
        }
        if (readInBlock)
            continue;
        branch->expr->root = ExprNode::RewritePostOrder(branch->expr->root, [temp, value](ExprNode *n) {
            return n->kind == kExprLocation && n->payload.location && n->payload.location->Equals(temp) ? value : n;
        });
        b->statements.RemoveAt(k);
        RemoveUse(temp);
        --at;
        folded = true;
    }
    if (folded)
        branch->expr->Simplify();
}

bool Proc::StructureIfAndOr(BasicBlock *b)
{
    if (!b || b->successors.Count() != 2)
        return false;
    Statement *first = EndingIf(b);
    BasicBlock *m = b->successors.At(1);
    if (!first || !m || m == b || m == analysis_.entryBlock || m->predecessors.Count() != 1 ||
        m->predecessors.At(0) != b || m->successors.Count() != 2)
        return false;
    Statement *second = LastOf(m);
    if (!second || second->kind != kStmtIf || !second->expr || !second->expr->root)
        return false;
    for (const StatementList *list : {first->body, first->elseList, second->body, second->elseList})
        if (!list || !IsGoto(list->FirstReal()))
            return false;
    BasicBlock *t1 = b->successors.At(0);
    BasicBlock *t2 = m->successors.At(0);
    BasicBlock *f2 = m->successors.At(1);
    if (f2 != t1 && t2 != t1)
        return false;
    if (second != m->FirstStatement() && !SinkBeforeCondition(m, t1, f2 == t1 ? t2 : f2, second))
        return false;
    StatementList *moved = nullptr;
    if (f2 == t1) {
        NegateOwnCondition(second);
        moved = second->body;
    } else if (t2 == t1) {
        moved = second->elseList;
    } else {
        return false;
    }
    ExprNode *either = CurrentProcContext().NewNode(kExprLogicalOr);
    either->left = first->expr->root;
    either->right = second->expr->root;
    first->expr->root = either;
    TakeLastGotoTo(first->elseList, m);
    first->elseList->Add(moved->At(moved->Count() - 1));

    for (BasicBlock *next : m->successors)
        ReplaceOnce(next->predecessors, m, b);
    for (BasicBlock *next : m->successors)
        BasicBlock::AppendOnce(b->successors, next);
    RemoveOnce(b->successors, m);
    m->predecessors.RemoveAll();
    m->successors.RemoveAll();
    m->ClearStatements();
    FoldTemporariesIntoCondition(b, first);
    return true;
}

bool Proc::StructureIfElse(BasicBlock *b)
{
    if (!b || b->successors.Count() != 2)
        return false;
    Statement *branch = EndingIf(b);
    if (!branch)
        return false;
    BasicBlock *p = b->successors.At(0);
    BasicBlock *q = b->successors.At(1);
    if (p != ThenGotoTarget(branch) || q != ElseGotoTarget(branch)) {
        ReportError("Bad successor");
        return false;
    }
    if (p == q || p == b || q == b || p == analysis_.entryBlock || q == analysis_.entryBlock ||
        p->successors.Count() != 1 || q->successors.Count() != 1)
        return false;
    BasicBlock *join = p->successors.At(0);
    if (join != q->successors.At(0) || join == b || join == p || join == q || p->predecessors.Count() != 1 ||
        q->predecessors.Count() != 1 || branch->body->IsEmpty() || branch->elseList->IsEmpty())
        return false;

    Statement *thenGoto = TakeLastGotoTo(branch->body, p);
    Statement *elseGoto = TakeLastGotoTo(branch->elseList, q);
    if (thenGoto && elseGoto) {
        elseGoto->expr->root->payload.label = join->number;
        b->statements.Append(elseGoto);
    }
    p->DropLastStatementIf(join);
    p->MoveStatementsTo(*branch->body);
    q->DropLastStatementIf(join);
    q->MoveStatementsTo(*branch->elseList);
    DropMergedBlock(p);
    DropMergedBlock(q);
    BasicBlock::AppendOnce(b->successors, join);
    BasicBlock::AppendOnce(join->predecessors, b);
    return true;
}

bool Proc::StructureIfThen(BasicBlock *b)
{
    if (!b || b->successors.Count() != 2)
        return false;
    Statement *branch = EndingIf(b);
    if (!branch || !branch->body || branch->body->IsEmpty() || !branch->elseList)
        return false;
    BasicBlock *p = ThenGotoTarget(branch);
    BasicBlock *q = ElseGotoTarget(branch);
    if (!p || !q || p == q || p == b || q == b)
        return false;

    if (q->successors.Count() == 1 && q->predecessors.Count() == 1) {
        Statement *go = branch->body->FirstReal();
        if (q->successors.At(0) != p || q == analysis_.entryBlock || !Statement::IsGotoTo(go, p->number))
            return false;
        RemoveFromList(branch->body, go);
        b->statements.Append(go);
        q->DropLastStatementIf(p);
        q->MoveStatementsTo(*branch->body);
        NegateOwnCondition(branch);
        branch->elseList->items.RemoveAll();
        DropMergedBlock(q);
        return true;
    }

    if (p->successors.Count() != 1 || p->successors.At(0) != q || p->predecessors.Count() != 1 ||
        p == analysis_.entryBlock)
        return false;
    if (Statement *go = TakeLastGotoTo(branch->elseList, q))
        b->statements.Append(go);
    TakeLastGotoTo(branch->body, p);
    p->DropLastStatementIf(q);
    p->MoveStatementsTo(*branch->body);
    DropMergedBlock(p);
    return true;
}

namespace {

// The next position to try for a pattern: from the work list when there is
// one, else every position in turn. -1 when none is left.
int NextUp(const MergeWorkList *work, MergeWorkList::Pattern pattern, int after, int count)
{
    if (work)
        return work->Above(pattern, after);
    return after + 1 < count ? after + 1 : -1;
}

int NextDown(const MergeWorkList *work, MergeWorkList::Pattern pattern, int before)
{
    if (work)
        return work->Below(pattern, before);
    return before - 1;
}

// The pattern found nothing at the block at `position`.
void NothingAt(const Proc &proc, MergeWorkList *work, MergeWorkList::Pattern pattern, int position)
{
    if (!work)
        return;
    const BasicBlock *block = proc.Analysis().blocks.At(position);
    const Statement *branch = block ? EndingIf(block) : nullptr;
    work->Drop(pattern, position, branch ? proc.ThenGotoTarget(branch) : nullptr,
               branch ? proc.ElseGotoTarget(branch) : nullptr);
}

void Changed(MergeWorkList *work, const BasicBlock *block)
{
    if (work && block)
        work->Changed(block);
}

// The blocks a block pattern at `b` (which has two successors) may change:
// b, its successors and the blocks its gotos name, with those blocks'
// successors and single predecessors, which a merge rewires.
void CollectAround(const Proc &proc, BasicBlock *b, std::vector<BasicBlock *> &out)
{
    out.clear();
    out.push_back(b);
    auto near = [&out](BasicBlock *y) {
        if (!y)
            return;
        out.push_back(y);
        if (y->successors.Count() <= 2)
            for (BasicBlock *next : y->successors)
                out.push_back(next);
        if (y->predecessors.Count() == 1)
            out.push_back(y->predecessors.At(0));
    };
    for (BasicBlock *next : b->successors)
        near(next);
    if (const Statement *branch = EndingIf(b)) {
        near(proc.ThenGotoTarget(branch));
        near(proc.ElseGotoTarget(branch));
    }
}

} // namespace

namespace {

// The statements of `back` appended to `front`; `back` is left empty. The
// longer of the two keeps its item array: a long tail merged into one short
// block after another takes each short list in front (into room kept there)
// instead of being moved or copied whole each time.
void JoinStatements(GrowableArray<Statement *> &front, GrowableArray<Statement *> &back)
{
    if (front.Count() < back.Count() && back.PrependFrom(front)) {
        front = std::move(back);
        return;
    }
    const int m = back.Count();
    front.ReserveMore(m);
    for (Statement *statement : back)
        front.Append(statement);
    back.RemoveAll();
}

} // namespace

namespace {

// A merged block's dominator data: none.
void ForgetDominators(BasicBlock *block)
{
    block->dominatorList.RemoveAll();
    block->postDominatorList.RemoveAll();
    block->domChildren.RemoveAll();
    block->postDomChildren.RemoveAll();
    block->frontier.RemoveAll();
    block->idom = nullptr;
    block->ipdom = nullptr;
}

} // namespace

bool Proc::MergeBlocks()
{
    MergeWorkList *work = analysis_.structuring ? analysis_.structuring->work : nullptr;
    const int count = analysis_.blocks.Count();

    // Straight line: Q's only successor S has Q alone before it.
    for (int i = NextUp(work, MergeWorkList::kStraightLine, -1, count); i >= 0;
         i = NextUp(work, MergeWorkList::kStraightLine, i, count)) {
        BasicBlock *q = analysis_.blocks.At(i);
        BasicBlock *s = q && q->successors.Count() == 1 ? q->successors.At(0) : nullptr;
        if (!s || s == q || s == analysis_.entryBlock || s->predecessors.Count() != 1) {
            NothingAt(*this, work, MergeWorkList::kStraightLine, i);
            continue;
        }
        Changed(work, q);
        Changed(work, s);
        for (BasicBlock *next : s->successors)
            Changed(work, next);
        q->DropLastStatementIf(s);
        JoinStatements(q->statements, s->statements);
        for (BasicBlock *next : s->successors) {
            ReplaceOnce(next->predecessors, s, q);
            q->successors.Append(next);
        }
        RemoveOnce(q->successors, s);
        s->predecessors.RemoveAll();
        s->successors.RemoveAll();
        s->ClearStatements();
        return true;
    }

    // Branch absorption: A, reached from P's if statement alone, moves into
    // the branch whose goto names it.
    for (int i = NextUp(work, MergeWorkList::kAbsorption, -1, count); i >= 0;
         i = NextUp(work, MergeWorkList::kAbsorption, i, count)) {
        BasicBlock *a = analysis_.blocks.At(i);
        BasicBlock *p = a && a != analysis_.entryBlock && a->predecessors.Count() == 1 && a->successors.Count() <= 1
                            ? a->predecessors.At(0)
                            : nullptr;
        Statement *branch = p && p != a ? EndingIf(p) : nullptr;
        StatementList *list = nullptr;
        if (branch && branch->body && Statement::IsGotoTo(branch->body->LastReal(), a->number))
            list = branch->body;
        else if (branch && branch->elseList && Statement::IsGotoTo(branch->elseList->LastReal(), a->number))
            list = branch->elseList;
        if (!list) {
            NothingAt(*this, work, MergeWorkList::kAbsorption, i);
            continue;
        }
        Changed(work, a);
        Changed(work, p);
        RemoveFromList(list, list->LastReal());
        AppendBlockStatements(*list, a);
        // A's successor takes A's place among P's successors, so that they
        // stay in the order of the if statement's branches.
        if (!a->successors.IsEmpty()) {
            BasicBlock *t = a->successors.At(0);
            Changed(work, t);
            const int at = p->successors.IndexOf(a);
            if (at >= 0)
                p->successors.Set(at, t);
            else
                p->successors.Append(t);
            t->predecessors.Append(p);
        }
        DropMergedBlock(a);

        // Both branches end with a goto to one block X: one goto after the
        // if statement does.
        Statement *thenLast = branch->body ? branch->body->LastReal() : nullptr;
        Statement *elseLast = branch->elseList ? branch->elseList->LastReal() : nullptr;
        if (IsGoto(thenLast) && IsGoto(elseLast) && Statement::LabelOf(thenLast) == Statement::LabelOf(elseLast)) {
            RemoveFromList(branch->body, thenLast);
            RemoveFromList(branch->elseList, elseLast);
            if (BasicBlock *x = FindBlock(Statement::LabelOf(thenLast))) {
                Changed(work, x);
                RemoveOnce(p->successors, x);
                RemoveOnce(x->predecessors, p);
            }
            p->statements.Append(thenLast);
        }
        return true;
    }
    return false;
}

ExprNode *CopyForNegation(ExprNode *condition)
{
    ExprNode *top = condition;
    std::unordered_map<const ExprNode *, ExprNode *> copies;
    std::vector<ExprNode **> slots{&top};
    while (!slots.empty()) {
        ExprNode **slot = slots.back();
        slots.pop_back();
        ExprNode *node = *slot;
        if (!node)
            continue;
        auto made = copies.find(node);
        if (made != copies.end()) {
            *slot = made->second;
            continue;
        }
        ExprNode *copy = CurrentProcContext().NewNode(node->kind);
        *copy = *node;
        copies.emplace(node, copy);
        *slot = copy;
        if (GetExprKindInfo(node->kind).flags & kKindLogical) {
            slots.push_back(&copy->right);
            slots.push_back(&copy->left);
        } else if (node->kind == kExprCondGoto) {
            slots.push_back(&copy->right);
        }
    }
    return top;
}

StructScope *StructureState::New(BasicBlock *block, StatementList *list)
{
    made.emplace_back(new StructScope());
    made.back()->block = block;
    made.back()->list = list;
    return made.back().get();
}

void StructureState::Push(StructScope *scope)
{
    stack.push_back(scope);
    if (scope->block)
        ++pending[scope->block];
}

StructScope *StructureState::Pop()
{
    if (stack.empty()) {
        ReportError("pop from an empty stack");
        return nullptr;
    }
    StructScope *scope = stack.back();
    stack.pop_back();
    if (scope->block) {
        auto at = pending.find(scope->block);
        if (at != pending.end() && --at->second == 0)
            pending.erase(at);
    }
    return scope;
}

void Proc::StructureStatements()
{
    if (!analysis_.entryBlock || analysis_.blocks.IsEmpty() || analysis_.structuring)
        return;
    StructureState state;
    // Installed for this run and removed again, also when an exception
    // passes.
    struct Installed {
        StructureState *&slot;
        ~Installed() { slot = nullptr; }
    } installed{analysis_.structuring};
    analysis_.structuring = &state;
    state.result = CurrentProcContext().NewStatementList(nullptr);
    BasicBlock::ClearVisited(analysis_.blocks);

    // The merge passes. Each scan tries the blocks from the last to the
    // first; the work list leaves out the tries that would find what they
    // found before, since nothing they read has changed.
    const int count = analysis_.blocks.Count();
    std::unordered_set<const BasicBlock *> listed;
    bool once = true;
    for (BasicBlock *block : analysis_.blocks)
        once = once && (!block || listed.insert(block).second);
    std::unique_ptr<MergeWorkList> work(once ? new MergeWorkList(analysis_.blocks) : nullptr);
    state.work = work.get();
    std::vector<BasicBlock *> around;
    auto changes = [&](bool (Proc::*pattern)(BasicBlock *), MergeWorkList::Pattern which, int i) {
        BasicBlock *block = analysis_.blocks.At(i);
        around.clear();
        if (block && block->successors.Count() == 2)
            CollectAround(*this, block, around);
        if (!(this->*pattern)(block)) {
            NothingAt(*this, state.work, which, i);
            return false;
        }
        Changed(state.work, block);
        for (BasicBlock *near : around)
            Changed(state.work, near);
        return true;
    };
    PassLimit passes("structuring merge passes", PassLimit::ForSize(count));
    for (bool changed = true; changed;) {
        passes.Next();
        changed = false;
        for (int i = NextDown(state.work, MergeWorkList::kIfAndOr, count); i >= 0;
             i = NextDown(state.work, MergeWorkList::kIfAndOr, i))
            if (changes(&Proc::StructureIfAndOr, MergeWorkList::kIfAndOr, i)) {
                MergeBlocks();
                TraceStep("===== Structure Statements (if-and-or) =====\n");
                changed = true;
            }
        for (int i = NextDown(state.work, MergeWorkList::kIfElse, count); i >= 0;
             i = NextDown(state.work, MergeWorkList::kIfElse, i))
            if (changes(&Proc::StructureIfElse, MergeWorkList::kIfElse, i)) {
                MergeBlocks();
                TraceStep("===== Structure Statements (if-else) =====\n");
                changed = true;
                break;
            }
        for (int i = NextDown(state.work, MergeWorkList::kIfThen, count); i >= 0;
             i = NextDown(state.work, MergeWorkList::kIfThen, i))
            if (changes(&Proc::StructureIfThen, MergeWorkList::kIfThen, i)) {
                MergeBlocks();
                TraceStep("===== Structure Statements (if-then) =====\n");
                changed = true;
                break;
            }
    }
    state.work = nullptr;
    work.reset();

    // The second dominator run sees the blocks still in the graph. A merged
    // block (no edges, no statements) would be one the entry does not
    // reach, whose dominator lists name every block: blocks times blocks
    // entries. It keeps no dominator data.
    GrowableArray<BasicBlock *> live;
    live.Reserve(count);
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        if (block != analysis_.entryBlock && block != analysis_.exitBlock && block->predecessors.IsEmpty() &&
            block->successors.IsEmpty() && block->statements.IsEmpty()) {
            ForgetDominators(block);
            continue;
        }
        live.Append(block);
    }
    if (!analysis_.dominators)
        analysis_.dominators = new DominatorAnalysis();
    analysis_.dominators->Run(live, analysis_.exitBlock);
    if (IsTracing()) {
        Trace("=====================================\n");
        Trace("CFG Before Scope Structuring\n");
        for (BasicBlock *block : analysis_.blocks) {
            String line;
            String address;
            if (block->walkerBlock)
                block->walkerBlock->start.ToString(address);
            line.Printf("Block %d : %s\n", block->number, address.Text());
            block->Dump(line);
            Trace(line.Text());
        }
    }

    state.Push(state.New(analysis_.entryBlock, state.result));
    StructureScopes();

    // Every block the walk did not reach follows with its label, so that
    // no statement is lost and every goto finds its label. A block whose
    // return went into each of its predecessors is no longer reached, but
    // it is not unreached code either: its statements are there already.
    for (BasicBlock *block : analysis_.blocks) {
        if (block->visited || block->statements.IsEmpty() ||
            (block->returnCopied && block->predecessors.IsEmpty()))
            continue;
        block->visited = 1;
        AddBlockLabel(*this, *state.result, block);
        AppendBlockStatements(*state.result, block);
    }
    BasicBlock::ClearVisited(analysis_.blocks);

    state.stack.clear();
    state.pending.clear();
    // The entry block is the whole procedure now: it keeps no edges, so
    // that nothing walks from it into the blocks whose statements it holds.
    BasicBlock *entry = analysis_.entryBlock;
    entry->Detach();
    entry->statements.RemoveAll();
    analysis_.blocks.RemoveAll();
    analysis_.blocks.Append(entry);
    entry->statements.Reserve(state.result->Count());
    for (Statement *statement : state.result->items)
        entry->statements.Append(statement);
    state.made.clear();

    if (!gShowBlocks) {
        TraceStep("===== Before simplify statements =====\n");
        SimplifyStructuredStatements();
    }
}

void Proc::SimplifyStructuredStatements()
{
    StatementList *all = CurrentProcContext().NewStatementList(nullptr);
    for (BasicBlock *block : analysis_.blocks) {
        const Statement *first = block->statements.IsEmpty() ? nullptr : block->statements.At(0);
        const bool labelled = first && (first->kind == kStmtLabel ||
                                        (first->kind == kStmtDoWhile && first->body && !first->body->IsEmpty() &&
                                         first->body->At(0)->kind == kStmtLabel));
        if (!labelled) {
            StatementList label;
            AddBlockLabel(*this, label, block);
            if (!label.IsEmpty())
                block->statements.InsertAt(0, label.At(0));
        }
        AppendBlockStatements(*all, block);
    }
    StatementList::SimplifyAll(all);
    // Gotos to a short return tail run a copy of it instead; the branches
    // they ended may then simplify further.
    if (StatementList::CopyReturnTails(all))
        StatementList::SimplifyAll(all);
    // What the simplification took out of the top level leaves the
    // procedure too (with one block, the list is that block's).
    if (analysis_.blocks.Count() == 1) {
        BasicBlock *block = analysis_.blocks.At(0);
        block->statements.RemoveAll();
        for (Statement *statement : all->items)
            block->statements.Append(statement);
    }
}
