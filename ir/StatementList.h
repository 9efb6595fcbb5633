// StatementList: a growable list of statements (a basic block's code, the
// body of a loop or an if), with the indentation of the statement printer.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/GrowableArray.h"

class Statement;
class TStream;

// The list owns its item array, not the statements. Lists taken from a
// procedure's pool are never destroyed: the procedure context that made
// them frees their arrays when the analysis is dropped (ProcContext).
class StatementList {
public:
    // Indentation levels printed at most (4 blanks each).
    static constexpr int kMaxIndent = 63;

    explicit StatementList(Statement *owner = nullptr) : owner(owner) {}
    StatementList(const StatementList &) = delete;
    StatementList &operator=(const StatementList &) = delete;

    // Appends the statement; false (after "out of memory") when the list
    // cannot grow. The array grows by 128 cleared entries.
    bool Add(Statement *statement) { return items.Append(statement); }
    int Count() const { return items.Count(); }
    bool IsEmpty() const { return items.IsEmpty(); }
    // The statement at `index`; none after "out of bounds access".
    Statement *At(int index) const { return items.At(index); }

    // Appends 4 blanks per level, at most kMaxIndent levels.
    static void PrintIndent(TStream &out, int level);
    static void PrintIndent(std::string &out, int level);
    // Every statement in order at that level.
    void Print(TStream &out, int level) const;

    Statement *owner = nullptr;        // the statement whose list it is, or none
    GrowableArray<Statement *> items;  // the statements, in order
    uint32_t reserved = 0;             // cleared at creation, not used here
};
