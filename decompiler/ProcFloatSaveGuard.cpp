// The guard around the floating-point part of a variadic procedure's
// register save area. PowerPC code compiled by gcc stores f1-f8 there only
// when the caller says it passed floating-point arguments in registers, a
// bit of cr1 the caller sets ("creqv 6,6,6" or "crxor 6,6,6") and the
// procedure tests before anything writes it:
//
//   if (__cr1 != 0) goto L2; _v80 = __f1; ... _v24 = __f8; L2: ...
//     =>  _v80 = __f1; ... _v24 = __f8; ...
//
// The stores then stand with those of the integer argument registers: the
// slots are read by va_arg only for arguments the caller passed, so
// storing them always changes nothing a program sees.
#include "binfile/BinaryFile.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "ircore/Location.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

const Register *RegisterOf(Processor &cpu, const ExprNode *node)
{
    if (!ExprNode::IsRegister(node) || (node->payload.location->flags & kLocMemory))
        return nullptr;
    const int number = ExprNode::RegisterNumber(node);
    return number >= 0 && number < cpu.GetRegisterCount() ? cpu.GetRegister(number) : nullptr;
}

// The flags register a branch tests against 0 ("if (__cr1 != 0) goto L"),
// -1 for any other statement.
int TestedFlags(Processor &cpu, const Statement *statement)
{
    const ExprNode *root = RootOf(statement);
    if (!root || root->kind != kExprCondGoto || !root->right || root->right == root)
        return -1;
    const ExprNode *condition = root->right;
    if ((condition->kind != kExprEq && condition->kind != kExprNe) || !condition->right ||
        !ExprNode::IsConstantValue(condition->right) || ExprNode::ConstantValue(condition->right) != 0)
        return -1;
    const Register *reg = RegisterOf(cpu, condition->left);
    return reg && (reg->flags & kRegFlags) ? ExprNode::RegisterNumber(condition->left) : -1;
}

// Whether a statement of the procedure writes register `reg` (its root).
bool Written(Processor &cpu, const GrowableArray<BasicBlock *> &blocks, int reg)
{
    const int root = cpu.GetRootRegister(reg);
    bool written = false;
    for (const BasicBlock *block : blocks) {
        if (!block)
            continue;
        for (const Statement *s : block->statements) {
            if (s && s->kind == kStmtAssembly)
                return true;
            ExprNode::VisitPreOrder(ExpressionOrConditionRoot(s), [&](ExprNode *node) {
                if (written)
                    return ExprNode::Walk::kSkip;
                if ((node->kind == kExprAssign || node->kind == kExprPop) && node->left && node->left != node &&
                    ExprNode::IsRegister(node->left) &&
                    cpu.GetRootRegister(ExprNode::RegisterNumber(node->left)) == root)
                    written = true;
                return ExprNode::IsPlaceNode(node) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            if (written)
                return true;
        }
    }
    return false;
}

// Whether the block holds only stores of floating-point registers into
// memory (at least one) and the temporaries of their addresses.
bool SavesFloatRegisters(Processor &cpu, const BasicBlock &block)
{
    int stores = 0;
    for (const Statement *s : block.statements) {
        if (!s || s->kind != kStmtExpression)
            return false;
        const ExprNode *root = RootOf(s);
        if (!root)
            continue;
        if (root->kind != kExprAssign || !root->left || root->left == root || !root->right || root->right == root)
            return false;
        if (IsTempNode(root->left))
            continue;
        const Register *value = RegisterOf(cpu, root->right);
        if (root->left->kind != kExprDeref || !value || !(value->flags & kRegFloat))
            return false;
        ++stores;
    }
    return stores > 0;
}

} // namespace

bool Proc::DropFloatSaveGuard()
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu || (!variadic && !variadicRegisters))
        return false;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block || block->statements.IsEmpty() || block->successors.Count() != 2)
            continue;
        const int last = block->statements.Count() - 1;
        const int flags = TestedFlags(*cpu, block->statements.At(last));
        if (flags < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            BasicBlock *saves = block->successors.At(i);
            BasicBlock *past = block->successors.At(1 - i);
            if (!saves || !past || saves == past || saves->predecessors.Count() != 1 ||
                saves->successors.Count() != 1 || saves->successors.At(0) != past ||
                !SavesFloatRegisters(*cpu, *saves) || Written(*cpu, analysis_.blocks, flags))
                continue;
            block->statements.RemoveAt(last);
            block->successors.RemoveAt(1 - i);
            const int pred = past->predecessors.IndexOf(block);
            if (pred >= 0)
                past->predecessors.RemoveAt(pred);
            return true;
        }
    }
    return false;
}
