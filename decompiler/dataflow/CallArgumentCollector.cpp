// The stack arguments of calls: the pushes before a call and the stores
// into its outgoing argument area turned into its argument links, and the
// caller's clean-up after it removed:
//   push a; push b; f(); sp = sp + 2s      f(b, a)            s a slot
//   push a; push b; f(); sp = sp + 3s      f(b, a); sp = sp + s
//   push a; f(); pop ecx                   f(a)               one slot
//   push a; g()                            g(a)               g cleans
//   *(sp + 0) = a; *(sp + s) = b; f()      f(a, b)            by offset
#include "decompiler/dataflow/CallArgumentCollector.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "binfile/VariablePlaces.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/dataflow/DataFlow.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "foundation/ReportError.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"
#include "ir/ProjectServices.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"

namespace {

// Bytes of stack arguments beyond which a count is not believed.
constexpr int64_t kMaxArgumentBytes = 0x100000;
// The most stack bytes of further arguments taken for a call of a callee
// with "..." (64 slots of a 32-bit stack).
constexpr int64_t kMaxVariadicBytes = 256;
// Pushes taken as the arguments of a call whose callee is not known.
constexpr size_t kMaxPushedArguments = 32;
// Statements looked at back from a call: far enough for six arguments
// with their computations between.
constexpr int kMaxLookBack = 64;

// An expression or if statement without a tree: passed over.
bool IsEmpty(const Statement *s)
{
    return s && (s->kind == kStmtExpression || s->kind == kStmtIf) && (!s->expr || !s->expr->root);
}

// Whether the function's convention has the callee remove its arguments.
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
// The frame variable of `slot` bytes `slot` bytes past the frame
// variable whose address `address` is (under casts): the second word of a
// 16-byte copy read from the frame. None when the procedure has none.
Variable *NextFrameWord(Proc *proc, const ExprNode *address, int32_t slot)
{
    for (int casts = 0; address && address->kind == kExprCast && address->left != address && casts < 16; ++casts)
        address = address->left;
    if (!proc || !address || address->kind != kExprAddressOf || !address->left ||
        address->left->kind != kExprSymbol || !address->left->payload.symbol ||
        address->left->payload.symbol->kind != kSymVariable)
        return nullptr;
    const Location *first = FirstLocation(static_cast<const Variable *>(address->left->payload.symbol));
    if (!first || first->kind != kLocFrame)
        return nullptr;
    for (Variable *v : proc->Locals()) {
        const Location *at = FirstLocation(v);
        if (at && at->kind == kLocFrame && at->value == first->value + slot && at->size == slot)
            return v;
    }
    return nullptr;
}

// The second slot of a two-slot value stored at once into the outgoing
// arguments (gcc's "movups %xmm0,(%rsp)" of a structure's first 16 bytes):
// `link` then reads the first slot, and the link returned the second: the
// frame variable that holds it, else "*(a + slot)" of a memory read
// "*(a)", or the constant again for a constant (a zeroed register). None
// for any other value, which stays one argument.
ExprNode *SplitDoubleSlot(ExprNode *link, int32_t slot, Proc *proc)
{
    ExprNode *value = link ? link->left : nullptr;
    if (!value || slot <= 0 || value->size != 2 * slot)
        return nullptr;
    ProcContext &context = CurrentProcContext();
    ExprNode *second = nullptr;
    if (value->kind == kExprDeref && value->left && value->left != value) {
        if (Variable *next = NextFrameWord(proc, value->left, slot)) {
            second = context.NewNode(kExprSymbol);
            second->payload.symbol = next;
        } else {
            // A read of the slot's width at a byte offset from the address:
            // "*((long long *)((char *)(a) + 8))".
            const ExprNode *base = value->left;
            for (int casts = 0; base && base->kind == kExprCast && base->left && base->left != base && casts < 16;
                 ++casts)
                base = base->left;
            ExprNode *offset = context.NewNode(kExprConstant);
            offset->payload.value = slot;
            offset->size = value->left->size;
            ExprNode *address = context.NewNode(kExprAdd);
            address->left = ExprNode::CopyTree(const_cast<ExprNode *>(base), true);
            address->right = offset;
            address->size = value->left->size;
            second = ExprNode::CopyTree(value, true);
            if (!address->left || !second)
                return nullptr;
            BinaryFile *file = proc ? proc->file : context.file;
            if (file) {
                const uint32_t pointerBytes = static_cast<uint32_t>(value->left->size > 0 ? value->left->size : slot);
                ExprNode *bytes = context.NewNode(kExprCast);
                bytes->left = address->left;
                bytes->size = address->size;
                bytes->type = file->symbols.PointerType(1, pointerBytes);
                address->left = bytes;
                ExprNode *typed = context.NewNode(kExprCast);
                typed->left = address;
                typed->size = address->size;
                typed->type = file->symbols.PointerType(static_cast<uint32_t>(slot), pointerBytes);
                second->left = typed;
            } else {
                second->left = address;
            }
        }
    } else if (value->kind == kExprConstant && value->payload.value == 0) {
        second = ExprNode::CopyTree(value, true);
    }
    if (!second)
        return nullptr;
    ExprNode *firstHalf = ExprNode::CopyTree(value, true);
    if (!firstHalf)
        return nullptr;
    firstHalf->size = static_cast<int16_t>(slot);
    second->size = static_cast<int16_t>(slot);
    link->left = firstHalf;
    ExprNode *next = context.NewNode(kExprSequence);
    next->left = second;
    return next;
}

void LinkArguments(ExprNode *call, BasicBlock *block, const std::vector<int> &statements,
                   const std::vector<int> &kept = {}, int32_t slot = 0, Proc *proc = nullptr)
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
        if (ExprNode *second = SplitDoubleSlot(node, slot, proc)) {
            last->right = second;
            last = second;
        }
    }
    AppendArguments(call, first);
}

