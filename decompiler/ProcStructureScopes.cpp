// The scope walk of the structuring step: from the entry block, a stack of
// pending scopes builds one nested statement list.
//
//   sequence     B; S               => B; S
//   two-way      B: if(c) T else E  => if(c) { T } else { E } F
//   falls into   B: if(c) T else E, E ... -> T  => if(!c) { E ... } T
//                (T reached only from B and E's code, which leaves
//                otherwise only for pending blocks)
//   switch       B: switch { case k: goto Xk }  => switch { case k: Xk } F
//   pre-tested   H: if(c) body else F           => while(c) { body } F
//   post-tested  H ... L: if(c) H else F        => do { H ... L } while(c); F
//   other loops  H ...                          => while(1) { H ... }
// A block reached again, or pending on the stack, is reached by a goto.
// The branches are pushed after their follow block, so they are structured
// first and a branch that reaches the follow block leaves a goto to it.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/Loop.h"
#include "decompiler/Proc.h"
#include "decompiler/StructScope.h"
#include "decompiler/StructureHelpers.h"
#include "decompiler/discovery/WalkRecords.h"
#include "ir/AnalysisLimit.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"

namespace {

// Swaps the if statement's branches, negating a copy of its condition.
void SwapOwnBranches(Statement *s)
{
    if (s && s->expr && s->expr->root)
        s->expr->root = CopyForNegation(s->expr->root);
    s->SwapBranches();
}

bool IsGotoToBlock(const Statement *s, const BasicBlock *block)
{
    return block && Statement::IsGotoTo(s, block->number);
}

Address BlockAddress(const BasicBlock *block)
{
    return block->walkerBlock ? block->walkerBlock->start : Address();
}

// A loop statement of that kind at the header's address with an empty body
// and, when given, the condition.
Statement *NewLoopStatement(int32_t kind, const BasicBlock *header, ExprTree *condition)
{
    ProcContext &context = CurrentProcContext();
    Statement *loop = context.NewStatement(kind);
    loop->address = BlockAddress(header);
    loop->expr = condition;
    loop->body = context.NewStatementList(loop);
    return loop;
}

ExprTree *ConstantOne()
{
    ProcContext &context = CurrentProcContext();
    ExprNode *one = context.NewNode(kExprConstant);
    one->payload.value = 1;
    return context.NewExprTree(one);
}

// A scope of the same loop as `of`, for the block into the list.
StructScope *LoopScope(StructureState &state, const StructScope *of, BasicBlock *block, StatementList *list)
{
    StructScope *scope = state.New(block, list);
    scope->loop = of->loop;
    scope->header = of->header;
    scope->latch = of->latch;
    scope->follow = of->follow;
    return scope;
}

// The successor of the header that the goto names; else its second one.
BasicBlock *NamedSuccessor(const BasicBlock *header, const Statement *go)
{
    for (BasicBlock *next : header->successors)
        if (IsGotoToBlock(go, next))
            return next;
    return header->successors.Count() > 1 ? header->successors.At(1) : nullptr;
}

void AppendGoto(Proc &proc, StatementList *list, const BasicBlock *block)
{
    if (list)
        list->Append(proc.NewLabelStatement(kStmtGoto, block->number, Address()));
}

// The loop as while(1) with the header structured first in its body; the
// header stays unmarked so that its own scope structures it.
void StructureEndlessLoop(Proc &proc, StructureState &state, StructScope *scope)
{
    BasicBlock *header = scope->header;
    header->visited = 0;
    Statement *loop = NewLoopStatement(kStmtWhile, header, ConstantOne());
    if (scope->list) {
        scope->list->Append(proc.NewLabelStatement(kStmtLabel, header->number, Address()));
        scope->list->Append(loop);
    }
    // The block the loop leaves for follows it: the body's exits to it
    // leave gotos, which become breaks. A block of another loop with the
    // same header goes round again: it is no way out.
    BasicBlock *follow = scope->follow;
    bool leaves = follow && follow != header && !follow->visited && state.pending.find(follow) == state.pending.end();
    for (const Loop *other : header->loops)
        if (leaves && other && other != scope->loop && other->header == header && other->Contains(follow))
            leaves = false;
    if (leaves)
        state.Push(state.New(follow, scope->list));
    state.Push(LoopScope(state, scope, header, loop->body));
}

// Whether `inner` is `outer` or dominated by it (the dominator tree walked
// up from `inner`, at most `limit` steps).
bool DominatedBy(const BasicBlock *inner, const BasicBlock *outer, int limit)
{
    for (int steps = 0; inner && steps <= limit; ++steps, inner = inner->idom) {
        if (inner == outer)
            return true;
        if (inner->idom == inner)
            break;
    }
    return false;
}

bool SameLoops(const BasicBlock *a, const BasicBlock *b)
{
    if (a->loops.Count() != b->loops.Count())
        return false;
    for (Loop *loop : a->loops)
        if (b->loops.IndexOf(loop) < 0)
            return false;
    return true;
}

// Whether `side`, one branch of `head`, falls into `into`, the other:
// `into` is one of side's successors, in the same loops, not reached
// yet, and every other way into it comes from `head` itself or from
// code that `side` dominates. Then `into` can be the join of the two-way
// branch: if (c) goto into; else { side ... } into: ...
bool FallsInto(const BasicBlock *side, const BasicBlock *into, const BasicBlock *head, int limit)
{
    if (side == into || into == head || into->visited || into->predecessors.Count() < 2 ||
        side->successors.IndexOf(const_cast<BasicBlock *>(into)) < 0 || !SameLoops(side, into))
        return false;
    for (const BasicBlock *p : into->predecessors)
        if (p != head && !DominatedBy(p, side, limit))
            return false;
    return true;
}

// Loops with more members than this are not searched for a join of a
// branch inside them (the search costs members squared).
constexpr int kMaxJoinSearchMembers = 256;

// The innermost classified loop of the scope or of the block holding it.
Loop *InnermostClassifiedLoop(const StructScope *scope, const BasicBlock *block)
{
    Loop *best = nullptr;
    auto consider = [&](Loop *loop) {
        if (loop && loop->kind != kLoopUnclassified && loop->header && loop->Contains(block) &&
            (!best || loop->members.Count() < best->members.Count()))
            best = loop;
    };
    consider(scope->loop);
    for (Loop *loop : block->loops)
        consider(loop);
    return best;
}

// The members of the loop reached from `from` without entering the header
// again or passing `avoid`; answers whether the header was reached (a way
// round the loop that does not pass `avoid`).
bool ReachInLoop(const Loop &loop, const std::unordered_set<const BasicBlock *> &inside, BasicBlock *from,
                 const BasicBlock *avoid, std::unordered_set<const BasicBlock *> *reached)
{
    std::unordered_set<const BasicBlock *> seen{from};
    std::vector<BasicBlock *> work{from};
    bool aroundLoop = false;
    while (!work.empty()) {
        BasicBlock *b = work.back();
        work.pop_back();
        if (reached)
            reached->insert(b);
        for (BasicBlock *next : b->successors) {
            if (!next || next == avoid || !inside.count(next))
                continue;
            if (next == loop.header) {
                aroundLoop = true;
                continue;
            }
            if (seen.insert(next).second)
                work.push_back(next);
        }
    }
    return aroundLoop;
}

// Where the two branches of `head` meet again inside its loop when the
// exits of the loop are set aside (they become breaks): the first block,
// in depth-first order, that both branches reach and that every way from
// either branch round the loop passes. None when there is no such block
// that `head` dominates and that is not reached yet.
BasicBlock *JoinInsideLoop(const Loop &loop, const BasicBlock *head, BasicBlock *t, BasicBlock *e,
                           const StructureState &state, int limit)
{
    if (loop.members.Count() > kMaxJoinSearchMembers)
        return nullptr;
    const std::unordered_set<const BasicBlock *> inside(loop.members.begin(), loop.members.end());
    if (!inside.count(t) || !inside.count(e) || t == loop.header || e == loop.header)
        return nullptr;
    std::unordered_set<const BasicBlock *> fromT, fromE;
    ReachInLoop(loop, inside, t, nullptr, &fromT);
    ReachInLoop(loop, inside, e, nullptr, &fromE);
    std::vector<BasicBlock *> candidates;
    for (BasicBlock *b : loop.members)
        if (b && b != t && b != e && b != head && fromT.count(b) && fromE.count(b) && !b->visited &&
            state.pending.find(b) == state.pending.end() && DominatedBy(b, head, limit))
            candidates.push_back(b);
    std::sort(candidates.begin(), candidates.end(),
              [](const BasicBlock *a, const BasicBlock *b) { return a->dfoNumber < b->dfoNumber; });
    for (BasicBlock *join : candidates)
        if (!ReachInLoop(loop, inside, t, join, nullptr) && !ReachInLoop(loop, inside, e, join, nullptr))
            return join;
    return nullptr;
}

} // namespace

