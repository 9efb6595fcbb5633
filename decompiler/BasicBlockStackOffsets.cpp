// BasicBlock: the stack offsets of a block's statements, the frame
// references they form, and the register accesses the calling-convention
// inference records.
//
// Offsets grow as the stack grows: a push of 4 bytes moves the offset from
// 0 to 4, "sp = sp - 16" from 4 to 20. A frame location's offset is counted
// from the stack pointer at the procedure's entry, so the return address
// sits at 0, the first stack argument at 4 and locals below 0.
#include <algorithm>
#include <climits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/StackStatements.h"
#include "decompiler/dataflow/RegisterAccessLog.h"
#include "ircore/BitSet.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"
#include "ir/ProjectServices.h"
#include "ir/Statement.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "foundation/SmallStack.h"
#include "ir/StatementRoots.h"

namespace {

// A node without operands to walk (a self reference is none).
inline bool IsLeaf(const ExprNode *node)
{
    return (!node->left || node->left == node) && (!node->right || node->right == node);
}

// Post-order over a tree (each node after its operands, each node once),
// handing each node its parent (none for the root). `rightFirst` walks the
// right operand before the left one. Iterative: trees built by propagation
// can be long chains. Places and constants without operands are not
// visited: the stack offsets walk, the only user, does nothing for them
// (and they are kept out of the visited set, which stays short).
template <class Visit>
void WalkPostOrder(ExprNode *root, bool rightFirst, Visit visit)
{
    struct Frame {
        ExprNode *node;
        ExprNode *parent;
        int next; // operands handed out so far
    };
    if (!root)
        return;
    NodeSet seen;
    SmallStack<Frame> stack;
    seen.Insert(root);
    stack.push_back({root, nullptr, 0});
    while (!stack.empty()) {
        Frame &top = stack.back();
        ExprNode *node = top.node;
        ExprNode *parent = top.parent;
        // The next operand to walk, those passed over skipped here.
        ExprNode *child = nullptr;
        bool leaf = false;
        while (!child && top.next < 2) {
            child = (top.next == 0) == rightFirst ? node->right : node->left;
            ++top.next;
            if (!child || child == node) {
                child = nullptr;
                continue;
            }
            leaf = IsLeaf(child);
            if ((leaf && (child->kind == kExprLocation || child->kind == kExprConstant)) || !seen.Insert(child))
                child = nullptr;
        }
        if (child && !leaf) {
            stack.push_back({child, node, 0});
            continue;
        }
        if (child) {
            // A leaf would be visited as soon as it was pushed: it is
            // visited in place.
            parent = node;
            node = child;
        } else {
            stack.pop_back();
        }
        // (One call of `visit`, so that it is inlined here.)
        visit(node, parent);
    }
}

// The constant of "reg + c" / "reg - c" as the signed amount added, when the
// node is an addition or subtraction of a constant to a register that
// `isReg` accepts.
template <class IsReg>
bool RegisterPlusConstant(const ExprNode *node, IsReg isReg, int64_t &added)
{
    if (!node || (node->kind != kExprAdd && node->kind != kExprSub) || !isReg(node->left) ||
        !ExprNode::IsConstant(node->right))
        return false;
    const int64_t c = ExprNode::ConstantValue(node->right);
    // A stack adjustment fits in 32 bits; anything else is no offset.
    if (c < INT32_MIN || c > INT32_MAX)
        return false;
    added = node->kind == kExprAdd ? c : -c;
    return true;
}

// Whether a node is a register location of one number: the stack or frame
// pointer of the program's processor, looked up once per block rather than
// once per node (none without a processor: no register matches -1).
class RegisterIs {
public:
    explicit RegisterIs(int reg) : reg_(reg) {}
    bool operator()(const ExprNode *node) const
    {
        return ExprNode::IsRegister(node) && ExprNode::RegisterNumber(node) == reg_;
    }

private:
    int reg_;
};

// The stack and frame pointer tests of a block's walk.
struct FrameRegisters {
    FrameRegisters() : sp(ExprNode::MainFileStackPointer()), fp(ExprNode::MainFileFrameRegister()) {}
    RegisterIs sp;
    RegisterIs fp;
};

// The temporaries of a block that hold the stack pointer plus a constant:
// "str fp, [sp, #-4]!" is t = sp - 4; *t = fp; sp = t.
class StackTemps {
public:
    // The stack and frame pointer tests of the walk the temporaries are
    // noted in.
    const FrameRegisters &Registers() const { return frame_; }

    // Notes "t = sp + c" (answers true), forgets any other write of t.
    bool Note(const ExprNode *assign)
    {
        const ExprNode *target = assign->left;
        if (!IsTemp(target))
            return false;
        const int64_t number = target->payload.location->value;
        int64_t added = 0;
        const bool noted = RegisterPlusConstant(assign->right, frame_.sp, added);
        if (noted)
            temps_[number] = added;
        else if (!temps_.empty())
            temps_.erase(number);
        return noted;
    }
    // The constant a noted temporary adds to the stack pointer.
    bool Find(const ExprNode *node, int64_t &added) const
    {
        if (!IsTemp(node) || temps_.empty())
            return false;
        const auto entry = temps_.find(node->payload.location->value);
        if (entry == temps_.end())
            return false;
        added = entry->second;
        return true;
    }
    // Temporaries holding a frame address ("t = sp + c", "t = fp + c"):
    // the frame-relative offset and the register it was formed from, until
    // t is written again. `holds` is false for any other write of t.
    void NoteAddress(const ExprNode *target, bool holds, int64_t offset, ExprNode *base)
    {
        if (!IsTemp(target))
            return;
        const int64_t number = target->payload.location->value;
        if (holds)
            addresses_[number] = {offset, base};
        else if (!addresses_.empty())
            addresses_.erase(number);
    }
    // An access through such a temporary, as the translation leaves it
    // before the memory references become dereferences ("[t]"), or a
    // dereference of it ("*t").
    bool FindAccess(const ExprNode *node, int64_t &offset, ExprNode *&base) const
    {
        if (!node || node->kind != kExprLocation || !node->payload.location ||
            node->payload.location->kind != kLocTemp || addresses_.empty())
            return false;
        const auto entry = addresses_.find(node->payload.location->value);
        if (entry == addresses_.end())
            return false;
        offset = entry->second.offset;
        base = entry->second.base;
        return true;
    }
    void Clear() { temps_.clear(); }

