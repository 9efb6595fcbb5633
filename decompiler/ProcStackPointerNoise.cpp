// Stack-pointer noise: in a procedure whose frame slots are variables, the
// stack-pointer adjustments, the pops into registers that nothing reads
// afterwards and the pushes that only keep the stack aligned (argument
// clean-up after calls) go, when nothing else left reads or moves the
// stack pointer.
//
//   f(a); sp = sp + 8; ...   =>  f(a); ...
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/StackStatements.h"
#include "decompiler/FrameStatements.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "ircore/BitSet.h"
#include "ircore/Intrinsic.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ir/Statement.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"

using namespace frame_statements;

namespace {

// Whether the tree has an effect beyond the value it makes: a call, an
// assignment, a push or pop inside it.
bool HasEffects(ExprNode *tree)
{
    bool effects = false;
    ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
        if (n->kind == kExprCall || n->kind == kExprAssign || n->kind == kExprPush || n->kind == kExprPop)
            effects = true;
        return effects ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return effects;
}

// "sp = sp + c" or "sp = sp - c" with a constant c; the stack pointer
// rounded down ("sp = sp & -16"); or the stack pointer set from the frame:
// "sp = fp - c", "sp = &v" of a frame variable (the restore before the
// pops of saved registers).
bool IsStackStep(const ExprNode *root)
{
    int64_t c = 0;
    bool added = false;
    if (!root || root->kind != kExprAssign || !ExprNode::IsStackPointer(root->left) ||
        ExprNode::IsMemoryReference(root->left))
        return false;
    const ExprNode *value = SkipCasts(root->right);
    if (RegisterArithmetic(value, ExprNode::IsStackPointer, c, added) ||
        RegisterArithmetic(value, ExprNode::IsFrameRegister, c, added) || ExprNode::IsFrameRegister(value))
        return true;
    if (value && value->kind == kExprAnd && ExprNode::IsStackPointer(value->left) &&
        !ExprNode::IsMemoryReference(value->left) && ExprNode::IsConstant(value->right))
        return true;
    if (!value || value->kind != kExprAddressOf || !value->left || value->left->kind != kExprSymbol)
        return false;
    const Symbol *symbol = value->left->GetSymbol();
    if (!symbol || symbol->kind != kSymVariable)
        return false;
    const Variable *variable = static_cast<const Variable *>(symbol);
    const VarLocation *first = variable->locations.IsEmpty() ? nullptr : variable->locations.At(0);
    return first && first->location && first->location->kind == kLocFrame;
}

// Whether the next call of the block after the push at `index` may
// take the pushed slot as an argument: it lies within the stack
// arguments the callee is known to take, or the callee does not tell
// how many it takes.
bool NextCallTakesSlot(const Proc &proc, const BasicBlock *block, int index)
{
    const Processor *cpu = proc.file ? proc.file->processor : nullptr;
    const Statement *push = block->statements.At(index);
    const ExprNode *pushed = push->expr->root;
    const int64_t slot = -(static_cast<int64_t>(push->stackOffset) + (pushed->size > 0 ? pushed->size : 0));
    for (int j = index + 1; j < block->statements.Count(); ++j) {
        const Statement *s = block->statements.At(j);
        ExprNode *root = s && s->expr ? s->expr->root : nullptr;
        const ExprNode *call = root ? ExprNode::FirstCall(root) : nullptr;
        if (!call)
            continue;
        const int64_t from = slot + static_cast<int64_t>(s->stackOffset);
        const Symbol *symbol = ExprNode::CalledSymbol(call);
        int64_t takes = -1;
        if (const Proc *callee = symbol && symbol->kind == kSymProc ? dynamic_cast<const Proc *>(symbol) : nullptr) {
            // What the callee's own reads tell may fall short of the
            // last argument (a double read through one slot): one
            // slot more is taken as its.
            if (!callee->variadic && !callee->jumpsOut && !callee->function)
                takes = callee->paramStackSize + (cpu ? cpu->pointerSize : 4);
            symbol = callee->function;
        }
        const Function *f = symbol && symbol->kind == kSymFunction ? static_cast<const Function *>(symbol) : nullptr;
        if (f) {
            const int64_t unit = cpu && cpu->pointerSize > 0 ? cpu->pointerSize : 4;
            takes = f->variadic ? -1 : 0;
            for (const Variable *p : f->parameters)
                if (takes >= 0)
                    takes += p && p->type && p->type->size > unit ? (p->type->size + unit - 1) / unit * unit : unit;
        }
        return takes < 0 || from < takes;
    }
    return false;
}

// Whether a local of the frame that a statement other than a stack
// step names lives at the offset (the frame restore "sp = &v" before
// the pops names the slot of the first saved register).
bool LocalAtSlot(const Proc &proc, int64_t offset)
{
    for (const Variable *local : proc.Locals()) {
        const VarLocation *first = local && !local->locations.IsEmpty() ? local->locations.At(0) : nullptr;
        if (!first || !first->location || first->location->kind != kLocFrame || first->location->value != offset)
            continue;
        for (const BasicBlock *block : proc.Analysis().blocks)
            for (int i = 0; block && i < block->statements.Count(); ++i) {
                const Statement *s = block->statements.At(i);
                ExprNode *root = s && s->expr ? s->expr->root : nullptr;
                if (!root || (s->kind == kStmtExpression && IsStackStep(root)))
                    continue;
                bool names = false;
                ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
                    names = names || (n->kind == kExprSymbol && n->GetSymbol() == local);
                    return names ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
                });
                if (names)
                    return true;
            }
    }
    return false;
}