bool Proc::EndsScope(BasicBlock *block, StructScope *scope)
{
    StructureState &state = *analysis_.structuring;
    if (!block || state.pending.find(block) == state.pending.end())
        return false;
    AppendGoto(*this, scope ? scope->list : nullptr, block);
    return true;
}

void Proc::StructureScopes()
{
    StructureState &state = *analysis_.structuring;
    // Scopes are pushed for the successors of each block handled, and a
    // loop header is handled once more per loop it heads.
    int64_t edges = 0;
    for (const BasicBlock *block : analysis_.blocks)
        edges += block->successors.Count() + block->loops.Count() + 1;
    PassLimit steps("structuring scope walk", PassLimit::ForSize(edges));
    while (!state.stack.empty()) {
        steps.Next();
        StructScope *scope = state.Pop();
        if (!scope)
            return;
        BasicBlock *block = scope->block;
        if (!block)
            continue;
        StatementList *list = scope->list;
        if (block->visited) {
            AppendGoto(*this, list, block);
            continue;
        }

        Loop *loop = block->OutermostLoop();
        if (loop && loop->header == block) {
            loop->Classify();
            StructScope *loopScope = state.New(block, list);
            loopScope->loop = loop;
            loopScope->header = block;
            loopScope->latch = loop->latch;
            loopScope->follow = loop->follow;
            const int at = block->loops.IndexOf(loop);
            if (at >= 0)
                block->loops.RemoveAt(at);
            if (loop->kind == kLoopPostTested) {
                StructurePostTestedLoop(loopScope);
            } else {
                if (loop->kind == kLoopPreTested)
                    block->visited = 1;
                StructureLoop(loopScope);
            }
            continue;
        }

        if (EndsScope(block, scope))
            continue;
        if (block->predecessors.Count() > 1 && list)
            AddBlockLabel(*this, *list, block);
        block->visited = 1;
        if (block->successors.Count() <= 1)
            StructureSequence(scope);
        else if (block->successors.Count() == 2)
            StructureTwoWay(scope);
        else
            StructureMultiway(scope);
    }
}