    // What the tables hold, for the scans that pass over statements which
    // cannot change them (AnyNodeOf): whether a write of the temporary
    // would change the "sp + c" ones (Note).
    bool NotesStackTemp(int64_t number) const { return !temps_.empty() && temps_.count(number) != 0; }
    // Whether a write of the temporary would change a table: one of them
    // notes it.
    bool NotesTemp(int64_t number) const
    {
        if (!temps_.empty() && temps_.count(number) != 0)
            return true;
        if (!addresses_.empty() && addresses_.count(number) != 0)
            return true;
        for (const Indexed &entry : indexed_)
            if (entry.number == number)
                return true;
        return false;
    }
    // Whether a write of the register would change the held addresses.
    bool NotesRegister(int reg) const
    {
        for (const HeldAddress &held : registers_)
            if (held.reg == reg)
                return true;
        return false;
    }

    // Registers holding the address of a stack argument: "r = sp + c" or
    // "r = fp + c" (the frame pointer holding the frame) naming a slot
    // above the return address, as the realigning prologue of i686 main
    // keeps the incoming stack pointer (lea ecx, [esp + 4]). Each holds
    // it until written again or a call; `base` is the register the
    // address was formed from.
    void NoteRegister(const ExprNode *target, bool holds, int64_t offset, ExprNode *base)
    {
        if (!IsPlainRegister(target))
            return;
        const int reg = ExprNode::RegisterNumber(target);
        for (size_t i = 0; i < registers_.size(); ++i)
            if (registers_[i].reg == reg) {
                registers_[i] = registers_.back();
                registers_.pop_back();
                break;
            }
        if (holds && offset > 0)
            registers_.push_back({reg, offset, base});
    }
    bool FindRegister(const ExprNode *node, int64_t &offset, ExprNode *&base) const
    {
        if (!IsPlainRegister(node))
            return false;
        const int reg = ExprNode::RegisterNumber(node);
        for (const HeldAddress &held : registers_)
            if (held.reg == reg) {
                offset = held.offset;
                base = held.base;
                return true;
            }
        return false;
    }
    void ForgetRegisters() { registers_.clear(); }

    // Notes "t = x + c", "t = c + x" or "t = x - c" (x no constant) made by
    // the instruction at `at`: the translator splits the address of a
    // frame array's element ("[fp + i * 4 - 44]") into such temporaries.
    // Any other write of t forgets it.
    void NoteIndexed(const ExprNode *assign, uint64_t at)
    {
        const ExprNode *target = assign->left;
        if (!IsTemp(target))
            return;
        const int64_t number = target->payload.location->value;
        for (size_t i = 0; i < indexed_.size(); ++i)
            if (indexed_[i].number == number) {
                indexed_[i] = indexed_.back();
                indexed_.pop_back();
                break;
            }
        const ExprNode *value = assign->right;
        if (!value || value == assign || (value->kind != kExprAdd && value->kind != kExprSub) || !value->left ||
            !value->right || value->left == value || value->right == value)
            return;
        ExprNode *index = nullptr;
        const ExprNode *constant = nullptr;
        bool negate = false;
        if (ExprNode::IsConstantValue(value->right) && !ExprNode::IsConstant(value->left)) {
            index = value->left;
            constant = value->right;
            negate = value->kind == kExprSub;
        } else if (value->kind == kExprAdd && ExprNode::IsConstantValue(value->left) &&
                   !ExprNode::IsConstant(value->right)) {
            index = value->right;
            constant = value->left;
        } else {
            return;
        }
        const int64_t c = ExprNode::ConstantValue(constant);
        if (c < INT32_MIN || c > INT32_MAX)
            return;
        constexpr size_t kMaxIndexed = 16;
        if (indexed_.size() < kMaxIndexed)
            indexed_.push_back({number, index, negate ? -c : c, at});
    }
    // The index and constant of a temporary noted by NoteIndexed, when the
    // same instruction (at `at`) made it.
    bool FindIndexed(const ExprNode *node, uint64_t at, ExprNode *&index, int64_t &added) const
    {
        if (!IsTemp(node))
            return false;
        for (const Indexed &entry : indexed_)
            if (entry.number == node->payload.location->value && entry.at == at) {
                index = entry.index;
                added = entry.added;
                return true;
            }
        return false;
    }

private:
    struct Indexed {
        int64_t number;
        ExprNode *index;
        int64_t added;
        uint64_t at;
    };
    std::vector<Indexed> indexed_;
    struct HeldAddress {
        int reg;
        int64_t offset;
        ExprNode *base;
    };
    std::vector<HeldAddress> registers_;

public:
    static bool IsPlainRegister(const ExprNode *node)
    {
        return ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node) && !node->left && !node->right;
    }
    static bool IsTemp(const ExprNode *node)
    {
        return node && node->kind == kExprLocation && node->payload.location &&
               node->payload.location->kind == kLocTemp && !(node->payload.location->flags & kLocMemory);
    }

private:
    // By temporary number: a block of straight-line code gives each
    // address its own temporary, thousands of them.
    std::unordered_map<int64_t, int64_t> temps_;
    struct AddressTemp {
        int64_t offset;
        ExprNode *base;
    };
    std::unordered_map<int64_t, AddressTemp> addresses_;
    FrameRegisters frame_;
};

// Whether a node of the tree (the root, its operands and theirs, shared
// ones met again) answers true to `wanted`. Past kScanned nodes the answer
// is true: a large, shared or cyclic tree is left to the full walk. The
// stack and frame walks ask it before a statement's walk, which they pass
// over where no node can move an offset, change a table or name the frame:
// most statements, and a scan without a visited set costs far less than
// the walk.
template <class Wanted>
bool AnyNodeOf(const ExprNode *root, Wanted wanted)
{
    constexpr int kScanned = 64;
    // Each node taken adds at most one to the stack (two operands for
    // itself), and at most kScanned are taken: the stack never overflows.
    const ExprNode *pending[kScanned + 1];
    int count = 0;
    int met = 0;
    pending[count++] = root;
    while (count > 0) {
        const ExprNode *node = pending[--count];
        if (++met > kScanned || wanted(node))
            return true;
        const ExprNode *left = node->left;
        const ExprNode *right = node->right;
        if (right && right != node)
            pending[count++] = right;
        if (left && left != node)
            pending[count++] = left;
    }
    return false;
}

