// Statement: one statement of a procedure's code (assembly, expression,
// label, goto, return, if, loops, switch and case, break, continue, block,
// comment) and its C-like printer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "foundation/Address.h"

class ExprTree;
class StatementList;
class TStream;

// Statement kinds. The numbers are fixed: the decompiler builds and tests
// statements by number.
enum StatementKind : int32_t {
    kStmtAssembly = 0,   // an instruction without intermediate code
    kStmtExpression = 1,
    kStmtLabel = 2,      // expr root: a label node
    kStmtGoto = 3,       // expr root: the label node of the target
    kStmtReturn = 4,
    kStmtIf = 5,         // expr the condition, body the then-list, elseList
    kStmtDoWhile = 6,
    kStmtWhile = 7,
    kStmtFor = 8,        // init; expr; step
    kStmtSwitch = 9,
    kStmtCase = 10,
    kStmtBreak = 11,
    kStmtContinue = 12,
    kStmtBlock = 13,     // nothing in the engine makes one
    kStmtNone = 14,      // prints nothing
    kStmtComment = 15,   // the text in `comment`
};

// One statement. Statements come from the procedure's statement pool and
// are never destroyed one by one.
class Statement {
public:
    // A statement of that kind at the zero address, without trees or lists.
    explicit Statement(int32_t kind) : kind(kind) {}

    // Appends the statement's text at indentation level `level` (its
    // bodies one level deeper), with the address prefix under
    // gStatementAddresses. Printing a label adds 1 to the labels counter
    // of the current procedure's statistics.
    void Print(TStream &out, int level) const;
    void Print(std::string &out, int level) const;

    // Folds dereferences of addresses (ExprNode::FoldDerefOfAddress) in
    // the expression of expression, return, if, loop and switch
    // statements, in the condition, initialisation and step of a for
    // statement, and so on through every nested body and else list.
    void Simplify();

    // If statement: exchanges the then- and else-lists and negates the
    // condition in place.
    void SwapBranches();
    // `go` is a goto with a tree, `other` a label or a goto with a tree,
    // and both carry the same label number.
    static bool IsGotoToLabel(const Statement *go, const Statement *other);
    // `go` is a goto whose label number is `blockNumber` (labels are
    // numbered after their blocks).
    static bool IsGotoTo(const Statement *go, int blockNumber);
    // The label number of a label or goto statement; -1 for any other
    // statement or a missing tree.
    static int LabelOf(const Statement *statement);
    // Calls `visit` on each statement of `count` top statements from
    // `top` and, depth first, on those nested in them (a statement, its
    // body, then its else list), each once however often lists share it.
    static void ForEachNested(Statement *const *top, int count, const std::function<void(Statement *)> &visit);

    int32_t kind;                   // StatementKind
    uint32_t walkMark = 0;          // the number of the last marking walk that visited
                                    // it (StatementWalk.h); 0 at creation
    Address address;                // of the instruction the statement came from
    int32_t stackOffset = 0;        // stack-pointer offset at the statement
    uint8_t operandValue = 0;       // 1: an assignment of a register whose value another
                                    // statement (not a call) took as an operand
    ExprTree *expr = nullptr;       // expression, condition, value, case value or label
    ExprTree *init = nullptr;       // a for statement's initialisation
    ExprTree *step = nullptr;       // a for statement's step
    StatementList *body = nullptr;  // then-list, loop, switch, case or block body
    StatementList *elseList = nullptr;
    const char *comment = nullptr;  // a comment statement's text; not owned
};

static_assert(std::is_trivially_destructible<Statement>::value, "pooled records are never destroyed");