// The offset from the caller's stack pointer at entry of the slot a store
// "*(a) = v" writes, when its address is the stack pointer, a stack slot or
// the stack pointer plus a constant.
bool StoreOffset(ExprNode *root, const Statement *s, int sp, int64_t &offset)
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
bool SlotStoreOffset(ExprNode *root, const Statement *s, int sp, int64_t &offset)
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

// Whether an address is a constant ("0x1ff4 - 4556": a global through the
// GOT pointer folded), under casts.
bool FixedAddress(const ExprNode *n, int depth = 0)
{
    while (n && n->kind == kExprCast && n->left != n && depth < 16) {
        n = n->left;
        ++depth;
    }
    if (!n || depth >= 16)
        return false;
    if (ExprNode::IsConstantValue(n))
        return true;
    return (n->kind == kExprAdd || n->kind == kExprSub) && n->left != n && n->right != n &&
           FixedAddress(n->left, depth + 1) && FixedAddress(n->right, depth + 1);
}

// Whether every memory the value reads lies at a fixed address: nothing
// a store into a stack slot changes.
bool ReadsFixedMemoryOnly(const ExprNode *value)
{
    bool fixed = true;
    ExprNode::VisitPreOrder(const_cast<ExprNode *>(value), [&fixed](ExprNode *n) {
        if (n->kind == kExprDeref && !FixedAddress(n->left))
            fixed = false;
        else if (n->kind == kExprSymbol || (ExprNode::IsPlaceNode(n) && ExprNode::IsMemoryReference(n)))
            fixed = fixed && n->kind == kExprSymbol && n->payload.symbol &&
                    n->payload.symbol->kind != kSymVariable;
        return fixed ? ExprNode::Walk::kDescend : ExprNode::Walk::kSkip;
    });
    return fixed;
}
} // namespace

CallArgumentCollector::CallArgumentCollector(DataFlow &dataFlow)
    : df_(dataFlow), proc_(dataFlow.proc), processor_(dataFlow.GetProcessor())
{
}

bool CallArgumentCollector::IsProcessed(const ExprNode *call) const
{
    return df_.processedCalls.IndexOf(const_cast<ExprNode *>(call)) >= 0;
}

// Removes or shrinks the stack adjustments.
void CallArgumentCollector::ApplyAdjustments(BasicBlock *block, const std::vector<Adjustment> &adjustments)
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


void CallArgumentCollector::Commit(CallSite &site, const std::vector<int> &arguments,
                                   const std::vector<Adjustment> &adjustments, const std::vector<int> &kept)
{
    LinkArguments(site.call, site.block, arguments, kept, processor_ && processor_->pointerSize == 8 ? 8 : 0, proc_);
    ApplyAdjustments(site.block, adjustments);
    df_.processedCalls.Append(site.call);
    site.converted = true;
}

int32_t CallArgumentCollector::SlotSize() const
{
    return processor_ && processor_->pointerSize > 0 ? processor_->pointerSize : 4;
}

int32_t CallArgumentCollector::DefaultStackArgumentBase() const
{
    CallingConvention *cc = df_.DefaultConvention();
    if (!cc || !processor_)
        return 0;
    ParamState state;
    cc->NextArgLocation(state, nullptr, nullptr);
    const int pushed = processor_->ReturnAddressBytes();
    return state.stackOffset > pushed && state.stackOffset < kMaxArgumentBytes ? state.stackOffset - pushed : 0;
}

int32_t CallArgumentCollector::StackArgumentBytes(Function *function, int32_t *base) const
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
            // A struct by value whose words start in registers: those
            // past the registers lie from the next stack offset on.
            std::vector<Location> words;
            const int32_t before = state.stackOffset;
            if (placing && cc->NextAggregateRegisters(state, p->type, words)) {
                const int64_t rest = CallingConvention::StackBytes(p->type, slot) -
                                     static_cast<int64_t>(words.size()) * slot;
                if (rest <= 0)
                    continue;
                if (base && sum == 0 && before > pushed && before < kMaxArgumentBytes)
                    *base = before - pushed;
                sum += rest;
                if (sum > kMaxArgumentBytes)
                    return 0;
                continue;
            }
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
        // Every parameter in a register: further arguments ("...") go
        // where the next one would.
        if (base && sum == 0 && placing && state.stackOffset > pushed && state.stackOffset < kMaxArgumentBytes)
            *base = state.stackOffset - pushed;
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
bool CallArgumentCollector::CollectPrototypeArguments(CallSite &site, Function *function)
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
    if (function->convention && !function->convention->CalleeCleansStack() &&
        !AdjustmentAfterCall(site, static_cast<int64_t>(SlotSize()) * count, adjustments))
        return false;
    Commit(site, pushes, adjustments);
    return true;
}