// An addition or subtraction: the form every "register plus constant"
// test of the walks needs.
inline bool AddsOrSubtracts(const ExprNode *node)
{
    return node && (node->kind == kExprAdd || node->kind == kExprSub);
}

// The procedure a call node calls, when it is one.
Proc *CalledProc(const ExprNode *call)
{
    Symbol *symbol = ExprNode::CalledSymbol(call);
    return symbol && symbol->kind == kSymProc ? static_cast<Proc *>(symbol) : nullptr;
}

bool ConventionCleans(const CallingConvention *convention)
{
    return convention && convention->CalleeCleansStack();
}

// The argument bytes a call removes from the stack, as the offset tracking
// of ComputeStackOffsets sees it: what the callee's returns remove, which a
// declared callee-pop convention sets first. That is not always all of its
// arguments (a structure return removes only the hidden result address).
int32_t CallRelease(const ExprNode *call)
{
    Proc *callee = CalledProc(call);
    if (!callee)
        return 0;
    if (callee->function && ConventionCleans(callee->function->convention)) {
        callee->returnPopBytes = static_cast<int32_t>(callee->function->calleePopBytes);
        return callee->returnPopBytes;
    }
    if (!callee->function && (callee->flags & kProcCalleePops))
        return callee->returnPopBytes;
    if (ConventionCleans(callee->convention))
        return (callee->flags & kProcCalleePops) ? callee->returnPopBytes : callee->paramStackSize;
    return 0;
}

// A return's release count: its operand (the constant right child).
void NoteReturn(Proc *owner, const ExprNode *ret)
{
    if (!owner)
        return;
    if (!ExprNode::IsConstant(ret->right)) {
        owner->flags |= kProcBareReturn;
        return;
    }
    const int32_t released = static_cast<int32_t>(ExprNode::ConstantValue(ret->right));
    if (owner->function && ConventionCleans(owner->function->convention)) {
        owner->returnPopBytes = static_cast<int32_t>(owner->function->calleePopBytes);
        if (owner->returnPopBytes != released)
            owner->flags |= kProcMixedReturns;
    } else if (!owner->function && (owner->flags & kProcCalleePops) && owner->returnPopBytes != released) {
        owner->flags |= kProcMixedReturns;
    }
    owner->flags |= kProcCalleePops;
    owner->returnPopBytes = released;
}

} // namespace

void BasicBlock::ComputeStackOffsets(bool throughTemps)
{
    stackIn = stackOut = stackMax = fpOffset = 0;
    stackFlags &= ~7u;
    fpHeldIn = 0;
    StackTemps temps;
    const RegisterIs &IsSP = temps.Registers().sp;
    const RegisterIs &IsFP = temps.Registers().fp;
    // The nodes the walk below acts on: an assignment to the stack or frame
    // pointer, or to a temporary that is noted as "sp + c" (its write
    // forgets it) or becomes one, calls, returns, pushes, pops and block
    // closes.
    auto movesStack = [&temps, &IsSP, &IsFP](const ExprNode *node) {
        int64_t added = 0;
        switch (node->kind) {
        case kExprCall:
        case kExprReturn:
        case kExprPush:
        case kExprPop:
        case kExprBlockClose:
            return true;
        case kExprAssign: {
            const ExprNode *target = node->left;
            return IsSP(target) || IsFP(target) ||
                   (StackTemps::IsTemp(target) && (temps.NotesStackTemp(target->payload.location->value) ||
                                                   RegisterPlusConstant(node->right, IsSP, added)));
        }
        default:
            return false;
        }
    };
    for (Statement *statement : statements) {
        ExprNode *root = RootOf(statement);
        if (!root)
            continue;
        statement->stackOffset = stackOut;
        if (!AnyNodeOf(root, movesStack))
            continue;
        WalkPostOrder(root, false, [this, &temps, throughTemps, &IsSP, &IsFP](ExprNode *node, ExprNode *) {
            int64_t added = 0;
            switch (node->kind) {
            case kExprAssign:
                temps.Note(node);
                if (IsFP(node->left) && IsSP(node->right)) {
                    stackFlags |= 4;
                    fpOffset = stackOut;
                } else if (IsFP(node->left) && (RegisterPlusConstant(node->right, IsSP, added) ||
                                                (throughTemps && temps.Find(node->right, added)))) {
                    // "add fp, sp, #c": the frame pointer sits c bytes
                    // above the stack pointer.
                    stackFlags |= 4;
                    fpOffset = AddOffset(stackOut, -added);
                } else if (IsSP(node->left)) {
                    if (IsFP(node->right)) {
                        stackFlags |= 2;
                        stackOut = fpOffset;
                    } else if (RegisterPlusConstant(node->right, IsFP, added)) {
                        stackFlags |= 2;
                        stackOut = AddOffset(fpOffset, -added);
                    } else if (RegisterPlusConstant(node->right, IsSP, added) || temps.Find(node->right, added)) {
                        stackOut = AddOffset(stackOut, -added);
                    } else {
                        stackFlags |= 1;
                    }
                }
                break;
            case kExprCall:
                stackOut = AddOffset(stackOut, -static_cast<int64_t>(CallRelease(node)));
                break;
            case kExprReturn:
                NoteReturn(owner, node);
                break;
            case kExprPush:
                stackOut = AddOffset(stackOut, node->size);
                break;
            case kExprPop:
                stackOut = AddOffset(stackOut, -node->size);
                break;
            case kExprBlockClose:
                stackOut = 0;
                break;
            default:
                break;
            }
            if (stackOut > stackMax)
                stackMax = stackOut;
        });
    }
}