void Proc::StructureSequence(StructScope *scope)
{
    BasicBlock *block = scope->block;
    if (scope->list)
        AppendBlockStatements(*scope->list, block);
    if (!block->successors.IsEmpty())
        analysis_.structuring->Push(analysis_.structuring->New(block->successors.At(0), scope->list));
}

void Proc::StructureTwoWay(StructScope *scope)
{
    StructureState &state = *analysis_.structuring;
    BasicBlock *block = scope->block;
    StatementList *list = scope->list;
    Statement *branch = LastOf(block);
    if (branch && branch->kind == kStmtSwitch) {
        StructureMultiway(scope);
        return;
    }
    if (list)
        AppendBlockStatements(*list, block);
    if (!branch || branch->kind != kStmtIf || !branch->body || !branch->elseList)
        return;
    BasicBlock *t = ThenGotoTarget(branch);
    BasicBlock *e = ElseGotoTarget(branch);
    auto listOf = [&](BasicBlock *side, StatementList *own) { return side == block->ipdom ? list : own; };

    if (!t || !e) {
        BasicBlock *follow = t ? t->ipdom : (e ? e->ipdom : nullptr);
        state.Push(state.New(follow, list));
        if (t)
            state.Push(state.New(t, listOf(t, branch->body)));
        // The else side alone is structured as the then side would be.
        if (e)
            state.Push(state.New(e, listOf(e, branch->elseList)));
        return;
    }

    BasicBlock *follow = t->ipdom;
    if (!follow || (e->ipdom && e->ipdom->dfoNumber > follow->dfoNumber))
        follow = e;
    if (e->successors.Count() == 1 && e->successors.At(0) == t && e->predecessors.Count() == 1) {
        SwapOwnBranches(branch);
        t = ThenGotoTarget(branch);
        e = ElseGotoTarget(branch);
        if (!t || !e)
            return;
    }
    if (t->successors.Count() == 1) {
        BasicBlock *join = t->successors.At(0);
        if (join == e && t->predecessors.Count() == 1) {
            state.Push(state.New(e, list));
            state.Push(state.New(t, branch->body));
            return;
        }
        if (e->successors.Count() == 1 && e->successors.At(0) == join && t->predecessors.Count() == 1 &&
            e->predecessors.Count() == 1) {
            state.Push(state.New(join, list));
            state.Push(state.New(e, branch->elseList));
            state.Push(state.New(t, branch->body));
            return;
        }
    }
    // One branch falls into the other: the other one follows the if.
    const int limit = analysis_.blocks.Count();
    // Every other way out of the side's code must go to a block already
    // pending (a loop's latch or head, an outer join): a way out past the
    // join would need a goto around it.
    auto leavesOnlyFor = [&](const BasicBlock *side, const BasicBlock *into) {
        for (const BasicBlock *b : analysis_.blocks)
            if (b && DominatedBy(b, side, limit))
                for (const BasicBlock *next : b->successors)
                    if (next != into && !DominatedBy(next, side, limit) &&
                        state.pending.find(next) == state.pending.end())
                        return false;
        return true;
    };
    auto fallsInto = [&](const BasicBlock *side, const BasicBlock *into) {
        return state.pending.find(into) == state.pending.end() && FallsInto(side, into, block, limit) &&
               leavesOnlyFor(side, into);
    };
    if (fallsInto(e, t) || fallsInto(t, e)) {
        const bool elseFirst = fallsInto(e, t);
        BasicBlock *join = elseFirst ? t : e;
        BasicBlock *side = elseFirst ? e : t;
        if (follow != join && follow != side)
            state.Push(state.New(follow, list));
        state.Push(state.New(join, list));
        state.Push(state.New(side, elseFirst ? branch->elseList : branch->body));
        return;
    }
    // Inside a loop whose exit the branches share, the block where they
    // meet again on the way round the loop follows the if: the exits
    // become breaks.
    Loop *loop = InnermostClassifiedLoop(scope, block);
    if (loop && follow && !loop->Contains(follow) && t != block->ipdom && e != block->ipdom) {
        if (BasicBlock *join = JoinInsideLoop(*loop, block, t, e, state, limit)) {
            state.Push(state.New(join, list));
            state.Push(state.New(t, branch->body));
            state.Push(state.New(e, branch->elseList));
            return;
        }
    }
    state.Push(state.New(follow, list));
    state.Push(state.New(t, listOf(t, branch->body)));
    if (follow != e)
        state.Push(state.New(e, listOf(e, branch->elseList)));
}