bool CallArgumentCollector::AdjustmentAfterCall(const CallSite &site, int64_t wanted,
                                             std::vector<Adjustment> &adjustments) const
{
    // Assignments of the stack pointer until one adds at least `wanted`.
    const BasicBlock *block = site.block;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    for (int j = site.index + 1; j < block->statements.Count(); ++j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        int64_t c = 0;
        if (IsStackAdjustment(root, sp, c) && c >= wanted) {
            adjustments.push_back({j, c - wanted});
            return true;
        }
        if (!AssignsStackPointer(root, sp))
            return false;
    }
    return false;
}

bool CallArgumentCollector::FrameFloor(int sp, int64_t &depth) const
{
    if (!proc_ || sp < 0)
        return false;
    // The shallowest stack depth, past the entry (depth 0), at which the
    // procedure reads or writes a variable of its frame (its address taken
    // does not count: a prologue may take it before it allocates): where
    // its stack pointer rests between calls.
    bool found = false;
    for (const BasicBlock *block : proc_->Analysis().blocks) {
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

int32_t CallArgumentCollector::VariadicArgumentBytes(const CallSite &site, int32_t named, int32_t base) const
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
    int looked = 0;
    // The entry's prologue saves registers: its pushes pass nothing (m68k
    // "movel %d2,%sp@-" right before the first call's "pea").
    const int prologueEnd = PrologueEnd(block, sp);
    for (int j = site.index - 1; j >= 0 && j >= prologueEnd && j < block->statements.Count(); --j) {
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
            // An int stored into a slot of 8 bytes ("movl $5,0x28(%rsp)"
            // on Win64) fills its slot.
            if (size < slot && (offset - low) % slot == 0)
                size = slot;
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

bool CallArgumentCollector::CollectStackArguments(CallSite &site, int32_t bytes, bool calleeCleans, Proc *known,
                                                  Function *function)
{
    // A call of a prototype with "..." that an earlier step took with no
    // stack argument, before the format string's address was known (a
    // string loaded from the GOT): the arguments the format names past
    // the registers are taken now.
    const bool formatLater = function && function->variadic && bytes > 0;
    if ((IsProcessed(site.call) && !formatLater) || HasCollectedArguments(site.call) || bytes < 0)
        return false;
    return CollectAdjacentArguments(site, bytes, calleeCleans, known, function) ||
           CollectSlotArguments(site, bytes, function);
}

// The look back from a call for the writes into its argument slots
// (CollectSlotArguments): the slots taken so far and what the statements
// passed over write.
struct CallArgumentCollector::SlotLookBack {
    int64_t low = 0; // the argument area, from the stack pointer at entry
    int64_t high = 0;
    std::vector<Slot> slots;
    std::vector<int> kept; // stores that stay: the call reads their slot
    std::vector<int> pinned; // pushes whose value goes into a temporary there
    // Pushes that only reserve the slots a store nearer the call fills
    // ("push edx; push edx; fstpl (esp)" passes a double): they go with
    // the call's arguments.
    std::vector<int> reserving;
    int64_t covered = 0;
    // What the statements between an argument and the call write: an
    // argument reading any of it cannot move to the call.
    std::vector<int> written;
    bool memoryWritten = false;
    // A stack slot outside the area is written (gcc -O0 keeping its GOT
    // pointer between the stores of a call's arguments): a value read
    // from a fixed address still moves to the call.
    bool frameWritten = false;
    bool MemoryWritten(const ExprNode *value) const
    {
        return memoryWritten || (frameWritten && !ReadsFixedMemoryOnly(value));
    }

    // Whether [offset, offset + size) lies in the area, clear of the
    // slots taken.
    bool Claims(int64_t offset, int64_t size) const
    {
        if (offset < low || offset + size > high)
            return false;
        for (const Slot &taken : slots)
            if (offset < taken.offset + taken.size && taken.offset < offset + size)
                return false;
        return true;
    }
    // Whether a store taken covers [offset, offset + size).
    bool StoredOver(int64_t offset, int64_t size) const
    {
        for (const Slot &taken : slots)
            if (taken.store && taken.offset <= offset && offset + size <= taken.offset + taken.size)
                return true;
        return false;
    }
};

bool CallArgumentCollector::StackOffsetsHold(const CallSite &site, int sp, bool alignOk, bool frameRestoreOk) const
{
    const BasicBlock *block = site.block;
    if (!(block->stackFlags & 1))
        return true;
    const int fp = frameRestoreOk && processor_ ? processor_->GetFPRegister() : -1;
    for (int j = 0; j < site.index && j < block->statements.Count(); ++j) {
        ExprNode *root = RootOf(block->statements.At(j));
        int64_t c = 0;
        if (AssignsStackPointer(root, sp) && !IsStackAdjustment(root, sp, c) &&
            !(alignOk && AlignsStackPointer(root, sp)) &&
            !(frameRestoreOk && ExprNode::IsRegister(root->right) && ExprNode::RegisterNumber(root->right) == fp))
            return false;
    }
    return true;
}

bool CallArgumentCollector::CollectSlotArguments(CallSite &site, int32_t bytes, Function *function)
{
    BasicBlock *block = site.block;
    if (bytes <= 0 || !block || !site.statement)
        return false;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    // The statements' stack offsets hold up to the first assignment of the
    // stack pointer that is no step by a constant (a frame restore in the
    // exit past the call leaves them).
    if (!StackOffsetsHold(site, sp, true, true))
        return false;
    int32_t base = 0;
    if (function)
        StackArgumentBytes(function, &base);
    else
        base = DefaultStackArgumentBase();
    SlotLookBack look;
    look.low = base - static_cast<int64_t>(site.statement->stackOffset);
    look.high = look.low + bytes;
    int looked = 0;
    for (int j = site.index - 1; j >= 0 && look.covered < bytes; --j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root || ++looked > kMaxLookBack || !LookAtSlotWrite(site, look, j))
            return false;
    }
    if (look.covered != bytes)
        return false;
    std::vector<Slot> &slots = look.slots;
    std::sort(slots.begin(), slots.end(), [](const Slot &a, const Slot &b) { return a.offset < b.offset; });
    for (size_t i = 0; i + 1 < slots.size(); ++i)
        if (slots[i].offset + slots[i].size != slots[i + 1].offset)
            return false;
    std::vector<int> arguments;
    for (const Slot &taken : slots)
        arguments.push_back(taken.index);
    std::vector<Adjustment> adjustments;
    CleanUpRightAfter(site, bytes - site.popped, adjustments);
    for (int j : look.reserving)
        block->statements.At(j)->expr->root = nullptr;
    for (int j : look.pinned) {
        PinPushedValue(block->statements.At(j));
        look.kept.push_back(j);
    }
    Commit(site, arguments, adjustments, look.kept);
    return true;
}

bool CallArgumentCollector::LookAtSlotWrite(const CallSite &site, SlotLookBack &look, int j) const
{
    Statement *s = site.block->statements.At(j);
    ExprNode *root = RootOf(s);
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    if (root->kind == kExprPush) {
        const int64_t size = PushBytes(root, SlotSize());
        const int64_t offset = -(static_cast<int64_t>(s->stackOffset) + size);
        if (look.Claims(offset, size)) {
            // What the value reads changes before the call ("push %rdi"
            // of an argument, then %rdi loaded with the first): it is
            // kept in a temporary where it is pushed.
            if (!MovesPast(root->left, look.written, look.MemoryWritten(root->left))) {
                if (!proc_ || ValueHasEffects(root->left))
                    return false;
                look.pinned.push_back(j);
            }
            look.slots.push_back({j, offset, size, false});
            look.covered += size;
        } else if (look.StoredOver(offset, size) && !ValueHasEffects(root->left)) {
            look.reserving.push_back(j);
        }
        return true;
    }
    if (root->kind == kExprPop) {
        NoteWrite(root->left, look.written, look.memoryWritten);
        return true;
    }
    if (root->kind == kExprConstant)
        return true;
    if (root->kind != kExprAssign || !root->left)
        return false;
    int64_t frameOffset = 0;
    if (root->left->kind == kExprDeref ||
        (root->left->kind == kExprSymbol && SlotStoreOffset(root, s, sp, frameOffset)))
        return LookAtSlotStore(site, look, j);
    if (ValueHasEffects(root->right))
        return false;
    NoteWrite(root->left, look.written, look.memoryWritten);
    return true;
}

bool CallArgumentCollector::CopiedStackAddress(const BasicBlock *block, int j, const ExprNode *address,
                                               int64_t &offset, int depth) const
{
    constexpr int kMaxCopies = 16;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    for (int casts = 0; address && address->kind == kExprCast && address->left != address && casts < 16; ++casts)
        address = address->left;
    if (!address || sp < 0 || depth > kMaxCopies)
        return false;
    int64_t added = 0;
    if (address->kind == kExprAdd && address->left && address->left != address &&
        ExprNode::IsConstantValue(address->right)) {
        added = ExprNode::ConstantValue(address->right);
        address = address->left;
    }
    const bool temp = address->kind == kExprLocation && address->payload.location &&
                      address->payload.location->kind == kLocTemp;
    if (!temp && !(ExprNode::IsRegister(address) && !ExprNode::IsMemoryReference(address) &&
                   ExprNode::RegisterNumber(address) != sp))
        return false;
    // The assignment that gave it its value, in the block before `j`:
    // the stack pointer there, or another such copy plus a constant.
    for (int k = j - 1; k >= 0; --k) {
        const Statement *s = block->statements.At(k);
        ExprNode *tree = RootOf(s);
        if (!tree || IsEmpty(s))
            continue;
        if (tree->kind == kExprCall || tree->kind == kExprPop || ExprNode::FirstCall(tree))
            return false;
        if (tree->kind != kExprAssign || !tree->left || tree->left == tree || !ExprNode::SameTree(tree->left, address))
            continue;
        const ExprNode *value = tree->right;
        if (ExprNode::IsRegister(value) && !ExprNode::IsMemoryReference(value) &&
            ExprNode::RegisterNumber(value) == sp) {
            offset = added - static_cast<int64_t>(s->stackOffset);
            return true;
        }
        int64_t before = 0;
        if (!CopiedStackAddress(block, k, value, before, depth + 1))
            return false;
        offset = before + added;
        return true;
    }
    return false;
}

bool CallArgumentCollector::LookAtSlotStore(const CallSite &site, SlotLookBack &look, int j) const
{
    Statement *s = site.block->statements.At(j);
    ExprNode *root = RootOf(s);
    const int32_t slot = SlotSize();
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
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
    const bool stored = SlotStoreOffset(root, s, sp, offset) ||
                        (root->left->kind == kExprDeref && CopiedStackAddress(site.block, j, root->left->left, offset));
    if (stored && size < slot && (offset - look.low) % slot == 0)
        size = slot;
    if (stored && look.Claims(offset, size)) {
        if (!MovesPast(root->right, look.written, look.MemoryWritten(root->right))) {
            // What the value reads changes before the call (a
            // register stored, then loaded with the next
            // argument): the store stays and the call reads the
            // slot variable.
            // A store through an address is read back through
            // the same address, which must still mean the slot.
            if (root->left->kind != kExprSymbol &&
                (s->stackOffset != site.statement->stackOffset ||
                 !MovesPast(root->left->left, look.written, look.memoryWritten)))
                return false;
            look.kept.push_back(j);
            look.memoryWritten = true;
        }
        look.slots.push_back({j, offset, size, true});
        look.covered += size;
        return true;
    }
    if (ValueHasEffects(root->right))
        return false;
    if (stored)
        look.frameWritten = true;
    else
        look.memoryWritten = true;
    return true;
}

void CallArgumentCollector::CleanUpRightAfter(const CallSite &site, int64_t cleaned,
                                              std::vector<Adjustment> &adjustments) const
{
    // A clean-up right after the call goes with the arguments; a later
    // one, shared with other calls, stays.
    const BasicBlock *block = site.block;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    for (int j = site.index + 1; j < block->statements.Count(); ++j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        int64_t c = 0;
        if (cleaned > 0 && IsStackAdjustment(RootOf(s), sp, c) && c >= cleaned)
            adjustments.push_back({j, c - cleaned});
        else if (cleaned > 0)
            CleanUpPops(site, j, cleaned, adjustments);
        break;
    }
}

bool CallArgumentCollector::CleanUpPops(const CallSite &site, int first, int64_t cleaned,
                                        std::vector<Adjustment> &adjustments) const
{
    const BasicBlock *block = site.block;
    std::vector<Adjustment> pops;
    int64_t popped = 0;
    for (int j = first; j < block->statements.Count() && popped < cleaned; ++j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        if (!IsCleanUpPop(s))
            return false;
        pops.push_back({j, 0});
        popped += SlotSize();
    }
    if (popped != cleaned)
        return false;
    adjustments.insert(adjustments.end(), pops.begin(), pops.end());
    return true;
}

bool CallArgumentCollector::IsCleanUpPop(Statement *statement) const
{
    ExprNode *root = RootOf(statement);
    if (!root || root->kind != kExprPop || (!ExprNode::IsRegister(root->left) && !IsTempNode(root->left)) ||
        (root->left->payload.location->flags & kLocMemory) || PushBytes(root, SlotSize()) != SlotSize())
        return false;
    // A register the uncoloring gave a temporary of its own (the second
    // of two pops) is dead past the pop in the same way.
    const int index = df_.NodeIndex(root->left);
    if (index < 0)
        return false;
    // MSVC pops into ecx, which its conventions leave for the callee to
    // change; any other register must be dead past the pop.
    if (ExprNode::IsRegister(root->left) && index == df_.RegisterIndex(2))
        return true;
    const ExprTree *tree = DataFlow::StatementTree(statement);
    return tree && tree->liveout && static_cast<uint32_t>(index) < tree->liveout->nbits &&
           !tree->liveout->Test(static_cast<uint32_t>(index));
}

bool CallArgumentCollector::CollectAdjacentArguments(CallSite &site, int32_t bytes, bool calleeCleans, Proc *known,
                                                     Function *function)
{
    BasicBlock *block = site.block;
    const int32_t slot = SlotSize();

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
        if (!other || !AdjacentStores(site, bytes, known && calleeCleans, function, arguments, adjustments))
            return false;
    } else if (covered < bytes) {
        return false;
    } else if (!calleeCleans && bytes > site.popped) {
        // The caller's clean-up after the call: what the callee left.
        if (!CallerCleanUp(site, bytes - site.popped, adjustments))
            return false;
    }
    Commit(site, arguments, adjustments);
    return true;
}

bool CallArgumentCollector::AdjacentStores(const CallSite &site, int32_t bytes, bool cleansKnown, Function *function,
                                           std::vector<int> &arguments, std::vector<Adjustment> &adjustments) const
{
    const BasicBlock *block = site.block;
    const int32_t slot = SlotSize();
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    struct Store {
        int index;
        int64_t offset;
    };
    std::vector<Store> stores;
    int32_t base = 0;
    StackArgumentBytes(function, &base);
    const int64_t low = base - static_cast<int64_t>(site.statement->stackOffset);
    const int64_t high = low + bytes;
    int64_t covered = 0;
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
    if (!cleansKnown)
        return true;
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
    return lowered == bytes;
}

bool CallArgumentCollector::CallerCleanUp(const CallSite &site, int64_t cleaned,
                                          std::vector<Adjustment> &adjustments) const
{
    const BasicBlock *block = site.block;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    for (int j = site.index + 1; j < block->statements.Count(); ++j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root)
            return false;
        int64_t c = 0;
        if (root->kind == kExprPop) {
            // Nothing further to remove; a later adjustment is the
            // caller's own.
            return CleanUpPops(site, j, cleaned, adjustments);
        }
        if (IsStackAdjustment(root, sp, c)) {
            if (c >= cleaned) {
                adjustments.push_back({j, c - cleaned});
                return true;
            }
            continue;
        }
        const int fp = processor_ ? processor_->GetFPRegister() : -1;
        if (AssignsStackPointer(root, sp) && ExprNode::IsRegister(root->right) &&
            ExprNode::RegisterNumber(root->right) == fp)
            return !proc_ || !(proc_->flags & kProcFrameless);
        return false;
    }
    return false;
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

bool CallArgumentCollector::ValueHasEffects(ExprNode *value) const
{
    NodeDef described(nullptr, nullptr, nullptr);
    bool effects = false;
    df_.DescribeValue(value, described, effects);
    return effects;
}

void CallArgumentCollector::NoteWrite(const ExprNode *target, std::vector<int> &written, bool &memoryWritten) const
{
    const int index = df_.NodeIndex(target);
    if (index >= 0 && !(target->kind == kExprLocation && ExprNode::IsMemoryReference(target)))
        written.push_back(index);
    else
        memoryWritten = true;
}

bool CallArgumentCollector::MovesPast(const ExprNode *value, const std::vector<int> &written, bool memoryWritten) const
{
    NodeDef described(nullptr, nullptr, nullptr);
    bool effects = false;
    df_.DescribeValue(value, described, effects);
    if (effects || (described.readsMemory && memoryWritten))
        return false;
    for (int read : described.reads)
        if (std::find(written.begin(), written.end(), read) != written.end())
            return false;
    return true;
}

// The look back from a call whose callee is not known for the pushes
// that pass its arguments (CollectUnknownPushedArguments).
struct CallArgumentCollector::PushLookBack {
    // The pushes before the call, the nearest (the first argument) first.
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
    // What the statements passed over write.
    std::vector<int> written;
    bool memoryWritten = false;
    // The latest store taken and the slot it fills.
    int lastStore = -1;
    int64_t storedFrom = 0;
    int64_t storedTo = 0;
    // Whether the slots taken so far follow each other; where the next
    // one would start.
    bool contiguous = true;
    int64_t nextOffset = 0;
};

int CallArgumentCollector::PrologueEnd(const BasicBlock *block, int sp) const
{
    // The entry block's prologue (pushes, stack adjustments, the frame
    // pointer set from the stack pointer) saves registers: none of its
    // pushes is an argument.
    if (!proc_ || proc_->Analysis().blocks.IsEmpty() || proc_->Analysis().blocks.At(0) != block)
        return -1;
    const int fp = processor_->GetFPRegister();
    int end = 0;
    for (; end < block->statements.Count(); ++end) {
        Statement *s = block->statements.At(end);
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
    return end;
}

void CallArgumentCollector::FindUnknownCallPushes(const CallSite &site, int prologueEnd, PushLookBack &look) const
{
    // The pushes before the call, past statements that leave the stack
    // alone and write nothing a push taken to the call reads.
    const BasicBlock *block = site.block;
    const int sp = processor_->GetSPRegister();
    const int32_t slot = SlotSize();
    int looked = 0;
    for (int j = site.index - 1; j > prologueEnd - 1 && j >= 0 && look.pushes.size() < kMaxPushedArguments; --j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root || ++looked > kMaxLookBack)
            break;
        if (root->kind == kExprPush) {
            if (!TakeUnknownCallPush(s, j, look))
                break;
            continue;
        }
        int64_t stored = 0;
        if (look.contiguous && !look.pushes.empty() && root->kind == kExprAssign && root->right &&
            SlotStoreOffset(root, s, sp, stored) && stored == look.nextOffset &&
            MovesPast(root->right, look.written, look.memoryWritten)) {
            look.stores.push_back(j);
            look.pushes.push_back(j);
            // A store of 8 bytes (a double) fills two slots.
            const int64_t size = std::max<int64_t>(root->left->size, root->right->size);
            const int64_t bytes = size == 2 * slot ? 2 * slot : slot;
            look.lastStore = j;
            look.storedFrom = stored;
            look.storedTo = stored + bytes;
            look.nextOffset += bytes;
            continue;
        }
        if (root->kind != kExprAssign || !root->left || TouchesStack(root, sp))
            break;
        if (ValueHasEffects(root->right))
            break;
        NoteWrite(root->left, look.written, look.memoryWritten);
    }
}

bool CallArgumentCollector::TakeUnknownCallPush(const Statement *s, int j, PushLookBack &look) const
{
    ExprNode *root = RootOf(s);
    const int32_t slot = SlotSize();
    if (!root->left || root->left == root)
        return false;
    const int64_t bytes = PushBytes(root, slot);
    const int64_t at = -(static_cast<int64_t>(s->stackOffset) + bytes);
    if (look.contiguous && at >= look.storedFrom && at + bytes <= look.storedTo && !ValueHasEffects(root->left)) {
        look.reserved.push_back({j, look.lastStore, bytes});
        return true;
    }
    if (!MovesPast(root->left, look.written, look.memoryWritten)) {
        // A bare register written again before the call may be
        // alignment padding ("push eax" of whatever eax holds)
        // as well as an argument: the pushes end there.
        if (!proc_ || ExprNode::IsRegister(root->left) || ValueHasEffects(root->left))
            return false;
        look.pinned.push_back(j);
    }
    const int64_t offset = -(static_cast<int64_t>(s->stackOffset) + PushBytes(root, slot));
    look.contiguous = look.contiguous && (look.pushes.empty() || offset == look.nextOffset);
    look.nextOffset = offset + PushBytes(root, slot);
    look.pushes.push_back(j);
    return true;
}

int CallArgumentCollector::UnknownCallCleanUp(const CallSite &site, int sp, int64_t &removed) const
{
    // The first stack adjustment after the call, past statements that
    // neither move the stack nor call, and calls of the program's
    // procedures that take no stack arguments.
    const BasicBlock *block = site.block;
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
                removed = c;
                return j;
            }
            break;
        }
        if (TouchesStack(root, sp) && !CallLeavesTheStack(root))
            break;
    }
    return -1;
}