namespace {

// An element of an array in the frame, "fp + (i * 8 - 488)" (or "fp + (c +
// i)"), is regrouped as "(fp - 488) + i * 8", so that the frame address of
// the array's start becomes its variable. Answers the new "fp + c" node,
// or none when the node has no such form.
ExprNode *SplitIndexedFrameAddress(ExprNode *node, const RegisterIs &IsFP)
{
    if (!node || node->kind != kExprAdd || !IsFP(node->left) || !node->right || node->right == node)
        return nullptr;
    ExprNode *inner = node->right;
    if ((inner->kind != kExprAdd && inner->kind != kExprSub) || !inner->left || !inner->right ||
        inner->left == inner || inner->right == inner)
        return nullptr;
    ExprNode *index = nullptr;
    const ExprNode *constant = nullptr;
    bool negate = false;
    if (ExprNode::IsConstant(inner->right) && !ExprNode::IsConstant(inner->left)) {
        index = inner->left;
        constant = inner->right;
        negate = inner->kind == kExprSub;
    } else if (inner->kind == kExprAdd && ExprNode::IsConstant(inner->left) && !ExprNode::IsConstant(inner->right)) {
        index = inner->right;
        constant = inner->left;
    } else {
        return nullptr;
    }
    const int64_t c = ExprNode::ConstantValue(constant);
    if (c < INT32_MIN || c > INT32_MAX)
        return nullptr;
    ProcContext &context = CurrentProcContext();
    ExprNode *amount = context.NewNode(kExprConstant);
    amount->payload.value = negate ? -c : c;
    amount->size = constant->size;
    ExprNode *base = context.NewNode(kExprAdd);
    base->left = node->left;
    base->right = amount;
    base->size = node->size;
    node->left = base;
    node->right = index;
    return base;
}

// The same for "fp + t" where the instruction put "i * 8 - 488" into the
// temporary t: regrouped as "(fp - 488) + i * 8", the index read again.
ExprNode *SplitHeldIndexedFrameAddress(ExprNode *node, const StackTemps &temps, uint64_t at)
{
    ExprNode *index = nullptr;
    int64_t c = 0;
    const RegisterIs &IsFP = temps.Registers().fp;
    if (!node || node->kind != kExprAdd || !IsFP(node->left) || !node->right || node->right == node ||
        !temps.FindIndexed(node->right, at, index, c))
        return nullptr;
    ProcContext &context = CurrentProcContext();
    ExprNode *amount = context.NewNode(kExprConstant);
    amount->payload.value = c;
    amount->size = node->size;
    ExprNode *base = context.NewNode(kExprAdd);
    base->left = node->left;
    base->right = amount;
    base->size = node->size;
    node->left = base;
    node->right = ExprNode::CopyTree(index, true);
    return base;
}

// A key equal for any two trees ExprNode::SameTree finds the same: the
// node's kind and location, and those of its left operand. Trees held for
// comparison are filed under it, so a statement is compared only with the
// few of the same key.
uint64_t ShallowTreeKey(const ExprNode *node)
{
    auto one = [](const ExprNode *n) -> uint64_t {
        uint64_t key = static_cast<uint64_t>(n->kind) + 1;
        if (n->kind == kExprTemp)
            key = key * 1000003 + static_cast<uint64_t>(n->payload.value);
        if ((n->kind == kExprLocation || n->kind == kExprParamLocation) && n->payload.location) {
            const Location *loc = n->payload.location;
            key = key * 131 + static_cast<uint64_t>(loc->kind);
            switch (loc->kind) {
            case kLocRegister: key = key * 1000003 + loc->reg; break;
            case kLocAbsolute: key = key * 1000003 + loc->address.Value(); break;
            case kLocRegOffset: key = (key * 1000003 + loc->reg) * 1000003 + static_cast<uint64_t>(loc->value); break;
            case kLocConstant:
            case kLocFrame:
            case kLocTemp: key = key * 1000003 + static_cast<uint64_t>(loc->value); break;
            default: break;
            }
        }
        return key;
    };
    uint64_t key = one(node);
    if (node->left && node->left != node)
        key = key * 0x9E3779B97F4A7C15ull + one(node->left);
    return key;
}

// The nodes TrackStatement acts on, given that the tree names neither the
// stack nor the frame pointer: pushes, pops, block closes and calls; a
// write of a temporary or register a table notes; a write of a register
// from a temporary that holds a frame address (with `throughTemps`); an
// addition of a constant to a register that holds one; a place or
// dereference read through such a temporary (with
// `accessesThroughTemps`). (RewriteFrameAccesses asks it; the walk of
// TrackFrameOffsets, after propagation, acts on most statements, where the
// scan would only add to the walk.)
// "t = x + c" (x no stack or frame pointer) at the root only notes an
// indexed address (NoteIndexed, which the caller does in place of the
// walk); nested in a tree it is taken as acted on.
class FrameNodeScan {
public:
    FrameNodeScan(const StackTemps &temps, bool throughTemps, bool accessesThroughTemps)
        : temps_(temps), throughTemps_(throughTemps), accessesThroughTemps_(accessesThroughTemps)
    {
    }

    bool operator()(const ExprNode *node) const
    {
        const RegisterIs &IsSP = temps_.Registers().sp;
        const RegisterIs &IsFP = temps_.Registers().fp;
        if (IsSP(node) || IsFP(node))
            return true;
        int64_t offset = 0;
        ExprNode *base = nullptr;
        switch (node->kind) {
        case kExprPush:
        case kExprPop:
        case kExprBlockClose:
        case kExprCall:
            return true;
        case kExprAssign: {
            const ExprNode *target = node->left;
            const ExprNode *value = node->right;
            if (StackTemps::IsTemp(target))
                return temps_.NotesTemp(target->payload.location->value) || (node != root && AddsOrSubtracts(value));
            if (StackTemps::IsPlainRegister(target))
                return temps_.NotesRegister(ExprNode::RegisterNumber(target)) ||
                       (throughTemps_ && value != node && temps_.FindAccess(value, offset, base));
            return false;
        }
        case kExprAdd:
        case kExprSub:
            return node->right != node && ExprNode::IsConstant(node->right) && node->left != node &&
                   temps_.FindRegister(node->left, offset, base);
        case kExprLocation:
            return accessesThroughTemps_ && temps_.FindAccess(node, offset, base) &&
                   (node->payload.location->flags & kLocMemory);
        case kExprDeref: {
            const ExprNode *holder = node;
            for (int depth = 0; holder->left && holder->left->kind == kExprCast && depth < 64; ++depth)
                holder = holder->left;
            return temps_.FindRegister(holder->left, offset, base) ||
                   (accessesThroughTemps_ && temps_.FindAccess(holder->left, offset, base));
        }
        default:
            return false;
        }
    }