void Proc::StructureMultiway(StructScope *scope)
{
    StructureState &state = *analysis_.structuring;
    BasicBlock *block = scope->block;
    // A block without its switch keeps its statements all the same.
    if (scope->list)
        AppendBlockStatements(*scope->list, block);
    Statement *sw = LastOf(block);
    if (!sw || sw->kind != kStmtSwitch || !sw->body)
        return;
    // The block all arms lead to follows the switch (unless an arm starts
    // there): arms that reach it leave a goto, which becomes a break.
    BasicBlock *follow = block->ipdom;
    bool armFollows = false;
    for (const Statement *c : sw->body->items)
        if (c && c->kind == kStmtCase && c->body && IsGotoToBlock(c->body->FirstReal(), follow))
            armFollows = true;
    if (follow && !armFollows && state.pending.find(follow) == state.pending.end())
        state.Push(state.New(follow, scope->list));
    for (Statement *c : sw->body->items) {
        if (!c || c->kind != kStmtCase || !c->body)
            continue;
        const Statement *go = c->body->FirstReal();
        if (IsGoto(go))
            state.Push(state.New(FindBlock(Statement::LabelOf(go)), c->body));
    }
}

void Proc::StructureLoop(StructScope *scope)
{
    StructureState &state = *analysis_.structuring;
    BasicBlock *header = scope->header;
    StatementList *list = scope->list;
    Statement *s = header->FirstStatement();
    if (!s) {
        // Nothing but labels: the header is an ordinary block after all.
        header->visited = 0;
        state.Push(state.New(header, list));
        return;
    }

    if (s->kind != kStmtIf) {
        Statement *loop = NewLoopStatement(kStmtWhile, header, ConstantOne());
        header->visited = 1;
        if (list)
            list->Append(loop);
        AppendBlockStatements(*loop->body, header);
        Statement *branch = LastOf(header);
        if (!branch || branch->kind != kStmtIf || !branch->body || !branch->elseList) {
            // The body goes on at the header's successor.
            if (!header->successors.IsEmpty())
                state.Push(LoopScope(state, scope, header->successors.At(0), loop->body));
            return;
        }
        Statement *b = branch->body->FirstReal();
        Statement *c = branch->elseList->FirstReal();
        if (IsGotoToBlock(c, scope->follow)) {
            SwapOwnBranches(branch);
            b = branch->body->FirstReal();
            c = branch->elseList->FirstReal();
        }
        if (!IsGotoToBlock(b, scope->follow)) {
            // No exit here: both sides go on inside the body.
            for (BasicBlock *next : header->successors)
                state.Push(LoopScope(state, scope, next, loop->body));
            return;
        }
        b->kind = kStmtBreak;
        state.Push(state.New(scope->follow, list));
        if (IsGoto(c))
            state.Push(LoopScope(state, scope, NamedSuccessor(header, c), loop->body));
        return;
    }

    if (scope->loop && (scope->loop->kind == kLoopPreTested || scope->loop->kind == kLoopPostTested) && s->body &&
        s->elseList) {
        Statement *e = s->body->FirstReal();
        Statement *f = s->elseList->FirstReal();
        if (IsGotoToBlock(e, scope->follow)) {
            SwapOwnBranches(s);
            e = s->body->FirstReal();
            f = s->elseList->FirstReal();
        }
        if (IsGotoToBlock(f, scope->follow) && header->statements.Count() > 0 &&
            header->FirstStatement() == LastOf(header)) {
            header->RemoveStatement(s);
            Statement *loop = NewLoopStatement(kStmtWhile, header, s->expr);
            loop->address = BlockAddress(header);
            if (list) {
                AppendBlockStatements(*list, header);
                AddBlockLabel(*this, *list, header);
                list->Append(loop);
            }
            f->kind = kStmtBreak;
            state.Push(state.New(scope->follow, list));
            state.Push(LoopScope(state, scope, NamedSuccessor(header, e), loop->body));
            return;
        }
    }
    // A loop whose test cannot be used, or a kLoopOther loop.
    StructureEndlessLoop(*this, state, scope);
}