void CallArgumentCollector::PinPushedValue(Statement *statement) const
{
    // "push v" becomes "t = v"; the call's link reads t.
    ExprNode *root = RootOf(statement);
    Location *temp = proc_->NewTempLocation();
    temp->size = static_cast<uint8_t>(std::min<int64_t>(PushBytes(root, SlotSize()), 255));
    proc_->NoteLocation(temp);
    ExprNode *place = proc_->NewExprNode(kExprLocation);
    place->payload.location = temp;
    place->size = temp->size;
    root->kind = kExprAssign;
    root->flags = 0;
    root->right = root->left;
    root->left = place;
    root->size = temp->size;
}

bool CallArgumentCollector::CollectUnknownPushedArguments(CallSite &site)
{
    BasicBlock *block = site.block;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    if (!block || sp < 0 || IsProcessed(site.call) || site.call->right)
        return false;
    const int32_t slot = SlotSize();
    PushLookBack look;
    FindUnknownCallPushes(site, PrologueEnd(block, sp), look);
    if (look.pushes.empty())
        return CollectUnknownStoredArguments(site);

    int64_t removed = 0;
    const int cleanup = UnknownCallCleanUp(site, sp, removed);
    // As many pushes as the clean-up removes.
    std::vector<int> arguments;
    int64_t covered = 0;
    for (int j : look.pushes) {
        // A stored slot was pushed for an earlier call: no clean-up of
        // this one's removes it.
        const bool store = std::find(look.stores.begin(), look.stores.end(), j) != look.stores.end();
        int64_t bytes = store ? 0 : PushBytes(RootOf(block->statements.At(j)), slot);
        for (const PushLookBack::Reserved &r : look.reserved)
            bytes += r.store == j ? r.bytes : 0;
        if (cleanup >= 0 && covered + bytes > removed)
            break;
        arguments.push_back(j);
        covered += bytes;
    }
    if (arguments.empty())
        return false;
    std::vector<int> kept;
    for (int j : arguments) {
        if (std::find(look.pinned.begin(), look.pinned.end(), j) == look.pinned.end())
            continue;
        PinPushedValue(block->statements.At(j));
        kept.push_back(j);
    }
    std::vector<Adjustment> adjustments;
    if (cleanup >= 0)
        adjustments.push_back({cleanup, removed - covered});
    // The pushes that reserved the slots of a store taken go with it.
    for (const PushLookBack::Reserved &r : look.reserved)
        if (std::find(arguments.begin(), arguments.end(), r.store) != arguments.end())
            block->statements.At(r.push)->expr->root = nullptr;
    Commit(site, arguments, adjustments, kept);
    return true;
}

