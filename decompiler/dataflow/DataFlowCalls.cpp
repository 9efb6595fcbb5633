// DataFlow and calls: the arguments a call gets from its callee's
// convention, from the pushes before it and from stores into the outgoing
// argument area; the resolution of its callee (import slots, prototypes of
// other files, procedures by name); what it kills; its result register;
// and the calls-parameters step.
//
// Arguments by convention (before liveness, once per call):
//   f(...)            f(r1, r2, ..., ...)   r1, r2 the registers the
//                                           convention places the first
//                                           parameters in, ahead of the
//                                           arguments the call has
// Pushed arguments (a call not collected before; the pushes nearest it):
//   push a; push b; f(); sp = sp + 2s      f(b, a)            s a slot
//   push a; push b; f(); sp = sp + 3s      f(b, a); sp = sp + s
//   push a; f(); pop ecx                   f(a)               one slot
//   push a; g()                            g(a)               g cleans
//   *(sp + 0) = a; *(sp + s) = b; f()      f(a, b)            by offset
// Result (a bare call that got its arguments, its callee has a result):
//   f(...)            r = f(...)            r the return register
// Kill at a call: the callee's changed and result registers; when they are
// not known (a callee that is a location, an unresolved pointer, a label,
// an import, a function whose convention has no register sets) those of
// the processor's default convention, or every register on a processor
// without one; and every definition loading memory.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/ResultRegisters.h"
#include "foundation/ReportError.h"
#include "ircore/BitSet.h"
#include "decompiler/dataflow/DataFlow.h"
#include "decompiler/dataflow/RegisterUncolor.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"
#include "ir/ProjectServices.h"
#include "ir/Statement.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"

// The statement a call stands in and what became of it.
struct DataFlow::CallSite {
    ExprNode *call;
    Statement *statement;
    BasicBlock *block;
    int index;
    bool rightOfAssignment;
    bool converted;
    // Bytes of the arguments the callee removes itself when it leaves the
    // rest to the caller (a structure return on i386 System V removes the
    // hidden result address only): the caller's clean-up is the others.
    int32_t popped = 0;
};

namespace {

constexpr const char kImportPrefix[] = "__imp__";
// The label address whose calls are resolved by name in other files.
constexpr uint64_t kResolvedLabelAddress = 0x401440;
// Bytes of stack arguments beyond which a count is not believed.
constexpr int64_t kMaxArgumentBytes = 0x100000;
// The most stack bytes of further arguments taken for a call of a callee
// with "..." (64 slots of a 32-bit stack).
constexpr int64_t kMaxVariadicBytes = 256;
// Pushes taken as the arguments of a call whose callee is not known.
constexpr size_t kMaxPushedArguments = 32;

// An expression or if statement without a tree: passed over.
bool IsEmpty(const Statement *s)
{
    return s && (s->kind == kStmtExpression || s->kind == kStmtIf) && (!s->expr || !s->expr->root);
}

// The root of an expression statement with a tree, or none.
ExprNode *RootOf(const Statement *s)
{
    return s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
}

// The symbol node under casts and one address-of, or none.
ExprNode *SymbolUnder(ExprNode *operand)
{
    operand = DataFlow::UnderCastsAndAddressOf(operand);
    return operand && operand->kind == kExprSymbol && operand->payload.symbol ? operand : nullptr;
}

bool ReturnsValue(const Function *function)
{
    if (!function || !function->returnType)
        return false;
    const Type *type = Type::ResolveAlias(function->returnType);
    return type && type->kind != kTypeVoid;
}

bool CalleeCleans(const Function *function)
{
    return function && function->convention && function->convention->CalleeCleansStack();
}

// Whether the call carries arguments besides those its convention placed:
// its stack arguments were collected (in this step or an earlier one).
bool HasCollectedArguments(const ExprNode *call)
{
    NodeSet seen;
    for (const ExprNode *link = call->right; link && seen.Insert(link); link = link->right) {
        if (link->kind != kExprSequence || !(link->flags & ExprNode::kConventionLink))
            return true;
    }
    return false;
}

// Appends the chain that starts at `first` (links) to the call's
// arguments.
void AppendArguments(ExprNode *call, ExprNode *first)
{
    if (!first)
        return;
    if (!call->right) {
        call->right = first;
        return;
    }
    NodeSet seen;
    ExprNode *link = call->right;
    if (link->kind != kExprSequence) {
        // A lone argument: it becomes a link of its own.
        ExprNode *own = CurrentProcContext().NewNode(kExprSequence);
        own->left = link;
        own->right = first;
        call->right = own;
        return;
    }
    while (seen.Insert(link)) {
        if (!link->right) {
            link->right = first;
            return;
        }
        if (link->right->kind != kExprSequence || seen.Contains(link->right)) {
            ExprNode *own = CurrentProcContext().NewNode(kExprSequence);
            own->left = link->right;
            own->right = first;
            link->right = own;
            return;
        }
        link = link->right;
    }
}

// A stack adjustment after a call: its statement and the constant it is
// to add instead (0: the statement goes).
struct Adjustment {
    int index;
    int64_t remaining;
};

} // namespace

int32_t DataFlow::SlotSize() const
{
    return processor_ && processor_->pointerSize > 0 ? processor_->pointerSize : 4;
}

int32_t DataFlow::DefaultStackArgumentBase() const
{
    CallingConvention *cc = DefaultConvention();
    if (!cc || !processor_)
        return 0;
    ParamState state;
    cc->NextArgLocation(state, nullptr, nullptr);
    const int pushed = processor_->ReturnAddressBytes();
    return state.stackOffset > pushed && state.stackOffset < kMaxArgumentBytes ? state.stackOffset - pushed : 0;
}

int32_t DataFlow::StackArgumentBytes(Function *function, int32_t *base) const
{
    if (base)
        *base = 0;
    if (!function)
        return 0;
    const int32_t slot = SlotSize();
    const int pushed = processor_ ? processor_->ReturnAddressBytes() : slot;
    int64_t sum = 0;
    if (CallingConvention *cc = function->convention) {
        // Registers take no stack: a "__fastcall" function's own count
        // holds every parameter.
        ParamState state;
        cc->NextArgLocation(state, nullptr, nullptr);
        bool placing = true;
        for (Variable *p : function->parameters) {
            if (!p)
                break;
            Location where;
            placing = placing && cc->NextArgLocation(state, p->type, &where);
            if (placing && where.kind == kLocRegister)
                continue;
            // The first stack argument's offset counts from the callee's
            // entry, past the return address a call pushes: the caller's
            // stack pointer is that far above (Win64's register home area
            // and MIPS's home slots lie between).
            if (base && sum == 0 && placing && where.kind == kLocFrame && where.value > pushed &&
                where.value < kMaxArgumentBytes)
                *base = static_cast<int32_t>(where.value - pushed);
            sum += CallingConvention::StackBytes(p->type, slot);
            if (sum > kMaxArgumentBytes)
                return 0;
        }
        return static_cast<int32_t>(sum);
    }
    if (function->calleePopBytes)
        return function->calleePopBytes > kMaxArgumentBytes ? 0 : static_cast<int32_t>(function->calleePopBytes);
    for (Variable *p : function->parameters) {
        if (!p)
            break;
        sum += CallingConvention::StackBytes(p ? p->type : nullptr, slot);
        if (sum > kMaxArgumentBytes)
            return 0;
    }
    return static_cast<int32_t>(sum);
}

void DataFlow::CreateCallArguments()
{
    if (!proc)
        return;
    for (BasicBlock *block : proc->Analysis().blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i)
            if (ExprNode *root = RootOf(block->statements.At(i)))
                CreateCallArgumentsFor(root, block, i);
    }
    if (!flagUnknownCallsGiven)
        AddUnknownCallArguments(*proc);
}

int DataFlow::NarrowArgumentRegister(int reg, const BasicBlock *block, int index) const
{
    // On a 64-bit processor a 32-bit write clears the upper half: an int
    // argument set by "mov ecx, 5" is the value of ecx, which the link
    // then names so that the value reaches the call.
    Register *wide = processor_ && processor_->pointerSize == 8 ? processor_->GetRegister(reg) : nullptr;
    if (!wide || !block || wide->width != 64 || index > block->statements.Count())
        return reg;
    const int root = processor_->GetRootRegister(reg);
    for (int j = index - 1; j >= 0; --j) {
        const ExprNode *tree = RootOf(block->statements.At(j));
        if (!tree)
            continue;
        bool calls = false;
        ExprNode::VisitPreOrder(const_cast<ExprNode *>(tree), [&calls](ExprNode *n) {
            calls = calls || n->kind == kExprCall;
            return calls || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        });
        if (calls)
            return reg;
        if ((tree->kind != kExprAssign && tree->kind != kExprPop) || !ExprNode::IsRegister(tree->left))
            continue;
        const int written = ExprNode::RegisterNumber(tree->left);
        if (processor_->GetRootRegister(written) != root)
            continue;
        const Register *part = processor_->GetRegister(written);
        return tree->kind == kExprAssign && part && part->width == 32 && part->alias == wide &&
                       part->bitOffset == 32
                   ? written
                   : reg;
    }
    return reg;
}

bool DataFlow::SetUpForCall(int reg, const BasicBlock *block, int index) const
{
    if (!processor_ || !block || index > block->statements.Count())
        return false;
    const int root = processor_->GetRootRegister(reg);
    const int count = processor_->GetRegisterCount();
    if (root < 0 || root >= count)
        return false;
    for (int j = index - 1; j >= 0; --j) {
        const Statement *s = block->statements.At(j);
        if (s && s->kind == kStmtAssembly)
            return false;
        ExprNode *tree = RootOf(s);
        if (!tree)
            continue;
        bool written = false;
        bool read = false;
        const ExprNode *call = nullptr;
        ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
            if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left && n->left != n &&
                ExprNode::IsRegister(n->left) && !(n->left->payload.location->flags & kLocMemory)) {
                written = written || processor_->GetRootRegister(ExprNode::RegisterNumber(n->left)) == root;
                return ExprNode::Walk::kSkipLeft;
            }
            if (ExprNode::IsRegister(n) && processor_->GetRootRegister(ExprNode::RegisterNumber(n)) == root)
                read = true;
            if (n->kind == kExprCall && !call)
                call = n;
            return ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        });
        // Read after its last write: a value the caller keeps there.
        if (read)
            return false;
        if (written)
            return true;
        if (!call)
            continue;
        const Proc *known = CalledProc(call);
        if (!known || known->jumpsOut || (!known->convention && (!known->changedRegs || !known->outputRegs)) ||
            ProcTouchesRegister(*known, *processor_, root, true))
            return false;
    }
    // Set on the way into the block (in a branch before a join): an
    // argument when a block that leads here writes the register.
    bool written = false;
    for (const BasicBlock *other : block->predecessors) {
        for (int j = 0; other && !written && j < other->statements.Count(); ++j) {
            ExprNode *tree = RootOf(other->statements.At(j));
            if (!tree)
                continue;
            ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
                if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left && n->left != n &&
                    ExprNode::IsRegister(n->left) && !(n->left->payload.location->flags & kLocMemory) &&
                    processor_->GetRootRegister(ExprNode::RegisterNumber(n->left)) == root)
                    written = true;
                return written || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
        }
        if (written)
            break;
    }
    return written;
}