// Whether the place a pop writes is read afterwards, with the sets of
// the default calling convention the calls of the procedure are read by.
class PopReadAfter {
public:
    explicit PopReadAfter(Proc &proc)
        : proc_(proc),
          cpu_(proc.file ? proc.file->processor : nullptr),
          registerCount_(cpu_ ? std::max(cpu_->GetRegisterCount(), 0) : 0),
          scratch_(static_cast<uint32_t>(registerCount_)),
          conventionOutputs_(static_cast<uint32_t>(registerCount_))
    {
        if (CallingConvention *cc = cpu_ ? cpu_->GetDefaultCallingConvention(proc.file) : nullptr) {
            cc->GetChangedRegisters(scratch_);
            cc->GetOutputRegisters(conventionOutputs_);
            arguments_ = ArgumentRegisters(*cc, cpu_->pointerSize);
        }
    }

    // Whether the place a pop at `index` writes is read afterwards: a
    // temporary anywhere in the procedure; a register before it is written
    // again in the block (a call changing it, by the callee's sets or the
    // default convention, writes it), or past the block's end.
    bool operator()(BasicBlock *block, int index, const ExprNode *place)
    {
        if (!ExprNode::IsRegister(place)) {
            for (BasicBlock *other : proc_.Analysis().blocks)
                for (int j = 0; other && j < other->statements.Count(); ++j) {
                    ExprNode *root = RootOf(other->statements.At(j));
                    const Statement *s = other->statements.At(j);
                    if (!root && s && s->expr)
                        root = s->expr->root;
                    if (root && !(other == block && j == index) && ReadsPlace(root, place))
                        return true;
                }
            return false;
        }
        const int reg = Whole(ExprNode::RegisterNumber(place));
        for (int j = index + 1; j < block->statements.Count(); ++j) {
            const Statement *s = block->statements.At(j);
            if (!s || s->kind == kStmtLabel || IsEmptyExpression(s))
                continue;
            ExprNode *root = s->expr ? s->expr->root : nullptr;
            // A bare return reads every output.
            if (!root || s->kind != kStmtExpression || (root->kind == kExprReturn && !root->left))
                return true;
            if (root->kind == kExprReturn)
                return ReadsPlace(root, place);
            bool reads = false;
            bool writes = false;
            ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
                if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left != n && ExprNode::IsRegister(n->left) &&
                    !ExprNode::IsMemoryReference(n->left)) {
                    writes = writes || Whole(ExprNode::RegisterNumber(n->left)) == reg;
                    return ExprNode::Walk::kSkipLeft;
                }
                if (ExprNode::IsRegister(n) && Whole(ExprNode::RegisterNumber(n)) == reg)
                    reads = true;
                return reads || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            if (const ExprNode *call = ExprNode::FirstCall(root)) {
                const Symbol *symbol = ExprNode::CalledSymbol(call);
                const Proc *callee = symbol && symbol->kind == kSymProc ? dynamic_cast<const Proc *>(symbol) : nullptr;
                BitSet inputs(static_cast<uint32_t>(registerCount_));
                BitSet changed(static_cast<uint32_t>(registerCount_));
                BitSet outputs(static_cast<uint32_t>(registerCount_));
                if (callee && !callee->jumpsOut) {
                    callee->GetInputRegs(inputs);
                    callee->GetChangedRegs(changed);
                    callee->GetOutputRegs(outputs);
                    changed.UnionWith(outputs);
                } else {
                    // A callee that does not tell what it reads takes the
                    // default convention's argument registers.
                    for (int r : arguments_)
                        if (static_cast<uint32_t>(r) < inputs.nbits)
                            inputs.Set(static_cast<uint32_t>(r));
                    changed.UnionWith(scratch_);
                    changed.UnionWith(conventionOutputs_);
                }
                if (reads || InSet(inputs, reg))
                    return true;
                if (InSet(changed, reg) || InSet(scratch_, reg) || writes)
                    return false;
                continue;
            }
            if (reads)
                return true;
            if (writes)
                return false;
        }
        return !block->successors.IsEmpty();
    }