    // The root of the statement scanned.
    const ExprNode *root = nullptr;

private:
    const StackTemps &temps_;
    bool throughTemps_;
    bool accessesThroughTemps_;
};

// The frame tracking shared by TrackFrameOffsets and RewriteFrameAccesses:
// walks one root with the block's running offsets and hands each frame
// address to `found` (the node to rewrite and the frame-relative offset,
// the register it was formed from). The frame register forms frame
// addresses only while it holds one (`fpHeld`: set from the stack pointer);
// optimised code keeps other values in it (PowerPC's r31, MIPS's s8).
// `addressOf`, when given, is set where the walk met an address-of or left
// the operands of an assignment to the stack or frame pointer unwalked:
// left clear, the tree held no address-of before `found` was called.
template <class Found>
void TrackStatement(BasicBlock &block, StackTemps &temps, bool &fpHeld, bool throughTemps, ExprNode *root,
                    uint64_t at, Found found, bool accessesThroughTemps = false, bool *addressOf = nullptr)
{
    struct Frame {
        ExprNode *node;
        int next;
        // The bytes a dereference over this node (through casts) reads or
        // writes at the address it forms; 0 under none.
        int accessBytes;
    };
    const RegisterIs &IsSP = temps.Registers().sp;
    const RegisterIs &IsFP = temps.Registers().fp;
    // Whether a place may be read through a temporary that holds a frame
    // address: a memory reference through a temporary, where those
    // accesses are asked for.
    auto mayReadThroughTemp = [accessesThroughTemps](const ExprNode *node) {
        return accessesThroughTemps && node->payload.location && node->payload.location->kind == kLocTemp &&
               (node->payload.location->flags & kLocMemory);
    };
    // A place read through a temporary that holds a frame address.
    auto throughTemp = [&](ExprNode *node) {
        int64_t through = 0;
        ExprNode *base = nullptr;
        if (accessesThroughTemps && temps.FindAccess(node, through, base) &&
            (node->payload.location->flags & kLocMemory))
            found(node, nullptr, through, base, node->size > 0 ? node->size : node->payload.location->size);
    };
    NodeSet seen;
    SmallStack<Frame> stack;
    seen.Insert(root);
    stack.push_back({root, -1, 0});
    while (!stack.empty()) {
        Frame &top = stack.back();
        ExprNode *node = top.node;
        if (top.next < 0) {
            top.next = 0;
            if (addressOf && node->kind == kExprAddressOf)
                *addressOf = true;
            // Assignments to the frame or stack pointer end the node.
            int64_t added = 0;
            if (node->kind == kExprAssign) {
                temps.Note(node);
                temps.NoteIndexed(node, at);
                if (!IsSP(node->left) && !IsFP(node->left) && node->right != node) {
                    const bool fromSP = RegisterPlusConstant(node->right, IsSP, added);
                    const bool fromFP = !fromSP && fpHeld && RegisterPlusConstant(node->right, IsFP, added);
                    const int64_t offset =
                        added - static_cast<int64_t>(fromSP ? block.spOffset : block.fpOffset);
                    // "t = fp + 16; rcx = t": read through the temporary,
                    // the register takes the frame address it holds.
                    int64_t held = 0;
                    ExprNode *heldBase = nullptr;
                    if (!fromSP && !fromFP && throughTemps && ExprNode::IsRegister(node->left) &&
                        temps.FindAccess(node->right, held, heldBase))
                        temps.NoteRegister(node->left, true, held, heldBase);
                    else
                        temps.NoteRegister(node->left, fromSP || fromFP, offset,
                                           fromSP || fromFP ? node->right->left : nullptr);
                    temps.NoteAddress(node->left, fromSP || fromFP, offset,
                                      fromSP || fromFP ? node->right->left : nullptr);
                }
            }
            if (node->kind == kExprPop)
                temps.NoteRegister(node->left, false, 0, nullptr);
            if (node->kind == kExprAssign && IsFP(node->left) && IsSP(node->right)) {
                block.fpOffset = block.spOffset;
                fpHeld = true;
                stack.pop_back();
                if (addressOf)
                    *addressOf = true;
                continue;
            }
            if (node->kind == kExprAssign && IsFP(node->left) &&
                (RegisterPlusConstant(node->right, IsSP, added) || (throughTemps && temps.Find(node->right, added)))) {
                block.fpOffset = AddOffset(block.spOffset, -added);
                fpHeld = true;
                stack.pop_back();
                if (addressOf)
                    *addressOf = true;
                continue;
            }
            if (node->kind == kExprAssign && IsSP(node->left)) {
                if (IsFP(node->right) && fpHeld)
                    block.spOffset = block.fpOffset;
                else if (fpHeld && RegisterPlusConstant(node->right, IsFP, added))
                    block.spOffset = AddOffset(block.fpOffset, -added);
                else if (RegisterPlusConstant(node->right, IsSP, added) || temps.Find(node->right, added))
                    block.spOffset = AddOffset(block.spOffset, -added);
                stack.pop_back();
                if (addressOf)
                    *addressOf = true;
                continue;
            }
        }
        // The operands, up to the first one pushed (the walk goes on from
        // it; `top` is no longer valid then).
        bool pushed = false;
        while (!pushed && top.next < 2) {
            ExprNode *child = top.next == 0 ? node->left : node->right;
            const int access = node->kind == kExprDeref && top.next == 0   ? node->size
                               : node->kind == kExprCast && top.next == 0 ? top.accessBytes
                                                                          : 0;
            ++top.next;
            if (!child || child == node)
                continue;
            // A place or constant without operands would be visited as soon
            // as it was pushed: it is visited in place. Only a place an
            // access through a temporary may name does anything there: a
            // constant or any other place is passed over before the visited
            // set, which stays short.
            const bool leaf = IsLeaf(child);
            if (leaf && (child->kind == kExprConstant || (child->kind == kExprLocation && !mayReadThroughTemp(child))))
                continue;
            if (seen.Insert(child)) {
                if (leaf && child->kind == kExprLocation) {
                    throughTemp(child);
                } else {
                    stack.push_back({child, -1, access});
                    pushed = true;
                }
            }
        }
        if (pushed)
            continue;
        const int accessBytes = top.accessBytes;
        stack.pop_back();
        int64_t added = 0;
        switch (node->kind) {
        case kExprPush:
            block.spOffset = AddOffset(block.spOffset, node->size);
            break;
        case kExprPop:
            block.spOffset = AddOffset(block.spOffset, -node->size);
            break;
        case kExprBlockClose:
            block.spOffset = block.fpOffset;
            break;
        case kExprBlockOpen:
            break;
        case kExprAdd:
        case kExprSub:
            if (RegisterPlusConstant(node, IsSP, added))
                found(node, nullptr, added - static_cast<int64_t>(block.spOffset), node->left, accessBytes);
            else if (fpHeld && RegisterPlusConstant(node, IsFP, added))
                found(node, nullptr, added - static_cast<int64_t>(block.fpOffset), node->left, accessBytes);
            else if (ExprNode *base = fpHeld ? SplitIndexedFrameAddress(node, IsFP) : nullptr;
                     base && RegisterPlusConstant(base, IsFP, added))
                found(base, nullptr, added - static_cast<int64_t>(block.fpOffset), base->left, 0);
            else if (ExprNode *held = fpHeld ? SplitHeldIndexedFrameAddress(node, temps, at) : nullptr;
                     held && RegisterPlusConstant(held, IsFP, added))
                found(held, nullptr, added - static_cast<int64_t>(block.fpOffset), held->left, 0);
            else if (int64_t held = 0; ExprNode::IsConstant(node->right) &&
                                       temps.FindRegister(node->left, held, base) &&
                                       RegisterPlusConstant(node, [](const ExprNode *) { return true; }, added) &&
                                       held + added > 0)
                found(node, nullptr, held + added, base, accessBytes);
            break;
        case kExprLocation:
            throughTemp(node);
            break;
        case kExprDeref: {
            // Through any casts to the register operand.
            ExprNode *holder = node;
            for (int depth = 0; holder->left && holder->left->kind == kExprCast && depth < 64; ++depth)
                holder = holder->left;
            int64_t held = 0;
            ExprNode *base = nullptr;
            if (IsSP(holder->left))
                found(node, holder, -static_cast<int64_t>(block.spOffset), holder->left, node->size);
            else if (fpHeld && IsFP(holder->left))
                found(node, holder, -static_cast<int64_t>(block.fpOffset), holder->left, node->size);
            else if (temps.FindRegister(holder->left, held, base))
                found(node, holder, held, base, node->size);
            // "t = sp + c; ... *t": the access through the temporary tells
            // how wide the slot is (its address was handed on at the
            // addition, as wide as an address).
            else if (accessesThroughTemps && temps.FindAccess(holder->left, held, base))
                found(node, nullptr, held, base, node->size);
            break;
        }
        case kExprCall:
            temps.ForgetRegisters();
            // What the callee removes, as ComputeStackOffsets counts it.
            block.spOffset = AddOffset(block.spOffset, -static_cast<int64_t>(CallRelease(node)));
            break;
        default:
            break;
        }
    }
}

} // namespace

