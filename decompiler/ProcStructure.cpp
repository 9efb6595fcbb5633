// The if-statement step of structuring: every block starts with its label
// and ends with an explicit transfer.
//
//   (one successor S)        ...; goto(T)       => ...; goto L(S)
//                            ...; x             => ...; x; goto L(S)
//                            ...; goto(*M)      => unchanged (through memory)
//   (jump table)             goto(T)[A, B, C]   => switch(I) { case 0: goto L(A); ... }
//                            (I the index scaled in T, or in the temporary T
//                            reads; T itself when it shows none)
//   (two successors)         if (c) goto T      => if(c) { goto L(first) } else { goto L(second) }
// with the condition rewrites
//   compare(a, b) OP 0   => a OP b          (OP unsigned for an unsigned compare)
//   (a - b) == 0         => a == b          (a - b) != 0  => a != b
//   (a < b) != 0         => a < b           (a < b) == 0  => !(a < b), negated in place
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/discovery/WalkRecords.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"

namespace {

Statement *NewGotoStatement(Proc &proc, const BasicBlock *target, Address address)
{
    return proc.NewLabelStatement(kStmtGoto, target ? target->number : -1, address);
}

bool IsComparison(uint32_t kind) { return IsRelationKind(kind); }
bool IsRelational(uint32_t kind) { return IsRelationKind(kind) && kind != kExprEq && kind != kExprNe; }

bool IsZero(const ExprNode *node)
{
    return ExprNode::IsConstant(node) && ExprNode::ConstantValue(node) == 0;
}

// The condition of a branch, in the forms the printer reads best.
ExprNode *SimplifyCondition(ExprNode *condition)
{
    if (!condition)
        return condition;
    // compare(a, b) OP 0 => a OP b
    if (IsComparison(condition->kind) && condition->left && condition->left->kind == kExprCompare &&
        IsZero(condition->right)) {
        ExprNode *compare = condition->left;
        condition->left = compare->left;
        condition->right = compare->right;
        if (compare->flags & ExprNode::kUnsignedCompare)
            condition->kind = UnsignedRelationKind(condition->kind);
        if (compare->flags & ExprNode::kFloatCompare) {
            condition->kind = SignedRelationKind(condition->kind);
            condition->flags |= ExprNode::kFloatCompare;
        }
    }
    if ((condition->kind == kExprEq || condition->kind == kExprNe) && IsZero(condition->right) &&
        condition->left) {
        // The operand may be shared with the statement that computed it
        // (propagation substitutes the node itself): the condition gets a
        // node of its own.
        ExprNode *left = condition->left;
        if (left->kind == kExprSub || IsRelational(left->kind)) {
            ExprNode *own = CurrentProcContext().NewNode(left->kind);
            *own = *left;
            if (left->kind == kExprSub)
                own->kind = condition->kind;
            else if (condition->kind == kExprEq)
                ExprNode::NegateCondition(own);
            return own;
        }
    }
    return condition;
}

// The block's statements end with an expression statement whose root is
// of that kind.
bool EndsWithNode(const Statement *s, uint32_t kind)
{
    return s && s->kind == kStmtExpression && s->expr && s->expr->root && s->expr->root->kind == kind;
}

// A goto for one jump-table entry: to the label of a block of this
// procedure, or, for a target outside it, a goto naming the target.
Statement *NewCaseGoto(Proc &proc, const ExprNode *entry, Address address)
{
    ProcContext &context = CurrentProcContext();
    if (entry->kind == kExprLabel)
        return proc.NewLabelStatement(kStmtGoto, entry->payload.label, address);
    ExprNode *target = ExprNode::Clone(entry);
    ExprNode *go = context.NewNode(kExprGoto);
    go->left = target;
    Statement *statement = context.NewStatement(kStmtExpression);
    statement->expr = context.NewExprTree(go);
    statement->address = address;
    return statement;
}

// The index of a table entry in the jump's destination: X of the first
// X * 2, 4 or 8 (or X << 1, 2 or 3) it holds; none when it holds no scaled
// index.
ExprNode *TableIndex(ExprNode *target)
{
    ExprNode *index = nullptr;
    ExprNode::VisitPreOrder(target, [&index](ExprNode *node) {
        if (index)
            return ExprNode::Walk::kSkip;
        if (node->left && ExprNode::IsConstant(node->right)) {
            const int64_t k = ExprNode::ConstantValue(node->right);
            if ((node->kind == kExprMul && (k == 2 || k == 4 || k == 8)) ||
                ((node->kind == kExprShl || node->kind == kExprShl2) && k >= 1 && k <= 3))
                index = node->left;
        }
        return ExprNode::Walk::kDescend;
    });
    return index;
}

bool IsTemporaryNode(const ExprNode *node)
{
    return node && node->kind == kExprLocation && node->payload.location &&
           node->payload.location->kind == kLocTemp;
}

// The value the procedure assigns to temporary `temp` when it assigns it
// exactly once; none otherwise.
ExprNode *SingleValue(const Proc &proc, const ExprNode *temp)
{
    ExprNode *value = nullptr;
    int count = 0;
    for (const BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (const Statement *s : block->statements) {
            const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
            if (root && root->kind == kExprAssign && ExprNode::SameTree(root->left, temp)) {
                value = root->right;
                if (++count > 1)
                    return nullptr;
            }
        }
    }
    return value;
}

// The table index when the destination reads it through a temporary that
// holds the scaled index (t = X << 2; goto *(table + t)): X, when X is a
// temporary assigned once as well, so that it holds the index wherever the
// switch stands.
ExprNode *ScaledTemporaryIndex(const Proc &proc, ExprNode *target)
{
    ExprNode *index = nullptr;
    ExprNode::VisitPreOrder(target, [&](ExprNode *node) {
        if (index)
            return ExprNode::Walk::kSkip;
        if (IsTemporaryNode(node)) {
            ExprNode *value = SingleValue(proc, node);
            ExprNode *scaled = value ? TableIndex(value) : nullptr;
            if (scaled && scaled == value->left && IsTemporaryNode(scaled) && SingleValue(proc, scaled))
                index = scaled;
            return ExprNode::Walk::kSkip;
        }
        return ExprNode::Walk::kDescend;
    });
    return index;
}

// switch (index) { case 0: goto ...; case 1: ... } from a jump-table goto:
// the switch tests the table's index (the value the range check bounds),
// or the destination itself when no index shows in it.
Statement *NewSwitch(Proc &proc, Statement *s)
{
    ProcContext &context = CurrentProcContext();
    ExprNode *go = s->expr->root;
    Statement *sw = context.NewStatement(kStmtSwitch);
    sw->address = s->address;
    ExprNode *tested = TableIndex(go->left);
    if (!tested)
        tested = ScaledTemporaryIndex(proc, go->left);
    sw->expr = context.NewExprTree(tested ? ExprNode::Clone(tested) : go->left);
    sw->body = context.NewStatementList(sw);
    NodeSet chain;
    chain.Insert(go);
    int64_t index = 0;
    for (const ExprNode *entry = go->right; entry && chain.Insert(entry); entry = entry->right, ++index) {
        Statement *label = context.NewStatement(kStmtCase);
        label->address = s->address;
        ExprNode *value = context.NewNode(kExprConstant);
        value->payload.value = index;
        label->expr = context.NewExprTree(value);
        label->body = context.NewStatementList(label);
        label->body->Add(NewCaseGoto(proc, entry, s->address));
        sw->body->Add(label);
    }
    return sw;
}

} // namespace

