// Selects from branches: a conditional branch around blocks that do
// nothing but give one register a constant becomes a select assignment,
// so that a later test of that register reads the branch's condition.
//
//   if (c) goto T; x = k1; goto J; T: x = k2; J: ...   =>  x = c ? k2 : k1; J: ...
//   if (c) goto T; J: ...; T: x = k; goto J            =>  x = c ? k : x; J: ...
//   if (c) goto J; x = k; J: ...                       =>  x = c ? x : k; J: ...
//
// The arms leave the block list (their statements gone, their edges
// detached); the branch's block goes on to the join.
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"

namespace {

// A goto to the block numbered `number`.
bool IsGotoTo(const ExprNode *root, int number)
{
    return root && root->kind == kExprGoto && root->left && root->left != root && root->left->kind == kExprLabel &&
           root->left->payload.label == number && !root->right;
}

// A register (not memory) assigned a constant: "x = k".
bool IsConstantToRegister(const ExprNode *root)
{
    return root && root->kind == kExprAssign && root->left && root->right && root->left != root &&
           root->right != root && ExprNode::IsRegister(root->left) &&
           !(root->left->payload.location->flags & kLocMemory) && ExprNode::IsConstant(root->right);
}

bool SameRegister(const ExprNode *a, const ExprNode *b)
{
    return ExprNode::RegisterNumber(a) == ExprNode::RegisterNumber(b) &&
           a->payload.location->size == b->payload.location->size;
}

// An arm of a branch from `head`: reached from it alone, going on to one
// block, its statements one "x = k" and at most a goto to that block.
struct Arm {
    BasicBlock *block = nullptr;
    ExprNode *assign = nullptr;       // x = k
    Statement *jump = nullptr;        // the goto to the join, if any
    BasicBlock *join = nullptr;
};

bool ReadArm(BasicBlock *block, const BasicBlock *head, Arm &arm)
{
    if (!block || block == head || block->predecessors.Count() != 1 || block->predecessors.At(0) != head ||
        block->successors.Count() != 1)
        return false;
    arm.block = block;
    arm.join = block->successors.At(0);
    if (!arm.join || arm.join == block || arm.join == head)
        return false;
    for (Statement *statement : block->statements) {
        if (statement && ((statement->kind == kStmtExpression && (!statement->expr || !statement->expr->root)) ||
                          statement->kind == kStmtLabel))
            continue;
        ExprNode *root = RootOf(statement);
        if (!arm.assign && !arm.jump && IsConstantToRegister(root)) {
            arm.assign = root;
            continue;
        }
        if (!arm.jump && IsGotoTo(root, arm.join->number)) {
            arm.jump = statement;
            continue;
        }
        return false;
    }
    return arm.assign != nullptr;
}

} // namespace

void Proc::SelectsFromBranches()
{
    ProcScope current(this);
    // From the last block back: an inner branch, usually after the outer
    // one, becomes a select first and so may leave an arm of the outer.
    for (int h = analysis_.blocks.Count() - 1; h >= 0; --h) {
        BasicBlock *head = analysis_.blocks.At(h);
        if (!head || head->successors.Count() != 2 || head->statements.IsEmpty())
            continue;
        Statement *branch = head->statements.At(head->statements.Count() - 1);
        ExprNode *root = RootOf(branch);
        if (!root || root->kind != kExprCondGoto || !root->right || root->right == root || !root->right->left)
            continue;
        // Branch targets first, the fall-through last.
        BasicBlock *taken = head->successors.At(0), *fall = head->successors.At(1);
        const ExprNode *target = root->payload.target;
        if (!taken || !fall || taken == fall || !target || target->kind != kExprLabel ||
            target->payload.label != taken->number)
            continue;
        Arm takenArm, fallArm;
        const bool takenIsArm = ReadArm(taken, head, takenArm);
        const bool fallIsArm = ReadArm(fall, head, fallArm);
        ExprNode *x = nullptr, *whenTaken = nullptr, *otherwise = nullptr;
        BasicBlock *join = nullptr;
        if (takenIsArm && fallIsArm && takenArm.join == fallArm.join &&
            SameRegister(takenArm.assign->left, fallArm.assign->left)) {
            x = takenArm.assign->left;
            whenTaken = takenArm.assign->right;
            otherwise = fallArm.assign->right;
            join = takenArm.join;
        } else if (takenIsArm && takenArm.join == fall) {
            x = takenArm.assign->left;
            whenTaken = takenArm.assign->right;
            join = fall;
        } else if (fallIsArm && fallArm.join == taken) {
            x = fallArm.assign->left;
            otherwise = fallArm.assign->right;
            join = taken;
        } else {
            continue;
        }
        auto place = [&]() {
            ExprNode *copy = ExprNode::Clone(x);
            copy->left = copy->right = nullptr;
            copy->payload.location = NewLocation(kLocRegister);
            *copy->payload.location = *x->payload.location;
            NoteLocationNode(copy);
            return copy;
        };
        ExprNode *values = NewExprNode(kExprSelect);
        values->left = whenTaken ? whenTaken : place();
        values->right = otherwise ? otherwise : place();
        ExprNode *select = NewExprNode(kExprSelect);
        select->left = root->right;
        select->right = values;
        select->size = x->size;
        ExprNode *assign = NewExprNode(kExprAssign);
        assign->left = place();
        assign->right = select;
        assign->size = x->size;
        branch->expr = NewExprTree(assign);

        // The arms go; the head goes on to the join.
        Statement *jump = nullptr;
        for (Arm *arm : {&takenArm, &fallArm}) {
            if (!arm->block || arm->join != join || (arm->block != taken && arm->block != fall))
                continue;
            if (!(arm == &takenArm ? takenIsArm : fallIsArm))
                continue;
            if (!jump)
                jump = arm->jump;
            RemoveBlock(arm->block);
            arm->block->statements.RemoveAll();
            const int at = analysis_.blocks.IndexOf(arm->block);
            if (at >= 0) {
                analysis_.blocks.RemoveAt(at);
                if (at < h)
                    --h;
            }
        }
        head->successors.Clear();
        head->successors.Append(join);
        BasicBlock::AppendOnce(join->predecessors, head);
        // Unless the join follows the head, the head jumps to it.
        const int next = analysis_.blocks.IndexOf(head) + 1;
        if (jump && (next >= analysis_.blocks.Count() || analysis_.blocks.At(next) != join))
            head->statements.Append(jump);
    }
}