bool DataFlow::ClobberedBeforeCall(int reg, const BasicBlock *block, int index) const
{
    if (!processor_ || !block || index > block->statements.Count())
        return false;
    const int root = processor_->GetRootRegister(reg);
    const int count = processor_->GetRegisterCount();
    if (root < 0 || root >= count)
        return false;
    for (int j = index - 1; j >= 0; --j) {
        const Statement *s = block->statements.At(j);
        // An untranslated instruction may set it.
        if (s && s->kind == kStmtAssembly)
            return false;
        ExprNode *tree = RootOf(s);
        if (!tree)
            continue;
        const ExprNode *call = nullptr;
        if (TreeWritesRegister(tree, *processor_, root, call))
            return false;
        if (!call)
            continue;
        // A procedure of the program that neither changes nor returns in
        // the register leaves it as it was.
        const Proc *known = CalledProc(call);
        if (!known || known->jumpsOut || (!known->convention && (!known->changedRegs || !known->outputRegs)) ||
            ProcTouchesRegister(*known, *processor_, root))
            return true;
    }
    return false;
}

ExprNode *DataFlow::SymbolCall(ExprNode *tree, Symbol *&symbol)
{
    symbol = nullptr;
    // The first call in the order node, left operands, right operands.
    ExprNode *call = nullptr;
    ExprNode::VisitPreOrder(tree, [&call](ExprNode *n) {
        if (!call && n->kind == kExprCall)
            call = n;
        return call || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    if (!call)
        return nullptr;
    ExprNode *callee = call->left;
    if (callee && callee->kind == kExprDeref) {
        callee = callee->left;
        for (int guard = 0; callee && callee->kind == kExprCast && guard < kMaxTreeDepth; ++guard)
            callee = callee->left;
    }
    if (!callee || callee->kind != kExprSymbol || !callee->payload.symbol)
        return nullptr;
    symbol = callee->payload.symbol;
    return call;
}

void DataFlow::CreateCallArgumentsFor(ExprNode *tree, const BasicBlock *block, int index)
{
    Symbol *symbol = nullptr;
    ExprNode *call = SymbolCall(tree, symbol);
    if (!call)
        return;
    if (symbol->kind == kSymFunction) {
        if (Function *function = dynamic_cast<Function *>(symbol))
            AssignCallArguments(call, function, nullptr, block, index);
    } else if (symbol->kind == kSymProc) {
        if (Proc *callee = dynamic_cast<Proc *>(symbol))
            AssignCallArguments(call, callee->function, callee, block, index);
    }
}

void DataFlow::AssignCallArguments(ExprNode *call, Function *function, Proc *callee, const BasicBlock *block,
                                   int index)
{
    if (!call)
        return;
    ParamState state;
    CallingConvention *cc = function ? function->convention : nullptr;
    if (callee && cc && cc->CalleeCleansStack()) {
        callee->paramStackSize = StackArgumentBytes(function);
        callee->flags |= kProcCallKnown;
    }
    if (cc)
        cc->NextArgLocation(state, nullptr, nullptr);
    const GrowableArray<Variable *> *params = function ? &function->parameters : callee ? &callee->Params() : nullptr;
    if (!params || params->IsEmpty())
        return;
    // A variadic procedure reads every register a caller may pass in; the
    // registers written before each call tell its arguments instead
    // (AddUnknownCallArguments).
    if (!function && callee && callee->variadicRegisters)
        return;
    auto firstPlace = [](const Variable *p) -> Location * {
        return p && p->locations.Count() > 0 && p->locations.At(0) ? p->locations.At(0)->location : nullptr;
    };
    if (!firstPlace(params->At(0)))
        return;
    std::vector<Location> registers;
    for (Variable *p : *params) {
        if (!p)
            break;
        Location where;
        if (cc) {
            if (!cc->NextArgLocation(state, p->type, &where))
                break;
        } else if (Location *own = firstPlace(p)) {
            where = *own;
            // A callee's register as the caller names it (a callee that
            // opens a register window takes its %iN in the caller's %oN).
            if (callee && callee->opensWindow && processor_ && where.kind == kLocRegister) {
                const int caller = processor_->CallerRegister(where.reg);
                if (caller < 0)
                    break;
                where.reg = static_cast<uint16_t>(caller);
            }
        } else {
            break;
        }
        if (where.kind != kLocRegister)
            break;
        registers.push_back(where);
    }
    // A prototype with "..." whose named parameters all go in registers:
    // the next argument registers the caller set up for this call carry
    // further arguments (placed as the first named one, when that is no
    // floating-point value).
    if (function && function->variadic && cc && block && registers.size() == static_cast<size_t>(params->Count())) {
        Type *further = params->At(0) ? params->At(0)->type : nullptr;
        if (further && !CallingConvention::IsFloat(further)) {
            constexpr size_t kMaxFurtherRegisters = 16;
            for (size_t n = 0; n < kMaxFurtherRegisters; ++n) {
                Location where;
                if (!cc->NextArgLocation(state, further, &where) || where.kind != kLocRegister ||
                    !SetUpForCall(where.reg, block, index))
                    break;
                registers.push_back(where);
            }
        }
    }
    // Parameters inferred from the callee's own reads (no prototype): a
    // trailing one whose register a call before this one changed, with no
    // write since, is not set up for this call (a variadic callee that
    // stores every argument register, called with fewer arguments).
    if (!function && block)
        while (!registers.empty() && ClobberedBeforeCall(registers.back().reg, block, index))
            registers.pop_back();
    // Once per call: the temporaries step and the full step both run this.
    if (registers.empty() ||
        (call->right && call->right->kind == kExprSequence && (call->right->flags & ExprNode::kConventionLink)))
        return;
    ProcContext &context = CurrentProcContext();
    ExprNode *first = nullptr;
    ExprNode *last = nullptr;
    for (Location where : registers) {
        const int narrow = NarrowArgumentRegister(where.reg, block, index);
        if (narrow != where.reg) {
            where.reg = static_cast<uint16_t>(narrow);
            where.size = 0;
        }
        Location *loc = context.NewLocation(where);
        if (processor_)
            if (Register *reg = processor_->GetRegister(loc->reg))
                if (!loc->size)
                    loc->size = static_cast<uint8_t>(reg->width / 8);
        if (proc)
            proc->NoteLocation(loc);
        ExprNode *link = NewConventionLink(loc);
        if (last)
            last->right = link;
        else
            first = link;
        last = link;
    }
    last->right = call->right;
    call->right = first;
}

void DataFlow::KillCallRegisters(const BitSet &registers)
{
    // Members in ascending order, a word of bits at a time.
    registers.ForEachMember([this](uint32_t i) {
        if (static_cast<int64_t>(i) < nLocs)
            KillWrite(static_cast<int>(i));
    });
}

namespace {

// Adds the indices of the registers of a register-number set.
void AddIndices(const DataFlow &df, const BitSet &numbers, BitSet &indices)
{
    numbers.ForEachMember([&df, &indices](uint32_t r) {
        const int index = df.RegisterIndex(static_cast<int>(r));
        if (index >= 0 && static_cast<uint32_t>(index) < indices.nbits)
            indices.Set(static_cast<uint32_t>(index));
    });
}

// The registers a call changes or leaves a result in, as indices; false
// when they are not known.
bool CalleeRegisters(const DataFlow &df, Proc *known, Function *function, BitSet &indices)
{
    if (df.nRegs <= 0)
        return false;
    BitSet numbers(static_cast<uint32_t>(df.nRegs));
    if (known) {
        known->GetChangedRegs(numbers);
        AddIndices(df, numbers, indices);
        known->GetOutputRegs(numbers);
        AddIndices(df, numbers, indices);
        return true;
    }
    CallingConvention *cc = function ? function->convention : nullptr;
    if (!cc || !cc->changedRegs)
        return false;
    cc->GetChangedRegisters(numbers);
    AddIndices(df, numbers, indices);
    numbers.ClearAll();
    cc->GetOutputRegisters(numbers);
    AddIndices(df, numbers, indices);
    return true;
}

} // namespace

void DataFlow::KillForCall(const ExprNode *call)
{
    BitSet registers(static_cast<uint32_t>(nLocs));
    bool known = false;
    if (call && call->kind == kExprCall && call->left && call->left->kind == kExprSymbol && call->left->payload.symbol) {
        Symbol *symbol = call->left->payload.symbol;
        if (symbol->kind == kSymProc)
            known = CalleeRegisters(*this, dynamic_cast<Proc *>(symbol), nullptr, registers);
        else if (symbol->kind == kSymFunction)
            known = CalleeRegisters(*this, nullptr, dynamic_cast<Function *>(symbol), registers);
    }
    if (!known)
        AddUnknownCallRegisters(registers);
    KillCallRegisters(registers);
    KillDefsReadingMemory();
}

namespace {

// The stack-pointer assignment "sp = sp + c" (or "sp = sp - c", c
// negated): true with c.
bool IsStackAdjustment(const ExprNode *root, int sp, int64_t &c)
{
    if (!root || root->kind != kExprAssign || !ExprNode::IsRegister(root->left) ||
        ExprNode::RegisterNumber(root->left) != sp || (root->left->payload.location->flags & kLocMemory))
        return false;
    const ExprNode *v = root->right;
    if (!v || (v->kind != kExprAdd && v->kind != kExprSub))
        return false;
    const ExprNode *base = v->left;
    const ExprNode *amount = v->right;
    if (v->kind == kExprAdd && ExprNode::IsConstant(base) && !ExprNode::IsConstant(amount))
        std::swap(base, amount);
    if (!ExprNode::IsRegister(base) || ExprNode::RegisterNumber(base) != sp ||
        (base->payload.location->flags & kLocMemory) || !ExprNode::IsConstant(amount))
        return false;
    c = ExprNode::ConstantValue(amount);
    if (v->kind == kExprSub)
        c = -c;
    return true;
}

// Any assignment of the stack-pointer register.
bool AssignsStackPointer(const ExprNode *root, int sp)
{
    return root && root->kind == kExprAssign && ExprNode::IsRegister(root->left) &&
           ExprNode::RegisterNumber(root->left) == sp && !(root->left->payload.location->flags & kLocMemory);
}

// "sp = sp & -K", the alignment of a frame ("and esp, -16" in a main): the
// statements' stack offsets count it as no step, so the offsets after it
// still tell the slots apart, relative to each other.
bool AlignsStackPointer(const ExprNode *root, int sp)
{
    if (!AssignsStackPointer(root, sp) || !root->right || root->right->kind != kExprAnd)
        return false;
    const ExprNode *base = root->right->left;
    const ExprNode *mask = root->right->right;
    if (!base || !mask || !ExprNode::IsRegister(base) || ExprNode::RegisterNumber(base) != sp ||
        !ExprNode::IsConstantValue(mask))
        return false;
    const int64_t value = ExprNode::ConstantValue(mask);
    // -K with K a power of two up to 4 KB.
    return value < 0 && value >= -4096 && ((-value) & (-value - 1)) == 0;
}

} // namespace

namespace {

// Bytes a push takes: its size, else its operand's, else a slot.
int64_t PushBytes(const ExprNode *push, int32_t slot)
{
    if (push->size > 0)
        return push->size;
    if (push->left && push->left->size > 0)
        return push->left->size;
    return slot;
}

// Turns the argument statements (pushes or stores, in argument order)
// into links appended to the call; the statements lose their trees.
// A statement listed in `kept` stays where it is: it stores into a stack
// slot, and the call reads that slot.
void LinkArguments(ExprNode *call, BasicBlock *block, const std::vector<int> &statements,
                   const std::vector<int> &kept = {})
{
    ExprNode *first = nullptr;
    ExprNode *last = nullptr;
    for (int j : statements) {
        Statement *s = block->statements.At(j);
        ExprNode *node = s->expr->root;
        if (std::find(kept.begin(), kept.end(), j) != kept.end()) {
            ExprNode *read = CurrentProcContext().NewNode(kExprSequence);
            read->left = ExprNode::CopyTree(node->left, true);
            node = read;
        } else {
            ExprNode *value = node->kind == kExprPush ? node->left : node->right;
            node->kind = kExprSequence;
            node->left = value;
            node->right = nullptr;
            node->flags = 0;
            s->expr->root = nullptr;
        }
        if (last)
            last->right = node;
        else
            first = node;
        last = node;
    }
    AppendArguments(call, first);
}

// Removes or shrinks the stack adjustments.
void ApplyAdjustments(BasicBlock *block, const std::vector<Adjustment> &adjustments)
{
    for (const Adjustment &a : adjustments) {
        Statement *s = block->statements.At(a.index);
        if (!s || !s->expr || !s->expr->root)
            continue;
        if (a.remaining == 0) {
            s->expr->root = nullptr;
            continue;
        }
        ExprNode *root = s->expr->root;
        ProcContext &context = CurrentProcContext();
        // The amount keeps the form the translator gave it (a constant
        // place prints in decimal).
        const ExprNode *was = root->right && ExprNode::IsConstant(root->right->right) ? root->right->right
                              : root->right                                           ? root->right->left
                                                                                      : nullptr;
        ExprNode *amount = nullptr;
        if (was && was->kind == kExprLocation && was->payload.location &&
            was->payload.location->kind == kLocConstant) {
            Location place = *was->payload.location;
            place.value = a.remaining;
            amount = context.NewNode(kExprLocation);
            amount->payload.location = context.NewLocation(place);
        } else {
            amount = context.NewNode(kExprConstant);
            amount->payload.value = a.remaining;
        }
        amount->size = root->left ? root->left->size : 0;
        ExprNode *sum = context.NewNode(kExprAdd);
        sum->left = root->left;
        sum->right = amount;
        sum->size = root->right ? root->right->size : 0;
        root->right = sum;
    }
}

// Gives the call its arguments: the argument statements (in argument
// order) become its links, the stack adjustments are removed or shrunk,
// and the call is recorded in `processed`.
void CommitArguments(ExprNode *call, BasicBlock *block, const std::vector<int> &arguments,
                     const std::vector<Adjustment> &adjustments, GrowableArray<ExprNode *> &processed,
                     const std::vector<int> &kept = {})
{
    LinkArguments(call, block, arguments, kept);
    ApplyAdjustments(block, adjustments);
    processed.Append(call);
}

} // namespace

// The offset from the caller's stack pointer at entry of the slot a store
// "*(a) = v" writes, when its address is the stack pointer, a stack slot or
// the stack pointer plus a constant.
static bool StoreOffset(ExprNode *root, const Statement *s, int sp, int64_t &offset)
{
    ExprNode *address = DataFlow::UnderCastsAndAddressOf(root->left->left);
    const Location *loc = nullptr;
    if (address && (address->kind == kExprLocation || address->kind == kExprParamLocation))
        loc = address->payload.location;
    else if (address && address->kind == kExprSymbol && address->payload.symbol &&
             address->payload.symbol->kind == kSymVariable) {
        auto *variable = static_cast<Variable *>(address->payload.symbol);
        if (variable->locations.Count() > 0 && variable->locations.At(0))
            loc = variable->locations.At(0)->location;
    }
    if (!loc && address && address->kind == kExprAdd && ExprNode::IsRegister(address->left) &&
        ExprNode::RegisterNumber(address->left) == sp && ExprNode::IsConstant(address->right)) {
        // "*(sp + c) = v", as the translators' address temporaries
        // leave it once substituted.
        offset = ExprNode::ConstantValue(address->right) - s->stackOffset;
    } else if (!loc) {
        return false;
    } else if (loc->kind == kLocRegister && loc->reg == sp)
        offset = -static_cast<int64_t>(s->stackOffset);
    else if (loc->kind == kLocRegOffset && loc->reg == sp)
        offset = loc->value - s->stackOffset;
    else if (loc->kind == kLocFrame)
        offset = loc->value;
    else
        return false;
    return true;
}

// The same for a store into a frame variable (a stack slot the frame
// references made a variable) or through a stack address.
static bool SlotStoreOffset(ExprNode *root, const Statement *s, int sp, int64_t &offset)
{
    if (!root || root->kind != kExprAssign || !root->left)
        return false;
    if (root->left->kind == kExprDeref)
        return StoreOffset(root, s, sp, offset);
    if (root->left->kind != kExprSymbol || !root->left->payload.symbol ||
        root->left->payload.symbol->kind != kSymVariable)
        return false;
    auto *variable = static_cast<Variable *>(root->left->payload.symbol);
    const Location *loc = variable->locations.Count() > 0 && variable->locations.At(0)
                              ? variable->locations.At(0)->location
                              : nullptr;
    if (!loc || loc->kind != kLocFrame)
        return false;
    offset = loc->value;
    return true;
}

bool DataFlow::CollectPrototypeArguments(CallSite &site, Function *function)
{
    ProjectServices *services = GetProjectServices();
    const char *name = function ? function->NameText() : "";
    if (!services || !name[0])
        return false;
    Function *prototype = services->FindProcInOtherFiles(name);
    if (!prototype || prototype == function)
        return false;
    function->type = prototype->type;
    function->returnType = prototype->returnType;
    function->convention = prototype->convention;
    function->calleePopBytes = prototype->calleePopBytes;
    function->variadic = prototype->variadic;
    function->parameters.RemoveAll();
    for (Variable *p : prototype->parameters)
        function->parameters.Append(p);

    const int count = function->parameters.Count();
    BasicBlock *block = site.block;
    if (count == 0 || IsProcessed(site.call) || HasCollectedArguments(site.call))
        return false;
    std::vector<int> pushes;
    for (int j = site.index - 1; j >= 0 && static_cast<int>(pushes.size()) < count; --j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root || root->kind != kExprPush)
            return false;
        pushes.push_back(j);
    }
    if (static_cast<int>(pushes.size()) < count)
        return false;
    std::vector<Adjustment> adjustments;
    if (function->convention && !function->convention->CalleeCleansStack()) {
        const int sp = processor_ ? processor_->GetSPRegister() : -1;
        const int64_t wanted = static_cast<int64_t>(SlotSize()) * count;
        bool found = false;
        for (int j = site.index + 1; j < block->statements.Count() && !found; ++j) {
            Statement *s = block->statements.At(j);
            if (IsEmpty(s))
                continue;
            ExprNode *root = RootOf(s);
            int64_t c = 0;
            if (IsStackAdjustment(root, sp, c) && c >= wanted) {
                adjustments.push_back({j, c - wanted});
                found = true;
            } else if (!AssignsStackPointer(root, sp)) {
                return false;
            }
        }
        if (!found)
            return false;
    }
    CommitArguments(site.call, block, pushes, adjustments, processedCalls);
    site.converted = true;
    return true;
}

bool DataFlow::FrameFloor(int sp, int64_t &depth) const
{
    if (!proc || sp < 0)
        return false;
    // The shallowest stack depth, past the entry (depth 0), at which the
    // procedure reads or writes a variable of its frame (its address taken
    // does not count: a prologue may take it before it allocates): where
    // its stack pointer rests between calls.
    bool found = false;
    for (const BasicBlock *block : proc->Analysis().blocks) {
        if (!block)
            continue;
        for (const Statement *s : block->statements) {
            ExprNode *root = RootOf(s);
            if (!root || s->stackOffset <= 0 || (found && s->stackOffset >= depth))
                continue;
            bool frame = false;
            auto isFrameVariable = [](const ExprNode *n) {
                if (!n || n->kind != kExprSymbol || !n->payload.symbol || n->payload.symbol->kind != kSymVariable)
                    return false;
                auto *variable = static_cast<Variable *>(n->payload.symbol);
                const Location *loc = variable->locations.Count() > 0 && variable->locations.At(0)
                                          ? variable->locations.At(0)->location
                                          : nullptr;
                return loc && loc->kind == kLocFrame;
            };
            ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
                // "*(&v)" and "v" access the variable; "&v" alone does not.
                if (n->kind == kExprDeref && isFrameVariable(DataFlow::UnderCastsAndAddressOf(n->left)))
                    frame = true;
                else if (n->kind == kExprAddressOf)
                    return ExprNode::Walk::kSkip;
                else if (isFrameVariable(n))
                    frame = true;
                return frame || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            if (frame) {
                depth = s->stackOffset;
                found = true;
            }
        }
    }
    return found;
}

int32_t DataFlow::VariadicArgumentBytes(const CallSite &site, int32_t named, int32_t base) const
{
    const BasicBlock *block = site.block;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    if (!block || !site.statement || sp < 0 || named < 0)
        return named;
    const int32_t slot = SlotSize();
    const int64_t low = base - static_cast<int64_t>(site.statement->stackOffset);
    // The slots written since the previous call (or the block's start),
    // each [offset, offset + size) from the call's first stack argument.
    // Where the arguments are pushed, a store into the procedure's own
    // frame (at or above the stack pointer its prologue leaves) is a local
    // that merely lies next to them; only a slot below it, one an earlier
    // call's pushes left, is written again as an argument.
    std::vector<std::pair<int64_t, int64_t>> filled;
    std::vector<std::pair<int64_t, int64_t>> stored;
    bool pushed = false;
    constexpr int kMaxLookBack = 64;
    int looked = 0;
    for (int j = site.index - 1; j >= 0 && j < block->statements.Count(); --j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root || ++looked > kMaxLookBack || ExprNode::FirstCall(root))
            break;
        int64_t offset = 0;
        int64_t size = slot;
        const bool push = root->kind == kExprPush;
        if (push) {
            size = PushBytes(root, slot);
            offset = -(static_cast<int64_t>(s->stackOffset) + size);
            pushed = true;
        } else if (root->kind != kExprAssign || !SlotStoreOffset(root, s, sp, offset)) {
            continue;
        } else {
            // A double stored into the area fills two slots of 4 bytes
            // ("fstpl (%esp)"); a wider value stored into a narrower place
            // fills the place only.
            const int64_t value = root->right && root->right->size > 0 ? root->right->size : 0;
            const int64_t place = root->left && root->left->size > 0 ? root->left->size : 0;
            const int64_t stored = value > 0 && place > 0 ? std::min(value, place) : std::max(value, place);
            if (stored > 0)
                size = processor_ ? processor_->AccessBytes(static_cast<int>(stored)) : stored;
        }
        if (offset - low >= 0 && offset - low < kMaxVariadicBytes)
            (push ? filled : stored).emplace_back(offset - low, offset - low + size);
    }
    int64_t frameFloor = 0;
    const bool floorKnown = pushed && FrameFloor(sp, frameFloor);
    for (const auto &range : stored)
        if (!floorKnown || range.first + low < -frameFloor)
            filled.push_back(range);
    std::sort(filled.begin(), filled.end());
    int64_t extent = 0;
    for (const auto &range : filled) {
        if (range.first > extent)
            break;
        extent = std::max(extent, range.second);
    }
    // Whole slots: a narrower store fills the slot it starts.
    extent = (extent + slot - 1) / slot * slot;
    return static_cast<int32_t>(std::max<int64_t>(named, std::min<int64_t>(extent, kMaxVariadicBytes)));
}

