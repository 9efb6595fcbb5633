// The use and definition sets of expression trees, by the location index
// of the current data-flow object, and ExprTree::ComputeUsesDefs.
//
// Uses, by node:
//   47-49 location           its index (a memory reference reads its
//                            register or temporary too)
//   x = v, x a location (49) v; x itself when x is a memory reference or
//                            part of a larger register
//   f(args)                  args; a procedure f: its input registers and
//                            the larger registers of its changed partial
//                            ones; another symbol: nothing; else f
//   return v / return        v / the procedure's output registers
//   push v                   v, the stack pointer
//   pop x                    the stack pointer; x as for an assignment
//   any other node           its operands
// Definitions, by node (every node of the tree):
//   x = v, x a location      x's index, unless x is a memory reference
//   f(args), f a procedure   its changed registers
//   return                   every temporary
//   push v                   the stack pointer
//   pop x                    x as for an assignment, the stack pointer
#include <vector>

#include "decompiler/Proc.h"
#include "ir/BitSet.h"
#include "ir/DataFlow.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Location.h"
#include "ir/NodeSet.h"

namespace {

bool IsLocationNode(const ExprNode *node)
{
    return node && (node->kind == kExprLocation || node->kind == kExprParamLocation || node->kind == kExprTemp);
}

bool IsMemoryReference(const ExprNode *node)
{
    return node && (node->kind == kExprLocation || node->kind == kExprParamLocation) && node->payload.location &&
           (node->payload.location->flags & kLocMemory);
}

// The procedure a call's callee names, or none.
Proc *CalleeProc(const ExprNode *callee)
{
    if (!callee || callee->kind != kExprSymbol || !callee->payload.symbol ||
        callee->payload.symbol->kind != kSymProc)
        return nullptr;
    return dynamic_cast<Proc *>(callee->payload.symbol);
}

void SetIndex(BitSet &set, int index)
{
    if (index >= 0)
        set.Set(static_cast<uint32_t>(index));
}

// What writing the location node `target` reads: its register or temporary
// when it is a memory reference, the whole register when it is part of one.
void WriteUses(const DataFlow &df, const ExprNode *target, BitSet &set)
{
    int index = df.NodeIndex(target);
    if (index < 0)
        return;
    if (IsMemoryReference(target))
        SetIndex(set, index);
    else if (target->kind != kExprTemp && target->payload.location &&
             target->payload.location->kind == kLocRegister && df.IsPartialRegister(target->payload.location->reg))
        SetIndex(set, index);
}

// What writing the location node `target` defines.
void WriteDefs(const DataFlow &df, const ExprNode *target, BitSet &set)
{
    if (IsLocationNode(target) && !IsMemoryReference(target))
        SetIndex(set, df.NodeIndex(target));
}

} // namespace

void ExprNode::CollectUses(const ExprNode *tree, BitSet &set)
{
    DataFlow *df = CurrentDataFlow();
    if (!tree || !df || !df->Usable())
        return;
    std::vector<const ExprNode *> stack{tree};
    NodeSet seen;
    auto push = [&](const ExprNode *parent, const ExprNode *child) {
        if (child && child != parent)
            stack.push_back(child);
    };
    while (!stack.empty()) {
        const ExprNode *n = stack.back();
        stack.pop_back();
        if (!seen.Insert(n))
            continue;
        switch (n->kind) {
        case kExprTemp:
        case kExprParamLocation:
        case kExprLocation:
            SetIndex(set, df->NodeIndex(n));
            break;
        case kExprAssign:
            if (n->left && n->left->kind == kExprLocation) {
                WriteUses(*df, n->left, set);
                push(n, n->right);
            } else {
                push(n, n->right);
                push(n, n->left);
            }
            break;
        case kExprReturn:
            if (n->left)
                push(n, n->left);
            else
                df->AddReturnUses(set);
            break;
        case kExprCall:
            push(n, n->right);
            if (n->left && n->left->kind == kExprSymbol) {
                if (Proc *callee = CalleeProc(n->left)) {
                    df->AddInputRegs(callee, set);
                    BitSet changed(static_cast<uint32_t>(df->nLocs));
                    df->AddChangedRegs(callee, changed, &set);
                }
            } else {
                push(n, n->left);
            }
            break;
        case kExprPush:
            push(n, n->left);
            SetIndex(set, df->StackPointerIndex());
            break;
        case kExprPop:
            SetIndex(set, df->StackPointerIndex());
            if (IsLocationNode(n->left))
                WriteUses(*df, n->left, set);
            else
                push(n, n->left);
            break;
        case kExprCondGoto:
            // The target (payload) is a label, not an operand.
        default:
            push(n, n->right);
            push(n, n->left);
            break;
        }
    }
}

void ExprNode::CollectDefs(const ExprNode *tree, BitSet &set)
{
    DataFlow *df = CurrentDataFlow();
    if (!tree || !df || !df->Usable())
        return;
    std::vector<const ExprNode *> stack{tree};
    NodeSet seen;
    while (!stack.empty()) {
        const ExprNode *n = stack.back();
        stack.pop_back();
        if (!seen.Insert(n))
            continue;
        switch (n->kind) {
        case kExprAssign:
            WriteDefs(*df, n->left, set);
            break;
        case kExprCall:
            if (Proc *callee = CalleeProc(n->left))
                df->AddChangedRegs(callee, set, nullptr);
            break;
        case kExprReturn:
            df->AddStackSlots(set);
            break;
        case kExprPush:
            SetIndex(set, df->StackPointerIndex());
            break;
        case kExprPop:
            WriteDefs(*df, n->left, set);
            SetIndex(set, df->StackPointerIndex());
            break;
        default:
            break;
        }
        // Every node of the tree counts (a sequence holds several
        // assignments); location nodes have no operands worth walking.
        if (IsLocationNode(n))
            continue;
        if (n->left && n->left != n)
            stack.push_back(n->left);
        if (n->right && n->right != n)
            stack.push_back(n->right);
    }
}

void ExprTree::ComputeUsesDefs(DataFlow *dataFlow)
{
    SetCurrentDataFlow(dataFlow);
    if (!root || !dataFlow || !dataFlow->Usable())
        return;
    defs = dataFlow->NewBitSet();
    uses = dataFlow->NewBitSet();
    ExprNode::CollectUses(root, *uses);
    ExprNode::CollectDefs(root, *defs);
}