void BasicBlock::TrackFrameOffsets(Proc &proc)
{
    spOffset = stackIn;
    StackTemps temps;
    bool fpHeld = fpHeldIn != 0;
    for (Statement *statement : statements) {
        ExprNode *root = RootOf(statement);
        if (!root)
            continue;
        // Only a tree that held an address-of, or that a frame address was
        // named in, may hold a dereference of an address to fold.
        bool addressOf = false;
        TrackStatement(*this, temps, fpHeld, false, root, statement->address.Value(), [&proc, &addressOf](ExprNode *node, ExprNode *holder, int64_t offset, ExprNode *reg, int) {
            addressOf = true;
            Location slot(kLocFrame, Address());
            slot.reg = static_cast<uint16_t>(ExprNode::RegisterNumber(reg));
            slot.value = offset;
            slot.size = static_cast<uint8_t>(node->size);
            if (!holder) {
                proc.LocationToVariable(node, &slot);
                return;
            }
            // "*sp": the register operand becomes the variable's address,
            // so the dereference reads the variable. A fresh node takes
            // the register's place: the register node may be shared.
            ExprNode *address = proc.NewExprNode(reg->kind);
            *address = *reg;
            if (proc.LocationToVariable(address, &slot))
                holder->left = address;
        }, false, &addressOf);
        if (addressOf)
            ExprNode::FoldDerefOfAddressIn(statement->expr->root);
    }
}