bool DataFlow::PropagateIntoCallArgs(CallSite &site, int32_t bytes, bool calleeCleans, Proc *known,
                                     Function *function)
{
    if (IsProcessed(site.call) || HasCollectedArguments(site.call) || bytes < 0)
        return false;
    return CollectAdjacentArguments(site, bytes, calleeCleans, known, function) ||
           CollectSlotArguments(site, bytes, function);
}

bool DataFlow::CollectSlotArguments(CallSite &site, int32_t bytes, Function *function)
{
    BasicBlock *block = site.block;
    if (bytes <= 0 || !block || !site.statement)
        return false;
    const int32_t slot = SlotSize();
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    // The statements' stack offsets hold up to the first assignment of the
    // stack pointer that is no step by a constant (a frame restore in the
    // exit past the call leaves them).
    if (block->stackFlags & 1) {
        const int fp = processor_ ? processor_->GetFPRegister() : -1;
        for (int j = 0; j < site.index && j < block->statements.Count(); ++j) {
            ExprNode *root = RootOf(block->statements.At(j));
            int64_t c = 0;
            if (AssignsStackPointer(root, sp) && !IsStackAdjustment(root, sp, c) && !AlignsStackPointer(root, sp) &&
                !(ExprNode::IsRegister(root->right) && ExprNode::RegisterNumber(root->right) == fp))
                return false;
        }
    }
    int32_t base = 0;
    if (function)
        StackArgumentBytes(function, &base);
    else
        base = DefaultStackArgumentBase();
    const int64_t low = base - static_cast<int64_t>(site.statement->stackOffset);
    const int64_t high = low + bytes;

    struct Slot {
        int index;
        int64_t offset;
        int64_t size;
        bool store;
    };
    std::vector<Slot> slots;
    std::vector<int> kept;
    // Pushes that only reserve the slots a store nearer the call fills
    // ("push edx; push edx; fstpl (esp)" passes a double): they go with
    // the call's arguments.
    std::vector<int> reserving;
    auto storedOver = [&](int64_t offset, int64_t size) {
        for (const Slot &taken : slots)
            if (taken.store && taken.offset <= offset && offset + size <= taken.offset + taken.size)
                return true;
        return false;
    };
    int64_t covered = 0;
    // What the statements between an argument and the call write: an
    // argument reading any of it cannot move to the call.
    std::vector<int> written;
    bool memoryWritten = false;
    auto claims = [&](int64_t offset, int64_t size) {
        if (offset < low || offset + size > high)
            return false;
        for (const Slot &taken : slots)
            if (offset < taken.offset + taken.size && taken.offset < offset + size)
                return false;
        return true;
    };
    auto movable = [&](const ExprNode *value) { return MovesPast(value, written, memoryWritten); };
    auto writes = [&](const ExprNode *target) { NoteWrite(target, written, memoryWritten); };
    auto hasEffects = [this](ExprNode *value) { return ValueHasEffects(value); };
    // Far enough back for six arguments with their computations between.
    constexpr int kMaxLookBack = 64;
    int looked = 0;
    for (int j = site.index - 1; j >= 0 && covered < bytes; --j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root || ++looked > kMaxLookBack)
            return false;
        if (root->kind == kExprPush) {
            const int64_t size = PushBytes(root, slot);
            const int64_t offset = -(static_cast<int64_t>(s->stackOffset) + size);
            if (claims(offset, size)) {
                if (!movable(root->left))
                    return false;
                slots.push_back({j, offset, size, false});
                covered += size;
            } else if (storedOver(offset, size) && !hasEffects(root->left)) {
                reserving.push_back(j);
            }
            continue;
        }
        if (root->kind == kExprPop) {
            writes(root->left);
            continue;
        }
        if (root->kind == kExprConstant)
            continue;
        if (root->kind != kExprAssign || !root->left)
            return false;
        int64_t frameOffset = 0;
        if (root->left->kind == kExprDeref ||
            (root->left->kind == kExprSymbol && SlotStoreOffset(root, s, sp, frameOffset))) {
            int64_t offset = 0;
            int64_t size = root->right && root->right->size > 0 ? root->right->size
                           : root->left->size > 0              ? root->left->size
                                                               : slot;
            if (processor_)
                size = processor_->AccessBytes(static_cast<int>(size));
            // A wider value stored into a narrower place fills the place
            // only (m68k's 12-byte fp2 stored as a double).
            if (root->right && root->right->size > 0 && root->left->size > 0) {
                const int64_t place = processor_ ? processor_->AccessBytes(root->left->size) : root->left->size;
                size = std::min(size, place);
            }
            // A narrower value stored at the start of an argument slot
            // fills the slot (an int argument on a 64-bit stack).
            const bool stored = SlotStoreOffset(root, s, sp, offset);
            if (stored && size < slot && (offset - low) % slot == 0)
                size = slot;
            if (stored && claims(offset, size)) {
                if (!movable(root->right)) {
                    // What the value reads changes before the call (a
                    // register stored, then loaded with the next
                    // argument): the store stays and the call reads the
                    // slot variable.
                    // A store through an address is read back through
                    // the same address, which must still mean the slot.
                    if (root->left->kind != kExprSymbol &&
                        (s->stackOffset != site.statement->stackOffset || !movable(root->left->left)))
                        return false;
                    kept.push_back(j);
                    memoryWritten = true;
                }
                slots.push_back({j, offset, size, true});
                covered += size;
                continue;
            }
            if (hasEffects(root->right))
                return false;
            memoryWritten = true;
            continue;
        }
        if (hasEffects(root->right))
            return false;
        writes(root->left);
    }
    if (covered != bytes)
        return false;
    std::sort(slots.begin(), slots.end(), [](const Slot &a, const Slot &b) { return a.offset < b.offset; });
    for (size_t i = 0; i + 1 < slots.size(); ++i)
        if (slots[i].offset + slots[i].size != slots[i + 1].offset)
            return false;
    std::vector<int> arguments;
    for (const Slot &taken : slots)
        arguments.push_back(taken.index);
    // A clean-up right after the call goes with the arguments; a later
    // one, shared with other calls, stays.
    std::vector<Adjustment> adjustments;
    for (int j = site.index + 1; j < block->statements.Count(); ++j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        int64_t c = 0;
        const int64_t cleaned = bytes - site.popped;
        if (cleaned > 0 && IsStackAdjustment(RootOf(s), sp, c) && c >= cleaned)
            adjustments.push_back({j, c - cleaned});
        else if (cleaned > 0 && IsCleanUpPop(s, cleaned))
            adjustments.push_back({j, 0});
        break;
    }
    for (int j : reserving)
        block->statements.At(j)->expr->root = nullptr;
    CommitArguments(site.call, block, arguments, adjustments, processedCalls, kept);
    site.converted = true;
    return true;
}