void CallArgumentCollector::LookBackForSlotStores(const CallSite &site, int sp, std::vector<int> &written, bool &memoryWritten,
                                     const std::function<SlotStoreStep(int, ExprNode *, int64_t)> &store,
                                     const std::function<void(ExprNode *)> &other)
{
    BasicBlock *block = site.block;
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

bool CallArgumentCollector::CollectUnknownStoredArguments(CallSite &site)
{
    BasicBlock *block = site.block;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    if (!block || !site.statement || sp < 0 || IsProcessed(site.call) || site.call->right)
        return false;
    // The statements' stack offsets hold up to the first assignment of the
    // stack pointer that is no step by a constant.
    if (!StackOffsetsHold(site, sp, true, false))
        return false;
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
    Commit(site, arguments, {});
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

bool CallArgumentCollector::CollectTailCallArguments(CallSite &site, int32_t bytes, Function *function)
{
    BasicBlock *block = site.block;
    const int sp = processor_ ? processor_->GetSPRegister() : -1;
    if (!block || !site.statement || sp < 0 || !proc_ || bytes < 0 || bytes > kMaxArgumentBytes ||
        IsProcessed(site.call) || HasCollectedArguments(site.call) || !IsTailCallSite(block, site.index) ||
        site.statement->stackOffset != 0)
        return false;
    CallingConvention *cc = function && function->convention ? function->convention : df_.DefaultConvention();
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
    if (!StackOffsetsHold(site, sp, false, false))
        return false;
    int32_t base = 0;
    if (function)
        StackArgumentBytes(function, &base);
    else
        base = DefaultStackArgumentBase();
    // A jump pushes no return address: the callee finds its arguments
    // where this procedure found its own, above the return address it
    // leaves in place.
    const int64_t first = base + processor_->ReturnAddressBytes();
    std::vector<Slot> stores;
    TailCallStores(site, first, stores);

    // A callee whose register arguments come first takes what its count
    // tells; a store past that is no argument of it.
    int64_t end = first + bytes;
    for (const Slot &taken : stores)
        end = registersFirst ? end : std::max(end, taken.offset + taken.size);
    std::vector<TailArgument> arguments;
    if (!TailCallArguments(first, end, stores, arguments))
        return false;
    AppendArguments(site.call, TailCallLinks(site, arguments));
    df_.processedCalls.Append(site.call);
    site.converted = true;
    return true;
}

void CallArgumentCollector::TailCallStores(const CallSite &site, int64_t first, std::vector<Slot> &stores)
{
    // The stores into those slots, nearest the call first: the latest
    // store into each slot, while nothing nearer the call reads the slot
    // and its value reads nothing written since.
    const int sp = processor_->GetSPRegister();
    const int32_t slot = SlotSize();
    const int64_t limit = first + static_cast<int64_t>(kMaxPushedArguments) * slot;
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
            for (const Slot &taken : stores)
                overwritten = overwritten || (offset < taken.offset + taken.size && taken.offset < offset + size);
            if ((offset - first) % slot != 0 || size % slot != 0 || overwritten || read.Overlaps(offset, size) ||
                !MovesPast(root->right, written, memoryWritten))
                return SlotStoreStep::kStop;
            stores.push_back({j, offset, size, true});
            read.Note(root->right, sp);
            return SlotStoreStep::kNext;
        },
        [&](ExprNode *root) {
            read.Note(root->right, sp);
            if (root->left->kind == kExprDeref)
                read.Note(root->left->left, sp);
        });
}