void Proc::CreateIfStatements()
{
    ProcContext &context = CurrentProcContext();
    for (int b = 0; b < analysis_.blocks.Count(); ++b) {
        BasicBlock *block = analysis_.blocks.At(b);
        if (!block)
            continue;
        GrowableArray<Statement *> &list = block->statements;
        const Statement *first = list.IsEmpty() ? nullptr : list.At(0);
        if (!first || first->kind != kStmtLabel)
            list.InsertAt(0, NewLabelStatement(kStmtLabel, block->number, first ? first->address : Address()));

        const int last = list.Count() - 1;
        Statement *s = last >= 0 ? list.At(last) : nullptr;
        const int successors = block->successors.Count();
        if (successors == 0 || !s)
            continue;

        if (successors == 1) {
            if (s->kind == kStmtGoto)
                continue;
            Statement *go = NewGotoStatement(*this, block->successors.At(0), s->address);
            if (EndsWithNode(s, kExprGoto)) {
                const ExprNode *target = s->expr->root->left;
                if (!target || target->kind != kExprDeref)
                    list.Set(last, go);
                // A goto through memory stays as it is.
                continue;
            }
            list.Append(go);
            continue;
        }

        if (EndsWithNode(s, kExprGoto) && block->walkerBlock && block->walkerBlock->end) {
            list.Append(NewSwitch(*this, s));
            s->expr = nullptr;
            continue;
        }

        if (successors == 2 && EndsWithNode(s, kExprCondGoto)) {
            Statement *branch = context.NewStatement(kStmtIf);
            branch->address = s->address;
            branch->expr = context.NewExprTree(SimplifyCondition(s->expr->root->right));
            branch->body = context.NewStatementList(branch);
            branch->elseList = context.NewStatementList(branch);
            branch->body->Add(NewGotoStatement(*this, block->successors.At(0), s->address));
            branch->elseList->Add(NewGotoStatement(*this, block->successors.At(1), s->address));
            list.Set(last, branch);
        }
    }
}