bool DataFlow::IsCleanUpPop(Statement *statement, int64_t cleaned) const
{
    ExprNode *root = RootOf(statement);
    if (!root || root->kind != kExprPop || cleaned != SlotSize() || !ExprNode::IsRegister(root->left) ||
        PushBytes(root, SlotSize()) != cleaned)
        return false;
    const int index = RegisterIndex(ExprNode::RegisterNumber(root->left));
    if (index < 0)
        return false;
    // MSVC pops into ecx, which its conventions leave for the callee to
    // change; any other register must be dead past the pop.
    if (index == RegisterIndex(2))
        return true;
    const ExprTree *tree = StatementTree(statement);
    return tree && tree->liveout && static_cast<uint32_t>(index) < tree->liveout->nbits &&
           !tree->liveout->Test(static_cast<uint32_t>(index));
}

bool DataFlow::CollectAdjacentArguments(CallSite &site, int32_t bytes, bool calleeCleans, Proc *known,
                                        Function *function)
{
    BasicBlock *block = site.block;
    const int32_t slot = SlotSize();
    const int sp = processor_ ? processor_->GetSPRegister() : -1;

    // The pushes nearest the call, until the bytes are covered.
    std::vector<int> arguments;
    int64_t covered = 0;
    bool other = false;
    for (int j = site.index - 1; j >= 0 && covered < bytes; --j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root || root->kind != kExprPush) {
            other = true;
            break;
        }
        arguments.push_back(j);
        covered += PushBytes(root, slot);
    }
    std::vector<Adjustment> adjustments;
    if (arguments.empty() && bytes > 0) {
        // Stores into the outgoing area, by offset from the stack pointer.
        if (!other)
            return false;
        struct Store {
            int index;
            int64_t offset;
        };
        std::vector<Store> stores;
        int32_t base = 0;
        StackArgumentBytes(function, &base);
        const int64_t low = base - static_cast<int64_t>(site.statement->stackOffset);
        const int64_t high = low + bytes;
        covered = 0;
        for (int j = site.index - 1; j >= 0 && covered < bytes; --j) {
            Statement *s = block->statements.At(j);
            if (IsEmpty(s))
                continue;
            ExprNode *root = RootOf(s);
            if (!root || root->kind != kExprAssign || !root->left || root->left->kind != kExprDeref)
                return false;
            int64_t offset = 0;
            if (!StoreOffset(root, s, sp, offset))
                return false;
            if (offset < low || offset >= high)
                return false;
            for (const Store &st : stores)
                if (st.offset == offset)
                    return false;
            int64_t size = root->right && root->right->size > 0 ? root->right->size
                                                                : root->left->size > 0 ? root->left->size : slot;
            if (size < slot && (offset - low) % slot == 0)
                size = slot;
            stores.push_back({j, offset});
            covered += size;
        }
        if (covered < bytes)
            return false;
        std::sort(stores.begin(), stores.end(), [](const Store &a, const Store &b) { return a.offset < b.offset; });
        for (const Store &st : stores)
            arguments.push_back(st.index);
        if (known && calleeCleans) {
            // The caller lowers the stack again by what the callee removed.
            int64_t lowered = 0;
            for (int j = site.index + 1; j < block->statements.Count() && lowered < bytes; ++j) {
                Statement *s = block->statements.At(j);
                if (IsEmpty(s))
                    continue;
                int64_t c = 0;
                if (!IsStackAdjustment(RootOf(s), sp, c) || c >= 0)
                    break;
                lowered += -c;
                adjustments.push_back({j, 0});
            }
            if (lowered != bytes)
                return false;
        }
    } else if (covered < bytes) {
        return false;
    } else if (!calleeCleans && bytes > site.popped) {
        // The caller's clean-up after the call: what the callee left.
        const int64_t cleaned = bytes - site.popped;
        bool found = false;
        for (int j = site.index + 1; j < block->statements.Count() && !found; ++j) {
            Statement *s = block->statements.At(j);
            if (IsEmpty(s))
                continue;
            ExprNode *root = RootOf(s);
            if (!root)
                break;
            int64_t c = 0;
            if (root->kind == kExprPop) {
                if (!IsCleanUpPop(s, cleaned))
                    break;
                adjustments.push_back({j, 0});
                found = true;
                // Nothing further to remove; a later adjustment is the
                // caller's own.
                break;
            }
            if (IsStackAdjustment(root, sp, c)) {
                if (c >= cleaned) {
                    adjustments.push_back({j, c - cleaned});
                    found = true;
                }
                continue;
            }
            const int fp = processor_ ? processor_->GetFPRegister() : -1;
            if (AssignsStackPointer(root, sp) && ExprNode::IsRegister(root->right) &&
                ExprNode::RegisterNumber(root->right) == fp) {
                found = !proc || !(proc->flags & kProcFrameless);
                break;
            }
            break;
        }
        if (!found)
            return false;
    }
    CommitArguments(site.call, block, arguments, adjustments, processedCalls);
    site.converted = true;
    return true;
}

