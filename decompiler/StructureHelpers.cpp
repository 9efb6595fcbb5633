// The structuring steps' shared pieces (StructureHelpers.h) and
// Proc::NewLabelStatement, the one maker of label and goto statements.
#include "decompiler/StructureHelpers.h"

#include "decompiler/Proc.h"
#include "decompiler/StructScope.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/StatementList.h"

// A single kExprLabel node carrying the label number is the tree's root, whether the statement is
// a label or a goto.
Statement *Proc::NewLabelStatement(int32_t kind, int32_t label, Address address)
{
    ExprNode *node = NewExprNode(kExprLabel);
    node->payload.label = label;
    Statement *statement = NewStatement(kind);
    statement->expr = NewExprTree(node);
    statement->address = address;
    return statement;
}

// The root is replaced by a copy before negating, so that statements sharing nodes of this
// condition keep their meaning. A statement without a tree or root is left alone.
void NegateOwnCondition(Statement *s)
{
    if (!s || !s->expr || !s->expr->root)
        return;
    s->expr->root = CopyForNegation(s->expr->root);
    ExprNode::NegateCondition(s->expr->root);
}

// Same test as StatementList::AddBlockLabel, so no block gets its label twice. The statement comes
// from the procedure's own maker, not the current context.
bool AddBlockLabel(Proc &proc, StatementList &list, const BasicBlock *block)
{
    if (!block)
        return false;
    const Statement *first = block->statements.IsEmpty() ? nullptr : block->statements.At(0);
    if (first && first->kind == kStmtLabel && Statement::LabelOf(first) == block->number)
        return false;
    return list.Add(proc.NewLabelStatement(kStmtLabel, block->number, first ? first->address : Address()));
}

// The list reserves room for the whole block first, then adds the block's own statement pointers
// in order.
void AppendBlockStatements(StatementList &list, const BasicBlock *block)
{
    if (!block)
        return;
    list.items.ReserveMore(block->statements.Count());
    for (Statement *statement : block->statements)
        list.Add(statement);
}
