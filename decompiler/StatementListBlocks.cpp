// StatementList: appending a block's label and statements to a list, as the
// structuring step builds its nested lists.
#include "decompiler/BasicBlock.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"

// A block whose first statement already carries its own number as a label gets no second label.
// Otherwise the new label, made in the current procedure's context, takes the first statement's
// address, or an empty Address for an empty block.
bool StatementList::AddBlockLabel(const BasicBlock *block)
{
    if (!block)
        return false;
    const Statement *first = block->statements.IsEmpty() ? nullptr : block->statements.At(0);
    if (first && first->kind == kStmtLabel && Statement::LabelOf(first) == block->number)
        return false;
    ProcContext &context = CurrentProcContext();
    ExprNode *label = context.NewNode(kExprLabel);
    label->payload.label = block->number;
    Statement *statement = context.NewStatement(kStmtLabel);
    statement->expr = context.NewExprTree(label);
    statement->address = first ? first->address : Address();
    return Add(statement);
}

// Room is reserved once for the whole block. The same statement pointers are added, so the block
// and the list share them.
void StatementList::AppendBlockStatements(const BasicBlock *block)
{
    if (!block)
        return;
    items.ReserveMore(block->statements.Count());
    for (Statement *statement : block->statements)
        Add(statement);
}