namespace {

// Whether the tree moves the stack or may read what was pushed: a call, a
// push or pop, an assignment of the stack pointer.
bool TouchesStack(ExprNode *root, int sp)
{
    bool touches = false;
    ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
        if (n->kind == kExprCall || n->kind == kExprPush || n->kind == kExprPop || AssignsStackPointer(n, sp))
            touches = true;
        return touches || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return touches;
}

// Whether the tree is a call, or the assignment of a call's result, of a
// procedure of the program that takes nothing from the stack: what was
// pushed before it stays for the caller to remove.
bool CallLeavesTheStack(ExprNode *root)
{
    ExprNode *call = root && root->kind == kExprAssign ? root->right : root;
    if (!call || call->kind != kExprCall || !call->left || call->left->kind != kExprSymbol ||
        !call->left->payload.symbol || call->left->payload.symbol->kind != kSymProc)
        return false;
    const Proc *callee = dynamic_cast<const Proc *>(call->left->payload.symbol);
    if (!callee || callee->jumpsOut || callee->paramStackSize != 0 || (callee->flags & kProcCalleePops))
        return false;
    bool other = false;
    ExprNode::VisitPreOrder(call->right, [&](ExprNode *n) {
        if (n->kind == kExprCall || n->kind == kExprPush || n->kind == kExprPop || n->kind == kExprAssign)
            other = true;
        return other || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return !other;
}

} // namespace

bool DataFlow::ValueHasEffects(ExprNode *value) const
{
    NodeDef described(nullptr, nullptr, nullptr);
    bool effects = false;
    DescribeValue(value, described, effects);
    return effects;
}

void DataFlow::NoteWrite(const ExprNode *target, std::vector<int> &written, bool &memoryWritten) const
{
    const int index = NodeIndex(target);
    if (index >= 0 && !(target->kind == kExprLocation && ExprNode::IsMemoryReference(target)))
        written.push_back(index);
    else
        memoryWritten = true;
}

bool DataFlow::MovesPast(const ExprNode *value, const std::vector<int> &written, bool memoryWritten) const
{
    NodeDef described(nullptr, nullptr, nullptr);
    bool effects = false;
    DescribeValue(value, described, effects);
    if (effects || (described.readsMemory && memoryWritten))
        return false;
    for (int read : described.reads)
        if (std::find(written.begin(), written.end(), read) != written.end())
            return false;
    return true;
}

bool DataFlow::CollectUnknownPushedArguments(CallSite &site)
{
    BasicBlock *block = site.block;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    if (!block || sp < 0 || IsProcessed(site.call) || site.call->right)
        return false;
    const int32_t slot = SlotSize();

    // The entry block's prologue (pushes, stack adjustments, the frame
    // pointer set from the stack pointer) saves registers: none of its
    // pushes is an argument.
    int prologueEnd = -1;
    if (proc && !proc->Analysis().blocks.IsEmpty() && proc->Analysis().blocks.At(0) == block) {
        const int fp = processor_->GetFPRegister();
        prologueEnd = 0;
        for (; prologueEnd < block->statements.Count(); ++prologueEnd) {
            Statement *s = block->statements.At(prologueEnd);
            if (IsEmpty(s))
                continue;
            ExprNode *root = RootOf(s);
            int64_t c = 0;
            const bool saves = root && root->kind == kExprPush && ExprNode::IsRegister(root->left);
            const bool frame = root && root->kind == kExprAssign && ExprNode::IsRegister(root->left) &&
                               ExprNode::RegisterNumber(root->left) == fp && ExprNode::IsRegister(root->right) &&
                               ExprNode::RegisterNumber(root->right) == sp;
            if (!saves && !frame && !IsStackAdjustment(root, sp, c))
                break;
        }
    }

    // The pushes before the call, the nearest (the first argument) first,
    // past statements that leave the stack alone and write nothing a
    // push takes to the call reads.
    std::vector<int> written;
    bool memoryWritten = false;
    auto movable = [&](const ExprNode *value) { return MovesPast(value, written, memoryWritten); };
    constexpr int kMaxLookBack = 64;
    int looked = 0;
    std::vector<int> pushes;
    // A store into the slot right above the pushes so far continues the
    // arguments: a slot an earlier call's pushes left, written again
    // ("move.l x,(sp)" or "mov [esp],x" before the pushes of the rest).
    std::vector<int> stores;
    // Pushes whose value reads what a statement between them and the call
    // writes (a loop's pointer stepped after it pushed what it points
    // at): the value goes into a temporary where it was pushed, and the
    // call reads the temporary.
    std::vector<int> pinned;
    // Pushes that only reserve the slots a store nearer the call then
    // fills ("push edx; push edx; fstpl (esp)" passes a double): no
    // arguments of their own, they go with the call's arguments.
    struct Reserved {
        int push;  // the reserving push
        int store; // the store that fills its slot
        int64_t bytes;
    };
    std::vector<Reserved> reserved;
    int lastStore = -1;
    int64_t storedFrom = 0;
    int64_t storedTo = 0;
    bool contiguous = true;
    int64_t nextOffset = 0;
    for (int j = site.index - 1; j > prologueEnd - 1 && j >= 0 && pushes.size() < kMaxPushedArguments; --j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root || ++looked > kMaxLookBack)
            break;
        if (root->kind == kExprPush) {
            if (!root->left || root->left == root)
                break;
            const int64_t bytes = PushBytes(root, slot);
            const int64_t at = -(static_cast<int64_t>(s->stackOffset) + bytes);
            if (contiguous && at >= storedFrom && at + bytes <= storedTo && !ValueHasEffects(root->left)) {
                reserved.push_back({j, lastStore, bytes});
                continue;
            }
            if (!movable(root->left)) {
                // A bare register written again before the call may be
                // alignment padding ("push eax" of whatever eax holds)
                // as well as an argument: the pushes end there.
                if (!proc || ExprNode::IsRegister(root->left) || ValueHasEffects(root->left))
                    break;
                pinned.push_back(j);
            }
            const int64_t offset = -(static_cast<int64_t>(s->stackOffset) + PushBytes(root, slot));
            contiguous = contiguous && (pushes.empty() || offset == nextOffset);
            nextOffset = offset + PushBytes(root, slot);
            pushes.push_back(j);
            continue;
        }
        int64_t stored = 0;
        if (contiguous && !pushes.empty() && root->kind == kExprAssign && root->right &&
            SlotStoreOffset(root, s, sp, stored) && stored == nextOffset && movable(root->right)) {
            stores.push_back(j);
            pushes.push_back(j);
            // A store of 8 bytes (a double) fills two slots.
            const int64_t size = std::max<int64_t>(root->left->size, root->right->size);
            const int64_t bytes = size == 2 * slot ? 2 * slot : slot;
            lastStore = j;
            storedFrom = stored;
            storedTo = stored + bytes;
            nextOffset += bytes;
            continue;
        }
        if (root->kind != kExprAssign || !root->left || TouchesStack(root, sp))
            break;
        if (ValueHasEffects(root->right))
            break;
        NoteWrite(root->left, written, memoryWritten);
    }
    if (pushes.empty())
        return CollectUnknownStoredArguments(site);

    // The caller's clean-up: the first stack adjustment after the call,
    // past statements that neither move the stack nor call, and calls of
    // the program's procedures that take no stack arguments.
    int cleanup = -1;
    int64_t removed = 0;
    for (int j = site.index + 1; j < block->statements.Count(); ++j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root)
            break;
        int64_t c = 0;
        if (IsStackAdjustment(root, sp, c)) {
            if (c > 0) {
                cleanup = j;
                removed = c;
            }
            break;
        }
        if (TouchesStack(root, sp) && !CallLeavesTheStack(root))
            break;
    }
    std::vector<int> arguments;
    std::vector<Adjustment> adjustments;
    std::vector<int> kept;
    int64_t covered = 0;
    for (int j : pushes) {
        // A stored slot was pushed for an earlier call: no clean-up of
        // this one's removes it.
        const bool store = std::find(stores.begin(), stores.end(), j) != stores.end();
        int64_t bytes = store ? 0 : PushBytes(RootOf(block->statements.At(j)), slot);
        for (const Reserved &r : reserved)
            bytes += r.store == j ? r.bytes : 0;
        if (cleanup >= 0 && covered + bytes > removed)
            break;
        arguments.push_back(j);
        covered += bytes;
    }
    if (arguments.empty())
        return false;
    for (int j : arguments) {
        if (std::find(pinned.begin(), pinned.end(), j) == pinned.end())
            continue;
        // "push v" becomes "t = v"; the call's link reads t.
        ExprNode *root = RootOf(block->statements.At(j));
        Location *temp = proc->NewTempLocation();
        temp->size = static_cast<uint8_t>(std::min<int64_t>(PushBytes(root, slot), 255));
        proc->NoteLocation(temp);
        ExprNode *place = proc->NewExprNode(kExprLocation);
        place->payload.location = temp;
        place->size = temp->size;
        root->kind = kExprAssign;
        root->flags = 0;
        root->right = root->left;
        root->left = place;
        root->size = temp->size;
        kept.push_back(j);
    }
    if (cleanup >= 0)
        adjustments.push_back({cleanup, removed - covered});
    // The pushes that reserved the slots of a store taken go with it.
    for (const Reserved &r : reserved)
        if (std::find(arguments.begin(), arguments.end(), r.store) != arguments.end())
            block->statements.At(r.push)->expr->root = nullptr;
    CommitArguments(site.call, block, arguments, adjustments, processedCalls, kept);
    site.converted = true;
    return true;
}

