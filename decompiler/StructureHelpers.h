// Small pieces the structuring steps (ProcStructure.cpp,
// ProcStructureMerge.cpp, ProcStructureScopes.cpp) share: a block's last
// statement, the goto test, the negation of a statement's own condition,
// and a block's label and statements appended to a list.
#pragma once

#include "decompiler/BasicBlock.h"
#include "ir/Statement.h"

class Proc;
class StatementList;

// The block's last statement; none when it has none.
inline Statement *LastOf(const BasicBlock *block)
{
    return block->statements.IsEmpty() ? nullptr : block->statements.At(block->statements.Count() - 1);
}

// A goto statement that names a label.
inline bool IsGoto(const Statement *s) { return s && s->kind == kStmtGoto && Statement::LabelOf(s) >= 0; }

// Negates the statement's condition on a copy of its own: the propagation
// steps may share the condition's nodes with other statements, which must
// keep their meaning.
void NegateOwnCondition(Statement *s);

// Appends a label statement for the block (made by the procedure) unless
// the block's own first statement is already its label; false when none
// was appended.
bool AddBlockLabel(Proc &proc, StatementList &list, const BasicBlock *block);
// Appends the block's statements in order; the block keeps them.
void AppendBlockStatements(StatementList &list, const BasicBlock *block);
