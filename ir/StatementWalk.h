// The walk over statements and the statements nested in their lists, as a
// template: the hot walks (every expression of a procedure) call their
// visitor directly instead of through a std::function.
#pragma once

#include "foundation/SmallStack.h"
#include "ir/NodeSet.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"

// Hands a walk its own number to mark the statements it has visited with
// (Statement::walkMark), so that it needs no set. A statement's mark equals
// the number only once that walk has visited it: numbers are never handed
// out twice, marks start at 0 (never a number), and only the walk holding
// a number writes it. A walk started inside a marking walk (by its
// visitor) gets no number and keeps a set instead: marking there would
// overwrite marks the outer walk still tests. Once the 32-bit numbers run
// out, every walk keeps a set.
class StatementWalkMark {
public:
    StatementWalkMark();
    ~StatementWalkMark();
    StatementWalkMark(const StatementWalkMark &) = delete;
    StatementWalkMark &operator=(const StatementWalkMark &) = delete;
    // The walk's number; 0 when the walk must keep a set.
    uint32_t Number() const { return number_; }

private:
    uint32_t number_ = 0;
};

// Calls `visit` on each statement of `count` top statements from `top`
// and, depth first, on those nested in them (a statement, its body, then
// its else list), each once however often lists share it.
template <typename Visit>
void ForEachNestedStatement(Statement *const *top, int count, Visit &&visit)
{
    // One statement that holds no lists, the usual call, is visited
    // without the walk's stack and set.
    if (count == 1 && top[0] && !top[0]->body && !top[0]->elseList) {
        visit(top[0]);
        return;
    }
    // Nested lists are walked with a stack (in place while it is shallow:
    // no allocation for the usual if or loop); a statement met twice (a
    // list shared or holding its own owner) is visited once.
    SmallStack<Statement *> stack;
    StatementWalkMark mark;
    const uint32_t number = mark.Number();
    NodeSet seen;
    for (int i = count - 1; i >= 0; --i)
        if (top[i])
            stack.push_back(top[i]);
    while (!stack.empty()) {
        Statement *s = stack.back();
        stack.pop_back();
        if (number != 0) {
            if (s->walkMark == number)
                continue;
            s->walkMark = number;
        } else if (!seen.Insert(s)) {
            continue;
        }
        visit(s);
        // The body before the else list: the else list is pushed first.
        for (const StatementList *list : {s->elseList, s->body})
            if (list)
                for (int i = list->Count() - 1; i >= 0; --i)
                    if (Statement *inner = list->items.Items()[i])
                        stack.push_back(inner);
    }
}