void DataFlow::LookBackForSlotStores(const CallSite &site, int sp, std::vector<int> &written, bool &memoryWritten,
                                     const std::function<SlotStoreStep(int, ExprNode *, int64_t)> &store,
                                     const std::function<void(ExprNode *)> &other)
{
    BasicBlock *block = site.block;
    constexpr int kMaxLookBack = 64;
    int looked = 0;
    for (int j = site.index - 1; block && j >= 0 && j < block->statements.Count(); --j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root || ++looked > kMaxLookBack || root->kind != kExprAssign || !root->left || !root->right ||
            TouchesStack(root, sp))
            return;
        int64_t offset = 0;
        if (SlotStoreOffset(root, s, sp, offset)) {
            const SlotStoreStep step = store(j, root, offset);
            if (step == SlotStoreStep::kStop)
                return;
            if (step == SlotStoreStep::kNext)
                continue;
        }
        if (ValueHasEffects(root->right))
            return;
        other(root);
        NoteWrite(root->left, written, memoryWritten);
    }
}

bool DataFlow::CollectUnknownStoredArguments(CallSite &site)
{
    BasicBlock *block = site.block;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    if (!block || !site.statement || sp < 0 || IsProcessed(site.call) || site.call->right)
        return false;
    // The statements' stack offsets hold up to the first assignment of the
    // stack pointer that is no step by a constant.
    if (block->stackFlags & 1) {
        for (int j = 0; j < site.index && j < block->statements.Count(); ++j) {
            ExprNode *root = RootOf(block->statements.At(j));
            int64_t c = 0;
            if (AssignsStackPointer(root, sp) && !IsStackAdjustment(root, sp, c) && !AlignsStackPointer(root, sp))
                return false;
        }
    }
    const int32_t slot = SlotSize();
    // The first argument's slot: where the default convention puts it.
    const int64_t base = DefaultStackArgumentBase();
    const int64_t low = base - static_cast<int64_t>(site.statement->stackOffset);
    const int64_t high = low + static_cast<int64_t>(kMaxPushedArguments) * slot;

    struct Store {
        int index;
        int64_t offset;
    };
    std::vector<Store> stores;
    std::vector<int> written;
    bool memoryWritten = false;
    LookBackForSlotStores(
        site, sp, written, memoryWritten,
        [&](int j, ExprNode *root, int64_t offset) {
            if (offset < low || offset >= high || (offset - low) % slot != 0)
                return SlotStoreStep::kOther;
            // A later store into the slot (nearer the call) holds the
            // argument; this one was overwritten.
            bool later = false;
            for (const Store &taken : stores)
                later = later || taken.offset == offset;
            if (!later) {
                if (!MovesPast(root->right, written, memoryWritten))
                    return SlotStoreStep::kStop;
                stores.push_back({j, offset});
            }
            // The outgoing slots hold nothing else an argument reads.
            return SlotStoreStep::kNext;
        },
        [](ExprNode *) {});
    // The slots from the first on, without a gap.
    std::sort(stores.begin(), stores.end(), [](const Store &a, const Store &b) { return a.offset < b.offset; });
    std::vector<int> arguments;
    for (const Store &taken : stores) {
        if (taken.offset != low + static_cast<int64_t>(arguments.size()) * slot)
            break;
        arguments.push_back(taken.index);
    }
    if (arguments.empty())
        return false;
    CommitArguments(site.call, block, arguments, {}, processedCalls);
    site.converted = true;
    return true;
}

namespace {

// Whether the call stands where a jump to another procedure was (a tail
// call): its block leaves the procedure through it, and nothing but the
// return follows it.
bool IsTailCallSite(const BasicBlock *block, int index)
{
    if (!block || index < 0 || !Proc::EndsInTailJump(block))
        return false;
    bool returns = false;
    for (int j = index + 1; j < block->statements.Count(); ++j) {
        const Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        const ExprNode *root = RootOf(s);
        if (s->kind != kStmtReturn && (!root || root->kind != kExprReturn))
            return false;
        returns = true;
    }
    return returns;
}

// How many arguments a call took from its callee's convention.
int ConventionLinks(const ExprNode *call)
{
    NodeSet seen;
    int count = 0;
    for (const ExprNode *link = call->right; link && link->kind == kExprSequence &&
                                             (link->flags & ExprNode::kConventionLink) && seen.Insert(link);
         link = link->right)
        ++count;
    return count;
}

// The frame slot a variable lives in: its offset and size (a size past
// two slots, which no argument takes, counts as one slot); false for any
// other variable.
bool FrameSlotOf(const Symbol *symbol, int64_t &offset, int64_t &size, int32_t slot)
{
    if (!symbol || symbol->kind != kSymVariable)
        return false;
    const auto *variable = static_cast<const Variable *>(symbol);
    const Location *loc = variable->locations.Count() > 0 && variable->locations.At(0)
                              ? variable->locations.At(0)->location
                              : nullptr;
    if (!loc || loc->kind != kLocFrame)
        return false;
    offset = loc->value;
    size = loc->size > 0 && loc->size <= 2 * slot ? loc->size : slot;
    return true;
}

// The stack slots a tree reads: [offset, offset + size) of each frame
// variable it names; `anywhere` when it reads the stack in a way the
// slots do not tell (through the stack pointer, through a frame
// variable's address).
struct SlotReads {
    explicit SlotReads(int32_t slot) : slot(slot) {}

    int32_t slot;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    bool anywhere = false;

    void Note(const ExprNode *tree, int sp)
    {
        NodeSet seen;
        std::vector<const ExprNode *> stack;
        if (tree)
            stack.push_back(tree);
        while (!stack.empty()) {
            const ExprNode *node = stack.back();
            stack.pop_back();
            if (!seen.Insert(node))
                continue;
            int64_t offset = 0;
            int64_t size = 0;
            if (node->kind == kExprSymbol && FrameSlotOf(node->payload.symbol, offset, size, slot))
                ranges.emplace_back(offset, offset + size);
            else if (ExprNode::IsRegister(node) && ExprNode::RegisterNumber(node) == sp)
                anywhere = true;
            else if (node->kind == kExprDeref && !KnownPlace(node->left))
                anywhere = true;
            if (node->kind == kExprSymbol)
                continue;
            if (node->left && node->left != node)
                stack.push_back(node->left);
            if (node->right && node->right != node)
                stack.push_back(node->right);
        }
    }

    // A place read through that is no stack slot other than the one it
    // names: a variable's address, a constant address.
    static bool KnownPlace(const ExprNode *address)
    {
        while (address && address->kind == kExprCast)
            address = address->left;
        if (address && address->kind == kExprAddressOf)
            address = address->left;
        return address && (address->kind == kExprSymbol || ExprNode::IsConstant(address));
    }

    bool Overlaps(int64_t offset, int64_t size) const
    {
        if (anywhere)
            return true;
        for (const auto &range : ranges)
            if (offset < range.second && range.first < offset + size)
                return true;
        return false;
    }
};

} // namespace

bool DataFlow::CollectTailCallArguments(CallSite &site, int32_t bytes, Function *function)
{
    BasicBlock *block = site.block;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    if (!block || !site.statement || sp < 0 || !proc || bytes < 0 || bytes > kMaxArgumentBytes ||
        IsProcessed(site.call) || HasCollectedArguments(site.call) || !IsTailCallSite(block, site.index) ||
        site.statement->stackOffset != 0)
        return false;
    CallingConvention *cc = function && function->convention ? function->convention : DefaultConvention();
    if (!cc)
        return false;
    // Where the first arguments go in registers, the stack ones follow the
    // register ones the call takes: only for a callee known to take stack
    // arguments, with every argument register placed.
    const bool registersFirst = !FirstArgumentOnStack(*cc, processor_->pointerSize);
    if (registersFirst && (bytes <= 0 || ConventionLinks(site.call) < static_cast<int>(ArgumentRegisters(*cc, processor_->pointerSize).size())))
        return false;
    // The statements' stack offsets hold up to the first assignment of the
    // stack pointer that is no step by a constant.
    if (block->stackFlags & 1) {
        for (int j = 0; j < site.index && j < block->statements.Count(); ++j) {
            ExprNode *root = RootOf(block->statements.At(j));
            int64_t c = 0;
            if (AssignsStackPointer(root, sp) && !IsStackAdjustment(root, sp, c))
                return false;
        }
    }
    const int32_t slot = SlotSize();
    int32_t base = 0;
    if (function)
        StackArgumentBytes(function, &base);
    else
        base = DefaultStackArgumentBase();
    // A jump pushes no return address: the callee finds its arguments
    // where this procedure found its own, above the return address it
    // leaves in place.
    const int64_t first = base + processor_->ReturnAddressBytes();
    const int64_t limit = first + static_cast<int64_t>(kMaxPushedArguments) * slot;

    // The stores into those slots, nearest the call first: the latest
    // store into each slot, while nothing nearer the call reads the slot
    // and its value reads nothing written since.
    struct Store {
        int index;
        int64_t offset;
        int64_t size;
    };
    std::vector<Store> stores;
    SlotReads read(slot);
    std::vector<int> written;
    bool memoryWritten = false;
    LookBackForSlotStores(
        site, sp, written, memoryWritten,
        [&](int j, ExprNode *root, int64_t offset) {
            if (offset < first || offset >= limit)
                return SlotStoreStep::kOther;
            // The store's width; a frame variable's slot when the store
            // does not tell.
            int64_t size = root->left->size > 0 ? root->left->size : root->right->size > 0 ? root->right->size : slot;
            size = processor_->AccessBytes(static_cast<int>(size));
            if (size < slot)
                size = slot;
            bool overwritten = false;
            for (const Store &taken : stores)
                overwritten = overwritten || (offset < taken.offset + taken.size && taken.offset < offset + size);
            if ((offset - first) % slot != 0 || size % slot != 0 || overwritten || read.Overlaps(offset, size) ||
                !MovesPast(root->right, written, memoryWritten))
                return SlotStoreStep::kStop;
            stores.push_back({j, offset, size});
            read.Note(root->right, sp);
            return SlotStoreStep::kNext;
        },
        [&](ExprNode *root) {
            read.Note(root->right, sp);
            if (root->left->kind == kExprDeref)
                read.Note(root->left->left, sp);
        });

    // The arguments: each slot from the first on holds what the latest
    // store put there, else this procedure's own argument, passed on.
    // A callee whose register arguments come first takes what its count
    // tells; a store past that is no argument of it.
    int64_t end = first + bytes;
    for (const Store &taken : stores)
        end = registersFirst ? end : std::max(end, taken.offset + taken.size);
    struct Argument {
        int statement;
        Variable *passed;
    };
    std::vector<Argument> arguments;
    size_t used = 0;
    for (int64_t offset = first; offset < end;) {
        auto store = std::find_if(stores.begin(), stores.end(), [&](const Store &t) { return t.offset == offset; });
        if (store != stores.end()) {
            arguments.push_back({store->index, nullptr});
            offset += store->size;
            ++used;
            continue;
        }
        Variable *own = nullptr;
        int64_t size = 0;
        for (Variable *param : proc->Params()) {
            int64_t at = 0;
            if (param && FrameSlotOf(param, at, size, slot) && at == offset) {
                own = param;
                break;
            }
        }
        if (!own)
            break;
        arguments.push_back({-1, own});
        offset += std::max<int64_t>(slot, (size + slot - 1) / slot * slot);
    }
    // A store left out (past a slot nothing fills) stays where it is, and
    // the values moved to the call could read what it writes.
    if (arguments.empty() || used != stores.size())
        return false;

    ProcContext &context = CurrentProcContext();
    ExprNode *head = nullptr;
    ExprNode *last = nullptr;
    for (const Argument &argument : arguments) {
        ExprNode *link = nullptr;
        if (argument.statement >= 0) {
            Statement *s = block->statements.At(argument.statement);
            link = s->expr->root;
            ExprNode *value = link->right;
            link->kind = kExprSequence;
            link->left = value;
            link->right = nullptr;
            link->flags = 0;
            s->expr->root = nullptr;
        } else {
            ExprNode *own = context.NewNode(kExprSymbol);
            own->payload.symbol = argument.passed;
            int64_t at = 0;
            int64_t size = slot;
            FrameSlotOf(argument.passed, at, size, slot);
            own->size = static_cast<int16_t>(size);
            link = context.NewNode(kExprSequence);
            link->left = own;
        }
        if (last)
            last->right = link;
        else
            head = link;
        last = link;
    }
    AppendArguments(site.call, head);
    processedCalls.Append(site.call);
    site.converted = true;
    return true;
}