void Proc::StructurePostTestedLoop(StructScope *scope)
{
    StructureState &state = *analysis_.structuring;
    BasicBlock *header = scope->header;
    BasicBlock *latch = scope->latch;
    Statement *branch = latch ? LastOf(latch) : nullptr;
    Statement *b = branch && branch->kind == kStmtIf && branch->body ? branch->body->FirstReal() : nullptr;
    Statement *c = branch && branch->kind == kStmtIf && branch->elseList ? branch->elseList->FirstReal() : nullptr;
    const bool exitOnThen = IsGotoToBlock(b, scope->follow);
    const bool exitOnElse = !exitOnThen && IsGotoToBlock(c, scope->follow);
    if (!exitOnThen && !exitOnElse) {
        // No usable test at the latch: an endless loop.
        StructureEndlessLoop(*this, state, scope);
        return;
    }
    Statement *loop = NewLoopStatement(kStmtDoWhile, header, branch->expr);
    if (scope->list)
        scope->list->Append(loop);
    state.Push(state.New(scope->follow, scope->list));
    if (latch != header)
        state.Push(LoopScope(state, scope, latch, loop->body));
    if (exitOnThen)
        NegateOwnCondition(branch);
    latch->RemoveStatement(branch);
    state.Push(LoopScope(state, scope, header, loop->body));
}
