// StructScope: one pending piece of work of the structuring walk, and the
// walk's state (the scope stack, every scope made, the result list) that
// the structuring step owns while it runs.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

class BasicBlock;
class ExprNode;
class Loop;
class MergeWorkList;
class StatementList;

// A block to structure into a list; a loop scope also names its loop.
struct StructScope {
    BasicBlock *block = nullptr;  // none: the scope is skipped
    StatementList *list = nullptr; // where the block's statements go; none: nowhere
    Loop *loop = nullptr;         // a loop scope's loop
    BasicBlock *header = nullptr; // a loop scope's header, latch and follow
    BasicBlock *latch = nullptr;
    BasicBlock *follow = nullptr;
};

// The state of one structuring run.
struct StructureState {
    std::vector<StructScope *> stack;                       // pending scopes, last in first out
    std::vector<std::unique_ptr<StructScope>> made;          // every scope made
    std::unordered_map<const BasicBlock *, int> pending;     // block -> scopes on the stack naming it
    StatementList *result = nullptr;                         // the procedure's structured list
    MergeWorkList *work = nullptr;                           // blocks worth trying while merging; none: all

    // A new scope, recorded for release at the end.
    StructScope *New(BasicBlock *block, StatementList *list);
    void Push(StructScope *scope);
    // The last scope pushed; none (after "pop from an empty stack") when
    // the stack is empty.
    StructScope *Pop();
};

// A copy of the condition's nodes that negating it changes (the logical
// operators and their operands, down to the comparisons), sharing the rest:
// the propagation steps may share a condition's nodes with other
// statements, which must keep their meaning when the condition is negated.
ExprNode *CopyForNegation(ExprNode *condition);