ExprNode *DataFlow::AssignCallResult(CallSite &site, const BitSet &results, const Function *declared)
{
    int index = -1;
    int number = -1;
    Location returned;
    if (processor_ && processor_->GetReturnLocation(returned) && returned.kind == kLocRegister) {
        const int r = RegisterIndex(returned.reg);
        if (r >= 0 && static_cast<uint32_t>(r) < results.nbits && results.Test(static_cast<uint32_t>(r))) {
            index = r;
            number = returned.reg;
        }
    }
    for (uint32_t i = 0; index < 0 && i < results.nbits && static_cast<int>(i) < nRegs; ++i)
        if (results.Test(i)) {
            index = static_cast<int>(i);
            number = static_cast<int>(i) - regBase;
        }
    if (index < 0)
        return site.call;
    Location where;
    where.kind = kLocRegister;
    where.reg = static_cast<uint16_t>(number);
    if (processor_)
        if (Register *reg = processor_->GetRegister(number))
            where.size = static_cast<uint8_t>(reg->width / 8);
    if (processor_ && declared && ReturnsValue(declared)) {
        const int wide = DeclaredResultRegister(*processor_, number, declared);
        if (wide != number)
            if (Register *reg = processor_->GetRegister(wide)) {
                where.reg = static_cast<uint16_t>(wide);
                where.size = static_cast<uint8_t>(reg->width / 8);
            }
    }
    ProcContext &context = CurrentProcContext();
    Location *loc = context.NewLocation(where);
    if (proc)
        proc->NoteLocation(loc);
    ExprNode *target = context.NewNode(kExprLocation);
    target->payload.location = loc;
    target->size = loc->size;
    ExprNode *assign = context.NewNode(kExprAssign);
    assign->left = target;
    assign->right = site.call;
    assign->size = loc->size;
    KillCallRegisters(results);
    // A call is never a definition to substitute (it would run twice);
    // this forgets the register's former value.
    RecordDef(loc, site.call, site.statement);
    return assign;
}

bool DataFlow::ResultReadAfter(const CallSite &site)
{
    Location returned;
    if (!processor_ || !processor_->GetReturnLocation(returned) || returned.kind != kLocRegister || !site.block)
        return false;
    // One scan of the register chains serves every statement after the
    // call (what a statement's tree gives a register does not depend on
    // the trees scanned before it).
    std::unique_ptr<RegisterScan> scan;
    int resultRoot = -1;
    std::vector<uint16_t> out;
    std::vector<int> touched;
    for (int j = site.index + 1; j >= 1 && j < site.block->statements.Count(); ++j) {
        Statement *s = site.block->statements.At(j);
        ExprNode *root = s && (s->kind == kStmtExpression || s->kind == kStmtIf) && s->expr ? s->expr->root : nullptr;
        if (!root)
            continue;
        // A bare return reads every output: no reader of its own.
        if (root->kind == kExprReturn && (!root->left || root->left == root))
            return false;
        if (!proc)
            continue;
        if (!scan) {
            scan.reset(new RegisterScan(*proc, processor_));
            resultRoot = scan->Root(returned.reg);
            out.assign(static_cast<size_t>(scan->nRegs), 0);
        }
        if (resultRoot < 0 || resultRoot >= scan->nRegs)
            continue;
        for (int touchedRoot : touched)
            if (touchedRoot >= 0 && touchedRoot < scan->nRegs)
                out[static_cast<size_t>(touchedRoot)] = 0;
        touched.clear();
        scan->ScanTree(root, out, touched, -1);
        const uint16_t flags = out[static_cast<size_t>(resultRoot)] & (kRefRead | kRefWrite);
        if (flags & 1)
            return true;
        if (flags & 2)
            return false;
    }
    // Past the block: as liveness says.
    return true;
}