private:
    static bool InSet(const BitSet &set, int reg)
    {
        return reg >= 0 && static_cast<uint32_t>(reg) < set.nbits && set.Test(static_cast<uint32_t>(reg));
    }
    int Whole(int reg) const { return cpu_ ? cpu_->GetRootRegister(reg) : reg; }

    Proc &proc_;
    Processor *cpu_;
    int registerCount_;
    BitSet scratch_;                // registers the default convention changes
    BitSet conventionOutputs_;      // its output registers
    std::vector<int> arguments_;    // its argument registers
};

} // namespace

int Proc::RemoveStackPointerNoise()
{
    if (!analysis_.keepsFrame || analysis_.blocks.IsEmpty())
        return 0;
    PopReadAfter readAfter(*this);

    struct Noise {
        BasicBlock *block;
        int index;
    };
    std::vector<Noise> noise;
    // LocalAtSlot's answer per offset: the statements stay as they are
    // until the scan below ends.
    std::unordered_map<int64_t, bool> localAtSlot;
    auto localAt = [&](int64_t offset) {
        auto found = localAtSlot.find(offset);
        if (found == localAtSlot.end())
            found = localAtSlot.emplace(offset, LocalAtSlot(*this, offset)).first;
        return found->second;
    };
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const Statement *s = block->statements.At(i);
            if (!s || !s->expr || !s->expr->root)
                continue;
            ExprNode *root = s->expr->root;
            if (s->kind == kStmtExpression && IsStackStep(root)) {
                noise.push_back({block, i});
                continue;
            }
            if (s->kind == kStmtExpression && root->kind == kExprPop && root->left != root &&
                ExprNode::IsPlaceNode(root->left) && !ExprNode::IsMemoryReference(root->left) &&
                !ExprNode::IsStackPointer(root->left) && !readAfter(block, i, root->left)) {
                noise.push_back({block, i});
                continue;
            }
            // A push no call took as its argument keeps the stack aligned
            // ("push edx" before the two pushes of a call's arguments):
            // when no variable of the frame lives in the slot it fills,
            // and the next call takes no argument from it, nothing reads
            // what it wrote.
            if (s->kind == kStmtExpression && root->kind == kExprPush && root->left && root->left != root &&
                !ExprNode::IsStackPointer(root->left) && !UsesStackPointer(root->left) && !HasEffects(root->left) &&
                !localAt(-(static_cast<int64_t>(s->stackOffset) + (root->size > 0 ? root->size : 0))) &&
                !NextCallTakesSlot(*this, block, i)) {
                noise.push_back({block, i});
                continue;
            }
            // Anything else on the stack pointer: the adjustments matter.
            if (UsesStackPointer(root))
                return 0;
        }
    }
    for (auto n = noise.rbegin(); n != noise.rend(); ++n)
        n->block->statements.RemoveAt(n->index);
    return static_cast<int>(noise.size());
}