void BasicBlock::RewriteFrameAccesses(Proc &proc, GrowableArray<Location *> &slots, bool throughTemps,
                                      std::vector<int64_t> *addressed, std::vector<int64_t> *accessed,
                                      std::vector<std::pair<int64_t, int>> *stored)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    spOffset = stackIn;
    StackTemps temps;
    bool fpHeld = fpHeldIn != 0;
    // Temporaries given a frame address whole ("t = fp + 12"): an address
    // the translation made for a load or store, or the slot's address
    // itself when a register takes the temporary ("ecx = t", lea).
    std::vector<std::pair<const ExprNode *, int64_t>> held;
    // `held` by the trees' keys, in the order held.
    std::unordered_map<uint64_t, std::vector<size_t>> heldByKey;
    // Argument slots (starting a stack word) first met as an address a
    // temporary holds: their width is that of the accesses through
    // temporaries in the block ("t = sp + 8; eax = *(int *)t" reads 4
    // bytes, not the address's 8); with none, the address's.
    std::vector<std::pair<Location *, int>> widthPending;
    FrameNodeScan namesFrame(temps, throughTemps, true);
    for (Statement *statement : statements) {
        ExprNode *root = RootOf(statement);
        if (!root)
            continue;
        if (addressed && !heldByKey.empty() && root->kind == kExprAssign && root->left && root->right && root->right != root &&
            ExprNode::IsRegister(root->left) && !ExprNode::IsMemoryReference(root->left) &&
            ExprNode::IsPlaceNode(root->right) && !ExprNode::IsRegister(root->right))
            if (auto bucket = heldByKey.find(ShallowTreeKey(root->right)); bucket != heldByKey.end())
                for (size_t index : bucket->second)
                    if (ExprNode::SameTree(held[index].first, root->right))
                        addressed->push_back(held[index].second);
        namesFrame.root = root;
        if (!AnyNodeOf(root, namesFrame)) {
            if (root->kind == kExprAssign && StackTemps::IsTemp(root->left))
                temps.NoteIndexed(root, statement->address.Value());
            continue;
        }
        TrackStatement(*this, temps, fpHeld, throughTemps, root, statement->address.Value(), [&](ExprNode *node, ExprNode *holder, int64_t offset, ExprNode *reg, int accessBytes) {
            // An access through a temporary (a place the temporary's
            // address reads, or a dereference of it) takes no address: the
            // temporary's own slot is noted where it was given one.
            const bool throughTemp = node->kind == kExprLocation || (node->kind == kExprDeref && !holder);
            const bool whole = !throughTemp && !holder && root->kind == kExprAssign && root->right == node && root->left &&
                               ExprNode::IsPlaceNode(root->left) && !ExprNode::IsMemoryReference(root->left);
            if (whole && !ExprNode::IsRegister(root->left)) {
                if (addressed && held.size() < 4096) {
                    heldByKey[ShallowTreeKey(root->left)].push_back(held.size());
                    held.emplace_back(root->left, offset);
                }
            } else if (std::vector<int64_t> *list = throughTemp ? nullptr : whole ? addressed : accessed) {
                list->push_back(offset);
            }
            // "*(sp + c) = r": the register's value kept in the slot.
            if (stored && cpu && !holder && root->kind == kExprAssign && root->left && root->left != root &&
                root->right && root->right != root && ExprNode::IsRegister(root->right) &&
                !ExprNode::IsMemoryReference(root->right) && stored->size() < 4096) {
                const ExprNode *address = root->left->kind == kExprDeref ? root->left->left : nullptr;
                for (int depth = 0; address && address->kind == kExprCast && address->left != address && depth < 8; ++depth)
                    address = address->left;
                if (address == node || root->left == node)
                    stored->emplace_back(offset, cpu->GetRootRegister(ExprNode::RegisterNumber(root->right)));
            }
            // A slot is as wide as the widest access to it (a double
            // loaded from an argument slot is 8 bytes, not the address's 4),
            // in whole words: an x87 long double (10 bytes) keeps the
            // word its address gave.
            if (accessBytes % 4 != 0 || accessBytes > 16)
                accessBytes = 0;
            // Sizes compared in bytes (a processor may give a place's
            // size in bits: an address temporary of 32).
            const Processor *cpu = proc.file ? proc.file->processor : nullptr;
            auto bytesOf = [cpu](int size) { return cpu ? cpu->AccessBytes(size) : size; };
            for (Location *known : slots)
                if (known && known->kind == kLocFrame && known->value == offset) {
                    if (accessBytes > 0 && bytesOf(accessBytes) > bytesOf(known->size))
                        known->size = static_cast<uint8_t>(accessBytes);
                    return;
                }
            Location *slot = proc.NewLocation(kLocFrame);
            if (!slot)
                return;
            // (An access through a temporary names no register: the slot
            // is on the stack pointer, which the temporary was formed from.)
            const int sp = proc.file && proc.file->processor ? proc.file->processor->GetSPRegister() : 0;
            slot->reg = static_cast<uint16_t>(reg ? ExprNode::RegisterNumber(reg) : sp);
            slot->size = static_cast<uint8_t>(accessBytes > 0 ? accessBytes : node->size);
            slot->value = offset;
            const int word = cpu && cpu->pointerSize > 0 ? cpu->pointerSize : 4;
            if (whole && accessBytes <= 0 && offset >= 0 && offset % word == 0 && root->left->kind != kExprDeref &&
                !ExprNode::IsRegister(root->left)) {
                widthPending.emplace_back(slot, slot->size);
                slot->size = 0;
            }
            slots.Append(slot);
        }, true);
    }
    for (const auto &pending : widthPending)
        if (pending.first->size == 0)
            pending.first->size = static_cast<uint8_t>(pending.second);
    // The slots of the temporaries' addresses are read (or written)
    // through them; one a register took is addressed as well.
    if (accessed)
        for (const auto &h : held)
            accessed->push_back(h.second);
}

void BasicBlock::ShiftStatementOffsets()
{
    for (Statement *statement : statements)
        if (RootOf(statement))
            statement->stackOffset = AddOffset(statement->stackOffset, stackIn);
}

namespace {

// A register copied into a temporary and copied back from it: "t = r"
// ... "r = t" (the x86 translation of a string instruction keeps eax and
// edx so across the routine call it stands for). The pair neither reads
// nor changes what the register holds for the procedure's callers.
bool CopiesRegisterToTemp(const ExprNode *root, const ExprNode *&reg, const ExprNode *&temp)
{
    auto isTemp = [](const ExprNode *n) {
        return n && n->kind == kExprLocation && n->payload.location && n->payload.location->kind == kLocTemp &&
               !(n->payload.location->flags & kLocMemory);
    };
    auto isRegister = [](const ExprNode *n) {
        return n && ExprNode::IsRegister(n) && !(n->payload.location->flags & kLocMemory);
    };
    if (!root || root->kind != kExprAssign || root->left == root || root->right == root)
        return false;
    if (isTemp(root->left) && isRegister(root->right)) {
        temp = root->left;
        reg = root->right;
        return true;
    }
    if (isRegister(root->left) && isTemp(root->right)) {
        reg = root->left;
        temp = root->right;
        return true;
    }
    return false;
}

// Such a pair in a block: the save, the copy back and the register's root.
struct KeepPair {
    int save;
    int restore;
    int root;
};

// The pairs of the block: the save, then the first later assignment of
// the register, which must be the copy back.
std::vector<KeepPair> RegisterKeepPairs(const GrowableArray<Statement *> &statements, Processor *cpu)
{
    auto rootOf = [cpu](int reg) { return cpu ? cpu->GetRootRegister(reg) : reg; };
    std::vector<KeepPair> pairs;
    // The pairs span a call and its pushes: a few statements.
    constexpr int kMaxSpan = 24;
    for (int i = 0; i < statements.Count(); ++i) {
        const ExprNode *savedReg = nullptr;
        const ExprNode *savedTemp = nullptr;
        const ExprNode *save = RootOf(statements.At(i));
        if (!CopiesRegisterToTemp(save, savedReg, savedTemp) || save->left != savedTemp)
            continue;
        const int reg = ExprNode::RegisterNumber(savedReg);
        const int64_t temp = savedTemp->payload.location->value;
        for (int j = i + 1; j < statements.Count() && j <= i + kMaxSpan; ++j) {
            const ExprNode *root = RootOf(statements.At(j));
            if (!root || (root->kind != kExprAssign && root->kind != kExprPop) || root->left == root)
                continue;
            const ExprNode *backReg = nullptr;
            const ExprNode *backTemp = nullptr;
            if (CopiesRegisterToTemp(root, backReg, backTemp) && root->left == backReg &&
                ExprNode::RegisterNumber(backReg) == reg && backTemp->payload.location->value == temp) {
                pairs.push_back({i, j, rootOf(reg)});
                break;
            }
            // Another write of the register or of the temporary: no pair.
            if (ExprNode::IsRegister(root->left) && rootOf(ExprNode::RegisterNumber(root->left)) == rootOf(reg))
                break;
            if (root->left->kind == kExprLocation && root->left->payload.location &&
                root->left->payload.location->kind == kLocTemp && root->left->payload.location->value == temp)
                break;
        }
    }
    return pairs;
}

} // namespace