ExprNode *DataFlow::PropagateStatement(ExprNode *call, Statement *statement, BasicBlock *block, int index,
                                       bool rightOfAssignment)
{
    if (!call)
        return call;
    call = SubstituteUses(call, statement);
    if (!call || call->kind != kExprCall)
        return call;
    handledCall_ = call;
    CallSite site{call, statement, block, index, rightOfAssignment, false};
    const bool placed = block && index >= 0 && index < block->statements.Count() &&
                        block->statements.At(index) == statement;
    if (!placed && block)
        ReportError("out of bounds access");

    BitSet results(static_cast<uint32_t>(nLocs));
    int returnIndex = -1;
    {
        Location returned;
        if (processor_ && processor_->GetReturnLocation(returned) && returned.kind == kLocRegister)
            returnIndex = RegisterIndex(returned.reg);
    }
    // The declaration that says the result's width.
    const Function *declared = nullptr;
    auto addResult = [&](Function *f) {
        if (ReturnsValue(f) && returnIndex >= 0 && returnIndex < nLocs) {
            results.Set(static_cast<uint32_t>(returnIndex));
            declared = f;
        }
    };
    // A prototype's stack bytes; with "..." as many more as the caller
    // passes.
    // (Where arguments go in registers first, the further ones are
    // registers, placed with the named ones.)
    auto PrototypeArgumentBytes = [&](Function *f) {
        int32_t base = 0;
        const int32_t named = StackArgumentBytes(f, &base);
        CallingConvention *cc = f && f->convention ? f->convention : DefaultConvention();
        if (!f || !f->variadic || !placed || !cc || !processor_ || !FirstArgumentOnStack(*cc, processor_->pointerSize))
            return named;
        return VariadicArgumentBytes(site, named, base);
    };
    auto noteCallDest = [&](Address destination) {
        if (flagFull && proc && statement && proc->RecordCallDest(statement->address, destination))
            proc->flags |= kProcRestart;
    };

    // Step 2: the callee.
    ExprNode *callee = call->left;
    ExprNode *symbolNode = nullptr;
    bool throughPointer = false;
    if (callee && callee->kind == kExprDeref) {
        symbolNode = SymbolUnder(callee->left);
        throughPointer = symbolNode != nullptr;
    } else if (callee && callee->kind == kExprSymbol && callee->payload.symbol) {
        symbolNode = callee;
    }
    Symbol *symbol = symbolNode ? symbolNode->payload.symbol : nullptr;
    Function *prototype = nullptr;
    Proc *known = nullptr;
    bool registersKnown = true;
    if (!symbol) {
        registersKnown = false;
    } else if (symbol->kind == kSymLabel) {
        registersKnown = false;
        ProjectServices *services = GetProjectServices();
        Function *f = nullptr;
        if (symbol->GetAddress().Value() == kResolvedLabelAddress && services && symbol->NameText()[0])
            f = services->FindProcInOtherFiles(symbol->NameText());
        if (f) {
            addResult(f);
            if (!CalleeCleans(f) && f->calleePopBytes == 0) {
                uint32_t sum = 0;
                for (Variable *p : f->parameters)
                    if (p && p->type)
                        sum += p->type->size;
                f->calleePopBytes = sum;
            }
            if (!f->parameters.IsEmpty() && placed)
                PropagateIntoCallArgs(site, PrototypeArgumentBytes(f), CalleeCleans(f), nullptr, f);
        }
    } else if (symbol->kind == kSymVariable) {
        registersKnown = false;
        const char *name = symbol->NameText();
        if (std::strncmp(name, kImportPrefix, sizeof kImportPrefix - 1) == 0 && callee) {
            Function *f = dynamic_cast<Function *>(FindImportedProc(callee, name));
            if (f && placed)
                PropagateIntoCallArgs(site, PrototypeArgumentBytes(f), CalleeCleans(f), nullptr, f);
        }
        throughPointer = false;
    } else if (symbol->kind == kSymFunction) {
        prototype = dynamic_cast<Function *>(symbol);
        if (prototype && flagIterate && placed)
            CollectPrototypeArguments(site, prototype);
        if (prototype && prototype->location.kind != kLocNowhere) {
            noteCallDest(prototype->GetAddress());
        } else if (prototype && prototype->NameText()[0]) {
            ProjectServices *services = GetProjectServices();
            BinaryFile *main = services && services->MainFile() ? services->MainFile() : proc ? proc->file : nullptr;
            GrowableArray<Symbol *> found;
            if (main)
                main->symbols.LookupName(prototype->NameText(), found);
            for (Symbol *s : found) {
                if (s && s->kind == kSymProc) {
                    known = dynamic_cast<Proc *>(s);
                    break;
                }
                if (s && s->kind == kSymLabel) {
                    prototype->location = Location(kLocAbsolute, s->GetAddress());
                    NoteSymbolChange();
                    noteCallDest(s->GetAddress());
                    break;
                }
            }
        }
    } else if (symbol->kind == kSymProc) {
        known = dynamic_cast<Proc *>(symbol);
        prototype = known ? known->function : nullptr;
    } else {
        registersKnown = false;
    }

    // Steps 3 to 5: the prototype, the known procedure, the arguments.
    int32_t bytes = 0;
    bool calleeCleans = false;
    if (prototype) {
        addResult(prototype);
        if (known && CalleeCleans(prototype)) {
            known->paramStackSize = StackArgumentBytes(prototype);
            known->flags |= kProcCallKnown;
        }
        if (throughPointer) {
            if (known)
                noteCallDest(known->GetAddress());
            else if (prototype->location.kind != kLocNowhere)
                noteCallDest(prototype->GetAddress());
        }
        bytes = StackArgumentBytes(prototype);
        if (prototype->calleePopBytes == 0 && bytes > 0)
            prototype->calleePopBytes = static_cast<uint32_t>(bytes);
        calleeCleans = CalleeCleans(prototype);
        if (prototype->variadic && !calleeCleans)
            bytes = PrototypeArgumentBytes(prototype);
    }
    if (known) {
        if (known->function && CalleeCleans(known->function)) {
            known->paramStackSize = StackArgumentBytes(known->function);
            calleeCleans = true;
        }
        if (bytes == 0)
            bytes = known->paramStackSize;
        if (!known->function && (known->flags & kProcCalleePops)) {
            // What its returns remove are arguments too; the caller
            // removes the rest.
            const int32_t popped = std::max<int32_t>(known->returnPopBytes, 0);
            bytes = std::max(bytes, popped);
            calleeCleans = popped >= bytes;
            site.popped = calleeCleans ? 0 : popped;
        }
        // A procedure of the program that takes further arguments: what
        // the caller passes since its previous call.
        CallingConvention *cc = DefaultConvention();
        if (known->variadic && !prototype && !calleeCleans && placed && cc && processor_ &&
            FirstArgumentOnStack(*cc, processor_->pointerSize))
            bytes = VariadicArgumentBytes(site, bytes, DefaultStackArgumentBase());
    }
    const bool hasParameters = prototype ? !prototype->parameters.IsEmpty() : known && !known->Params().IsEmpty();
    // A tail call takes its stack arguments from this procedure's own
    // argument slots, written again or passed on.
    if (placed && flagIterate && !(proc && proc->inferring))
        CollectTailCallArguments(site, (prototype || known) && hasParameters ? bytes : 0, prototype);
    if ((prototype || known) && hasParameters && placed && flagIterate && !(proc && proc->inferring))
        PropagateIntoCallArgs(site, bytes, calleeCleans, known, prototype);
    // A callee that does not tell what it reads, where arguments go on the
    // stack: the pushes before the call.
    // So does one with "..." whose slots the pushes and stores do not
    // fill in order (a double stored over two pushed slots).
    bool pushedToUnknown = false;
    if (!site.converted && placed && flagIterate && !(proc && proc->inferring) && !call->right &&
        (CalleeInputsUnknown(call->left) || (prototype && prototype->variadic))) {
        CallingConvention *cc = DefaultConvention();
        if (cc && processor_ && FirstArgumentOnStack(*cc, processor_->pointerSize))
            pushedToUnknown = CollectUnknownPushedArguments(site);
    }

    // Step 6: what the call changes.
    BitSet killed(static_cast<uint32_t>(nLocs));
    if (!registersKnown || !CalleeRegisters(*this, known, prototype, killed))
        AddUnknownCallRegisters(killed);
    killed.UnionWith(results);
    KillCallRegisters(killed);
    KillDefsReadingMemory();

    // Step 7: a call through a pointer to what became known is direct.
    if (throughPointer && (known || prototype) && symbolNode) {
        call->left = symbolNode;
        if (known)
            noteCallDest(known->GetAddress());
    }

    if (site.converted && !rightOfAssignment && !pushedToUnknown)
        return AssignCallResult(site, results, declared);
    // A bare call whose result register is read afterwards (live after
    // it) gets the result assignment too, when its callee leaves a result
    // there: a procedure's output, a prototype's value, the default
    // convention's result for a callee not known.
    bool leavesResult = false;
    if (prototype) {
        leavesResult = ReturnsValue(prototype);
    } else if (returnIndex >= 0 && nRegs > 0) {
        BitSet outputs(static_cast<uint32_t>(nRegs));
        CallingConvention *cc = known ? nullptr : DefaultConvention();
        if (known)
            known->GetOutputRegs(outputs);
        else if (cc && !registersKnown)
            cc->GetOutputRegisters(outputs);
        outputs.ForEachMember([&](uint32_t r) { leavesResult = leavesResult || RegisterIndex(static_cast<int>(r)) == returnIndex; });
    }
    if (!rightOfAssignment && leavesResult && returnIndex >= 0 && returnIndex < nLocs && statement &&
        statement->expr && statement->expr->root == site.call && statement->expr->liveout &&
        statement->expr->liveout->Test(static_cast<uint32_t>(returnIndex)) && ResultReadAfter(site)) {
        BitSet result(static_cast<uint32_t>(nLocs));
        result.Set(static_cast<uint32_t>(returnIndex));
        return AssignCallResult(site, result, prototype);
    }
    return call;
}

int DataFlow::PropagateIntoCalls()
{
    if (!proc || !usable_ || proc->Analysis().blocks.IsEmpty())
        return 0;
    for (BasicBlock *block : proc->Analysis().blocks)
        if (block)
            block->visited = 0;
    // Definitions left by the propagation must not reach the first block.
    ClearDefs();
    int converted = 0;
    GrowableArray<BasicBlock *> stack;
    stack.Append(proc->Analysis().blocks.At(0));
    while (!stack.IsEmpty()) {
        BasicBlock *block = stack.At(stack.Count() - 1);
        stack.RemoveAt(stack.Count() - 1);
        if (!block || block->visited)
            continue;
        converted += PropagateIntoBlockCalls(block);
        ClearDefs();
        for (BasicBlock *next : block->successors)
            if (next && !next->visited)
                stack.Append(next);
    }
    // The definitions of the step go with it.
    ClearDefs();
    savedDefs_.clear();
    for (int i = nodeDefs.Count() - 1; i >= 0; --i)
        delete nodeDefs.Items()[i];
    nodeDefs.Clear();
    return converted;
}

int DataFlow::PropagateIntoBlockCalls(BasicBlock *block)
{
    if (!block)
        return 0;
    block->visited = 1;
    int converted = 0;
    for (int i = 0; i < block->statements.Count(); ++i) {
        Statement *s = block->statements.At(i);
        if (!s || (s->kind != kStmtExpression && s->kind != kStmtIf) || !s->expr || !s->expr->root ||
            s->expr->root->kind != kExprCall)
            continue;
        bool done = false;
        s->expr->root = PropagateIntoCall(s->expr->root, s, block, i, &done);
        if (done)
            ++converted;
    }
    return converted;
}

ExprNode *DataFlow::PropagateIntoCall(ExprNode *call, Statement *statement, BasicBlock *block, int index,
                                      bool *converted)
{
    if (converted)
        *converted = false;
    if (!call)
        return call;
    call = SubstituteUses(call, statement);
    if (!call || call->kind != kExprCall || !call->left || call->left->kind != kExprSymbol ||
        !call->left->payload.symbol || call->left->payload.symbol->kind != kSymProc)
        return call;
    Proc *callee = dynamic_cast<Proc *>(call->left->payload.symbol);
    if (!callee || nRegs <= 0)
        return call;
    // What the callee writes and does not read loses its definitions.
    BitSet numbers(static_cast<uint32_t>(nRegs));
    BitSet written(static_cast<uint32_t>(nRegs));
    callee->GetChangedRegs(numbers);
    written.UnionWith(numbers);
    callee->GetOutputRegs(numbers);
    written.UnionWith(numbers);
    callee->GetInputRegs(numbers);
    for (uint32_t r = 0; r < numbers.nbits; ++r)
        if (numbers.Test(r))
            written.Reset(r);
    BitSet killed(static_cast<uint32_t>(nLocs));
    AddIndices(*this, written, killed);
    KillCallRegisters(killed);

    if (!(callee->flags & kProcCallKnown) || IsProcessed(call) || HasCollectedArguments(call))
        return call;
    if (!block || index < 0 || index >= block->statements.Count() || block->statements.At(index) != statement) {
        ReportError("out of bounds access");
        return call;
    }
    if (callee->function && CalleeCleans(callee->function)) {
        callee->paramStackSize = StackArgumentBytes(callee->function);
        return call;
    }
    const int64_t popped =
        !callee->function && (callee->flags & kProcCalleePops) ? std::max<int64_t>(callee->returnPopBytes, 0) : 0;
    const int64_t bytes = std::max<int64_t>(callee->paramStackSize, popped);
    if (popped > 0 && popped >= bytes)
        return call;
    const int32_t slot = SlotSize();
    if (bytes <= 0 || bytes > kMaxArgumentBytes)
        return call;
    std::vector<int> pushes;
    int64_t covered = 0;
    for (int j = index - 1; j >= 0 && covered < bytes; --j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root || root->kind != kExprPush)
            return call;
        pushes.push_back(j);
        covered += slot;
    }
    if (covered < bytes)
        return call;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    std::vector<Adjustment> adjustments;
    for (int j = index + 1; j < block->statements.Count() && adjustments.empty(); ++j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        int64_t c = 0;
        if (IsStackAdjustment(root, sp, c) && c >= bytes - popped)
            adjustments.push_back({j, c - (bytes - popped)});
        else if (!AssignsStackPointer(root, sp))
            return call;
    }
    if (adjustments.empty())
        return call;
    CommitArguments(call, block, pushes, adjustments, processedCalls);
    if (converted)
        *converted = true;
    return call;
}

ExprNode *NewConventionLink(Location *loc)
{
    ProcContext &context = CurrentProcContext();
    ExprNode *arg = context.NewNode(kExprLocation);
    arg->payload.location = loc;
    arg->size = loc->size;
    ExprNode *link = context.NewNode(kExprSequence);
    link->left = arg;
    link->flags = ExprNode::kConventionLink;
    link->payload.value = loc->kind == kLocRegister ? loc->reg : -1;
    return link;
}

int ConventionLinkRegister(const ExprNode *link)
{
    if (!link || link->kind != kExprSequence || !(link->flags & ExprNode::kConventionLink) ||
        link->payload.value < 0 || link->payload.value > INT16_MAX)
        return -1;
    return static_cast<int>(link->payload.value);
}