bool CallArgumentCollector::TailCallArguments(int64_t first, int64_t end, const std::vector<Slot> &stores,
                                              std::vector<TailArgument> &arguments) const
{
    // Each slot from the first on holds what the latest store put there,
    // else this procedure's own argument, passed on.
    const int32_t slot = SlotSize();
    size_t used = 0;
    for (int64_t offset = first; offset < end;) {
        auto store = std::find_if(stores.begin(), stores.end(), [&](const Slot &t) { return t.offset == offset; });
        if (store != stores.end()) {
            arguments.push_back({store->index, nullptr});
            offset += store->size;
            ++used;
            continue;
        }
        Variable *own = nullptr;
        int64_t size = 0;
        for (Variable *param : proc_->Params()) {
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
    return !arguments.empty() && used == stores.size();
}

ExprNode *CallArgumentCollector::TailCallLinks(const CallSite &site, const std::vector<TailArgument> &arguments) const
{
    const int32_t slot = SlotSize();
    ProcContext &context = CurrentProcContext();
    ExprNode *head = nullptr;
    ExprNode *last = nullptr;
    for (const TailArgument &argument : arguments) {
        ExprNode *link = nullptr;
        if (argument.statement >= 0) {
            Statement *s = site.block->statements.At(argument.statement);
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
    return head;
}

bool CallArgumentCollector::CollectCalleePopArguments(CallSite &site, Proc *callee)
{
    ExprNode *call = site.call;
    BasicBlock *block = site.block;
    const int index = site.index;
    if (!(callee->flags & kProcCallKnown) || IsProcessed(call) || HasCollectedArguments(call))
        return false;
    if (!block || index < 0 || index >= block->statements.Count() || block->statements.At(index) != site.statement) {
        ReportError("out of bounds access");
        return false;
    }
    if (callee->function && CalleeCleans(callee->function)) {
        callee->paramStackSize = StackArgumentBytes(callee->function);
        return false;
    }
    const int64_t popped =
        !callee->function && (callee->flags & kProcCalleePops) ? std::max<int64_t>(callee->returnPopBytes, 0) : 0;
    const int64_t bytes = std::max<int64_t>(callee->paramStackSize, popped);
    if (popped > 0 && popped >= bytes)
        return false;
    const int32_t slot = SlotSize();
    if (bytes <= 0 || bytes > kMaxArgumentBytes)
        return false;
    // One slot per push.
    std::vector<int> pushes;
    int64_t covered = 0;
    for (int j = index - 1; j >= 0 && covered < bytes; --j) {
        Statement *s = block->statements.At(j);
        if (IsEmpty(s))
            continue;
        ExprNode *root = RootOf(s);
        if (!root || root->kind != kExprPush)
            return false;
        pushes.push_back(j);
        covered += slot;
    }
    if (covered < bytes)
        return false;
    std::vector<Adjustment> adjustments;
    if (!AdjustmentAfterCall(site, bytes - popped, adjustments))
        return false;
    Commit(site, pushes, adjustments);
    return true;
}
