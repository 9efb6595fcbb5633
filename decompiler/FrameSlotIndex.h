// Which statements of a procedure name each symbol, and which may read
// each temporary: one walk over the statements that answers the questions
// the saves search asks of every candidate slot (how many statements name
// the slot, which of them load it, whether a temporary holding its
// address is read).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/GrowableArray.h"

class BasicBlock;
class ExprNode;
class Statement;
class Symbol;
class Variable;

class FrameSlotIndex {
public:
    // A statement naming a symbol, at `index` of `block`.
    struct Occurrence {
        BasicBlock *block;
        int index;
        const Statement *statement;
    };

    // Walks every statement with a tree once. The answers hold while the
    // statement lists and trees stay as they were: a caller that removes,
    // inserts or rewrites a statement makes a new index.
    explicit FrameSlotIndex(const GrowableArray<BasicBlock *> &blocks);

    // The statements whose tree holds a node of the symbol, in block
    // order and in order within a block.
    const std::vector<Occurrence> &Naming(const Symbol *symbol) const;

    // How many statements name the variable. A temporary that only takes
    // its address and that nothing reads (the address the machine code
    // formed before the access) does not count.
    int StatementsNaming(const Variable *variable) const;

    // Whether any statement but `except` reads the temporary `place` (an
    // assignment's or pop's destination is written, not read).
    bool PlaceReadElsewhere(const ExprNode *place, const Statement *except) const;

private:
    std::unordered_map<const Symbol *, std::vector<Occurrence>> naming_;
    // Per temporary number, the statements holding a node of it, once
    // each: every statement that may read it.
    std::unordered_map<int64_t, std::vector<const Statement *>> temporaries_;
};
