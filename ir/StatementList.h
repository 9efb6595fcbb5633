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
    // cannot grow. The array doubles, its new part cleared.
    bool Add(Statement *statement) { return items.Append(statement); }
    int Count() const { return items.Count(); }
    bool IsEmpty() const { return items.IsEmpty(); }
    // The statement at `index`; none after "out of bounds access".
    Statement *At(int index) const { return items.At(index); }

    // Appends one statement; the array doubles when full.
    bool Append(Statement *statement) { return Add(statement); }
    // Appends 4 blanks per level, at most kMaxIndent levels.
    static void PrintIndent(TStream &out, int level);
    static void PrintIndent(std::string &out, int level);
    // Every statement in order at that level.
    void Print(TStream &out, int level) const;

    // --- Simplification (StatementListSimplify.cpp) ---
    // The first (last) statement that is neither a label nor an empty
    // expression statement; none when there is none.
    Statement *FirstReal() const;
    Statement *LastReal() const;

    // Rebuilds the label table from `list` (SimplifyPass), then simplifies
    // it: redundant gotos and labels go, unreachable code after gotos is
    // emptied, gotos in loops become break and continue, infinite loops
    // with an exit test at either end become while and do-while loops.
    // Not reentrant: the label table is shared.
    static void SimplifyAll(StatementList *list);
    // Records every label of `list`, at any depth, in the label table,
    // and every statement that targets one: a goto, and a statement whose
    // expressions name the label (a conditional goto or a goto list in an
    // expression statement).
    static void SimplifyPass(StatementList *list);
    // One simplification pass over `list` and the lists nested in it.
    static void Simplify(StatementList *list);
    // Takes goto `go`, or the labels a statement's expressions name, out
    // of the labels' goto lists.
    static void RemoveGotoReference(Statement *go);
    // When no goto targets label `number`, its label statement becomes an
    // empty expression statement.
    static void DropUnusedLabel(int number);
    // The same for a label statement (other statements are left alone).
    static void DropLabelIfUnused(Statement *label);
    // Gotos in `list` (and in its ifs and switches, not in nested loops) to
    // `breakLabel` become break, to `continueLabel` continue (either may be
    // -1: none).
    static void ConvertLoopGotos(StatementList *list, int breakLabel, int continueLabel);
    // Each goto (at any depth) to a label followed in its list by a short
    // run of plain statements ending in a return is replaced by copies of
    // those statements; labels left without gotos are dropped. Uses the
    // label table of the last SimplifyAll. True when a goto was replaced
    // (StatementListTails.cpp).
    static bool CopyReturnTails(StatementList *list);

    Statement *owner = nullptr;        // the statement whose list it is, or none
    GrowableArray<Statement *> items;  // the statements, in order
    uint32_t reserved = 0;             // cleared at creation, not used here
};