void RecordBlockAccesses(BasicBlock &block, GrowableArray<ExprNode *> *first, GrowableArray<ExprNode *> *last,
                         Proc &proc, AccessLog *record, const AccessLog *replay, size_t replayFrom)
{
    GrowableArray<Statement *> &statements = block.statements;
    // (Only where addresses are 4 bytes for now: on x86-64 the pairs also
    // keep rsi and r8-r11, and a "..." callee there still takes an r8 set
    // for a later call as a further argument, which a spurious r8
    // parameter of the caller hides today.)
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    const std::vector<KeepPair> keeps =
        cpu && cpu->pointerSize == 4 ? RegisterKeepPairs(statements, cpu) : std::vector<KeepPair>();
    // (Sized only where there are pairs: most blocks have none.)
    std::vector<uint8_t> skipped(keeps.empty() ? 0 : static_cast<size_t>(statements.Count()), 0);
    for (const KeepPair &k : keeps) {
        skipped[static_cast<size_t>(k.save)] = 1;
        skipped[static_cast<size_t>(k.restore)] = 1;
    }
    // A call between a save and its copy back leaves the register as it
    // was: what the call would record for it is taken back.
    auto keepAcrossCalls = [&](int i, const std::vector<ExprNode *> &firstBefore,
                               const std::vector<ExprNode *> &lastBefore) {
        for (const KeepPair &k : keeps) {
            if (i <= k.save || i >= k.restore || k.root < 0)
                continue;
            const size_t r = static_cast<size_t>(k.root);
            if (first && k.root < first->Count() && r < firstBefore.size() && first->At(k.root) != firstBefore[r] &&
                first->At(k.root) && first->At(k.root)->kind == kExprCall)
                first->Set(k.root, firstBefore[r]);
            if (last && k.root < last->Count() && r < lastBefore.size() && last->At(k.root) != lastBefore[r] &&
                last->At(k.root) && last->At(k.root)->kind == kExprCall)
                last->Set(k.root, lastBefore[r]);
        }
    };
    // A table not asked for is an empty one, which takes no entry.
    GrowableArray<ExprNode *> none;
    // A tail call (a jump to another procedure, made a call and a return)
    // returns to this procedure's caller: a register it keeps holds what
    // this procedure left there, so the call ends no last access.
    const int tailCall = last && Proc::EndsInTailJump(&block) ? statements.Count() - 2 : -1;
    if (replay && (first || replayFrom + static_cast<size_t>(statements.Count()) >= replay->starts.size()))
        replay = nullptr;
    // One statement's accesses: its tree walked, or its logged last
    // accesses written again in order.
    auto recordTree = [&](ExprNode *root, int i) {
        if (!replay) {
            RecordRegisterAccessLogged(root, first ? *first : none, last ? *last : none, &proc,
                                       record ? &record->writes : nullptr);
            return;
        }
        // (The bounds taken once: a call of a known procedure logs an
        // entry for each register it leaves alone.)
        const size_t at = replayFrom + static_cast<size_t>(i);
        const size_t end = std::min(replay->starts[at + 1], replay->writes.size());
        const std::pair<int, ExprNode *> *writes = replay->writes.data();
        ExprNode **entries = last->begin();
        const unsigned count = static_cast<unsigned>(last->Count());
        for (size_t k = replay->starts[at]; k < end; ++k)
            if (static_cast<unsigned>(writes[k].first) < count)
                entries[writes[k].first] = writes[k].second;
    };
    for (int i = 0; i < statements.Count(); ++i) {
        if (record)
            record->starts.push_back(record->writes.size());
        ExprNode *root = RootOf(statements.At(i));
        if (!root || (!skipped.empty() && skipped[static_cast<size_t>(i)]))
            continue;
        if (i != tailCall || !ExprNode::FirstCall(root)) {
            // (The copies of the tables only for a call within a save and
            // its copy back: most statements need none.)
            if (keeps.empty() || !ExprNode::FirstCall(root)) {
                recordTree(root, i);
                continue;
            }
            std::vector<ExprNode *> firstBefore, lastBefore;
            if (first)
                firstBefore.assign(first->begin(), first->end());
            if (last)
                lastBefore.assign(last->begin(), last->end());
            recordTree(root, i);
            keepAcrossCalls(i, firstBefore, lastBefore);
            continue;
        }
        std::vector<ExprNode *> before(last->begin(), last->end());
        recordTree(root, i);
        for (int r = 0; r < last->Count() && static_cast<size_t>(r) < before.size(); ++r)
            if (!last->At(r) && before[static_cast<size_t>(r)])
                last->Set(r, before[static_cast<size_t>(r)]);
    }
}

void BasicBlock::RewriteStackAccesses(GrowableArray<ExprNode *> *first, GrowableArray<ExprNode *> *last, Proc &proc)
{
    RecordBlockAccesses(*this, first, last, proc, nullptr, nullptr, 0);
}

void BasicBlock::ScanAddressConstants() const
{
    ProjectServices *services = GetProjectServices();
    BinaryFile *file = owner && owner->file ? owner->file : (services ? services->MainFile() : nullptr);
    if (!file)
        return;
    for (const Statement *statement : statements) {
        const ExprNode *root = RootOf(statement);
        if (!root || root->kind != kExprGoto || !root->left || root->left->kind != kExprDeref)
            continue;
        const ExprNode *address = root->left->left;
        while (address && address->kind == kExprCast)
            address = address->left;
        if (address && address->kind == kExprAdd && ExprNode::IsConstant(address->right))
            (void)file->FindSectionByAddress(Address(static_cast<uint64_t>(ExprNode::ConstantValue(address->right))));
    }
}
