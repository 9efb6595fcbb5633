// Proc: procedures that return a structure through the address their
// caller passes first (the caller's buffer), and the calls of them.
//
// A callee is taken to fill such a buffer when what the machine shows
// says so, never by guess:
//   - i386 System V: its returns remove the first stack slot only (ret $4)
//     while the caller removes the others;
//   - a register convention (ARM r0, MIPS a0, PowerPC r3, x86-64 rdi or
//     rcx): it stores through its first argument register and every
//     return leaves that register's incoming value in the result register
//     (gcc does at -O0 everywhere and on MIPS always; optimised ARM and
//     PowerPC code that drops the return of the address cannot be told
//     from a function taking a pointer);
//   - m68k: it reads a1, which no other argument uses, stores through it
//     and returns it in a0 or d0.
// Its calls then print as an assignment of the result to the buffer:
//   make_pair(&p, a, 4)        p = make_pair(a, 4)
//   make_pair(t, a, 4)         *t = make_pair(a, 4)
#include <algorithm>
#include <cstdint>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "foundation/FlatIndex.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/RepeatableWalk.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// Longest statement walk and holder list looked at.
constexpr int kMaxWalkStatements = 4096;
constexpr size_t kMaxHolders = 64;

const ExprNode *WithoutCasts(const ExprNode *node)
{
    for (int i = 0; i < 16 && node && node->kind == kExprCast && node->left && node->left != node; ++i)
        node = node->left;
    return node;
}


// The register number of a register node by its widest alias; -1 else.
int RegisterRoot(Processor &cpu, const ExprNode *node)
{
    if (!ExprNode::IsRegister(node) || ExprNode::IsMemoryReference(node))
        return -1;
    return cpu.GetRootRegister(ExprNode::RegisterNumber(node));
}

// The number of a temporary named as a value; -1 else.
int64_t TempNumber(const ExprNode *node)
{
    return IsTempNode(node) ? node->payload.location->value : -1;
}

// An address as a register plus a constant.
struct SlotAddress {
    int base;
    int64_t offset;
    bool operator==(const SlotAddress &other) const { return base == other.base && offset == other.offset; }
};

// What holds the address the procedure came in with, along a walk of its
// statements: registers (by widest alias), temporaries and memory slots
// (by register plus offset). Temporaries that hold an address of register
// plus offset are followed, as the translations compute addresses through
// them ("t1 = fp - 16; *t1 = r0").
struct Holders {
    Processor *cpu;
    std::vector<int> registers;
    std::vector<int64_t> temps;
    std::vector<SlotAddress> slots;
    std::vector<std::pair<int64_t, SlotAddress>> tempAddresses;
    bool filled = false; // a store through a holder was seen
    int hidden = -1;     // the register the address comes in
    bool rewritten = false; // that register was written since the entry
    // Holding registers read since they took the address: one that a
    // return leaves the address in was set for the return only when
    // nothing reads it before (not a base register that happens to hold
    // it, as in a function storing through a pointer parameter).
    std::vector<int> read;
    // Holding registers set by a copy of the incoming register itself
    // ("mov %rdi,%rax", "move v0,a0"): the copy is made for the return
    // even when the code then stores through it.
    std::vector<int> copies;

    // (`read` is a set: a node met twice notes nothing more, so the walk
    // keeps no record of the nodes met; nothing is undone before the walk
    // with one.)
    void NoteReads(ExprNode *tree)
    {
        VisitPreOrderRepeatable(tree, [&](ExprNode *n) {
            if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left && n->left != n &&
                ExprNode::IsRegister(n->left) && !ExprNode::IsMemoryReference(n->left))
                return ExprNode::Walk::kSkipLeft;
            if (ExprNode::IsLocationNode(n) && n->payload.location &&
                (n->payload.location->kind == kLocRegister || n->payload.location->kind == kLocRegOffset)) {
                const int root = cpu->GetRootRegister(n->payload.location->reg);
                if (HoldsRegister(root) && std::find(read.begin(), read.end(), root) == read.end())
                    read.push_back(root);
            }
            return ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        }, [] {});
    }
    bool SetForReturn(int root) const
    {
        const bool unread = std::find(read.begin(), read.end(), root) == read.end() ||
                            std::find(copies.begin(), copies.end(), root) != copies.end();
        return HoldsRegister(root) && unread && (root != hidden || rewritten);
    }

    bool HoldsRegister(int root) const { return std::find(registers.begin(), registers.end(), root) != registers.end(); }

    // The value as a register plus a constant, following temporaries.
    bool AddressOf(const ExprNode *value, SlotAddress &out, int depth = 0) const
    {
        value = WithoutCasts(value);
        if (!value || depth > 8)
            return false;
        const int root = RegisterRoot(*cpu, value);
        if (root >= 0) {
            out = {root, 0};
            return true;
        }
        const int64_t temp = TempNumber(value);
        if (temp >= 0) {
            for (const auto &entry : tempAddresses)
                if (entry.first == temp) {
                    out = entry.second;
                    return true;
                }
            return false;
        }
        if (ExprNode::IsMemoryReference(value))
            return false;
        if ((value->kind == kExprAdd || value->kind == kExprSub) && value->left != value &&
            ExprNode::IsConstantValue(value->right) && AddressOf(value->left, out, depth + 1)) {
            const int64_t k = ExprNode::ConstantValue(value->right);
            out.offset += value->kind == kExprAdd ? k : -k;
            return true;
        }
        if (value->kind == kExprAdd && value->right != value && ExprNode::IsConstantValue(value->left) &&
            AddressOf(value->right, out, depth + 1)) {
            out.offset += ExprNode::ConstantValue(value->left);
            return true;
        }
        return false;
    }
    // The slot a place in memory is: a dereference of an address, or a
    // memory location on a register plus offset.
    bool SlotOf(const ExprNode *place, SlotAddress &out) const
    {
        if (!place)
            return false;
        if (place->kind == kExprDeref)
            return AddressOf(place->left, out);
        if (ExprNode::IsMemoryReference(place) && place->payload.location->kind == kLocRegOffset) {
            out = {cpu->GetRootRegister(place->payload.location->reg), place->payload.location->value};
            return true;
        }
        return false;
    }
    bool IsMemory(const ExprNode *place) const
    {
        return place && (place->kind == kExprDeref || ExprNode::IsMemoryReference(place));
    }
    bool Holds(const ExprNode *value) const
    {
        value = WithoutCasts(value);
        if (!value)
            return false;
        const int root = RegisterRoot(*cpu, value);
        if (root >= 0)
            return HoldsRegister(root);
        const int64_t temp = TempNumber(value);
        if (temp >= 0)
            return std::find(temps.begin(), temps.end(), temp) != temps.end();
        SlotAddress slot;
        return IsMemory(value) && SlotOf(value, slot) && std::find(slots.begin(), slots.end(), slot) != slots.end();
    }
    void ForgetRegister(int root)
    {
        registers.erase(std::remove(registers.begin(), registers.end(), root), registers.end());
        read.erase(std::remove(read.begin(), read.end(), root), read.end());
        copies.erase(std::remove(copies.begin(), copies.end(), root), copies.end());
        slots.erase(std::remove_if(slots.begin(), slots.end(), [&](const SlotAddress &a) { return a.base == root; }),
                    slots.end());
        tempAddresses.erase(std::remove_if(tempAddresses.begin(), tempAddresses.end(),
                                           [&](const std::pair<int64_t, SlotAddress> &e) { return e.second.base == root; }),
                            tempAddresses.end());
    }
    void ForgetTemp(int64_t temp)
    {
        temps.erase(std::remove(temps.begin(), temps.end(), temp), temps.end());
        tempAddresses.erase(std::remove_if(tempAddresses.begin(), tempAddresses.end(),
                                           [&](const std::pair<int64_t, SlotAddress> &e) { return e.first == temp; }),
                            tempAddresses.end());
    }
    // What holds the address at a join: what holds it on both paths.
    void Meet(const Holders &other)
    {
        auto keep = [](auto &mine, const auto &theirs) {
            mine.erase(std::remove_if(mine.begin(), mine.end(),
                                      [&](const auto &x) { return std::find(theirs.begin(), theirs.end(), x) == theirs.end(); }),
                       mine.end());
        };
        keep(registers, other.registers);
        keep(temps, other.temps);
        keep(slots, other.slots);
        keep(tempAddresses, other.tempAddresses);
        keep(copies, other.copies);
        for (int r : other.read)
            if (std::find(read.begin(), read.end(), r) == read.end())
                read.push_back(r);
        rewritten = rewritten || other.rewritten;
        filled = filled || other.filled;
    }
    size_t Size() const { return registers.size() + temps.size() + slots.size() + tempAddresses.size(); }
    void Forget()
    {
        registers.clear();
        temps.clear();
        slots.clear();
        tempAddresses.clear();
    }

    // One assignment `place = value` with no call in it; false when it is
    // of a shape not followed (the caller then forgets what it may write).
    bool Assign(const ExprNode *place, const ExprNode *value)
    {
        const bool holds = Holds(value);
        const bool room = Size() < kMaxHolders;
        const int root = RegisterRoot(*cpu, place);
        const int64_t temp = TempNumber(place);
        if (root >= 0 && root == hidden)
            rewritten = true;
        if (root >= 0 || temp >= 0) {
            SlotAddress address{};
            const bool isAddress = AddressOf(value, address) && !(root >= 0 && address.base == root);
            if (root >= 0)
                ForgetRegister(root);
            else
                ForgetTemp(temp);
            if (holds && room) {
                if (root >= 0 && !rewritten && RegisterRoot(*cpu, WithoutCasts(value)) == hidden)
                    copies.push_back(root);
                if (root >= 0)
                    registers.push_back(root);
                else
                    temps.push_back(temp);
            } else if (temp >= 0 && isAddress && room) {
                tempAddresses.emplace_back(temp, address);
            }
            return true;
        }
        if (!IsMemory(place))
            return false;
        SlotAddress slot;
        if (!SlotOf(place, slot)) {
            slots.clear();
            return true;
        }
        if (HoldsRegister(slot.base)) {
            filled = true;
            return true;
        }
        // A store at one base may overlap a slot kept at another.
        slots.erase(std::remove_if(slots.begin(), slots.end(),
                                   [&](const SlotAddress &a) { return a.base != slot.base || a == slot; }),
                    slots.end());
        if (holds && room)
            slots.push_back(slot);
        return true;
    }
};

// Whether some statement may leave the address in one of the result
// registers `results` (roots): a register is known to hold it only after
// the entry (the incoming register, which a return names only once it was
// written again) or after an assignment of a value of a holding kind (a
// register, a temporary, a memory place) to it. Without such an
// assignment no return is found to hand the address back.
bool MayReturnAddress(const GrowableArray<BasicBlock *> &blocks, Processor &cpu, const std::vector<int> &results)
{
    for (const BasicBlock *block : blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            const ExprNode *root = s ? ExpressionOrConditionRoot(s) : nullptr;
            if (!root || root->kind != kExprAssign || !root->left || root->left == root || !root->right ||
                root->right == root)
                continue;
            const int reg = RegisterRoot(cpu, root->left);
            if (reg < 0 || std::find(results.begin(), results.end(), reg) == results.end())
                continue;
            const ExprNode *value = WithoutCasts(root->right);
            if (value && (RegisterRoot(cpu, value) >= 0 || TempNumber(value) >= 0 || value->kind == kExprDeref ||
                          ExprNode::IsMemoryReference(value)))
                return true;
        }
    }
    return false;
}

} // namespace

int Proc::HiddenResultRegister() const
{
    Processor *cpu = file ? file->processor : nullptr;
    CallingConvention *cc = cpu ? cpu->GetDefaultCallingConvention(file) : nullptr;
    if (!cpu)
        return -1;
    if (cc) {
        Type pointer;
        pointer.kind = kTypePointer;
        pointer.size = cpu->pointerSize > 0 ? cpu->pointerSize : 4;
        ParamState state;
        cc->NextArgLocation(state, nullptr, nullptr);
        Location where;
        if (cc->NextArgLocation(state, &pointer, &where) && where.kind == kLocRegister)
            return where.reg;
    }
    // m68k passes its arguments on the stack and the result's address in
    // a1, the one address register a call may change that carries nothing
    // else.
    if (cpu->FetchesReturnAddress())
        return -1;
    const int count = cpu->GetRegisterCount();
    int a0 = -1;
    int a1 = -1;
    for (int r = 0; r < count && r < 64; ++r) {
        Register *reg = cpu->GetRegister(r);
        if (reg && reg->name == "a0")
            a0 = r;
        if (reg && reg->name == "a1")
            a1 = r;
    }
    Location result;
    const bool d0Result = cpu->GetReturnLocation(result) && result.kind == kLocRegister && cpu->GetRegister(result.reg) &&
                          cpu->GetRegister(result.reg)->name == "d0";
    return d0Result && a0 >= 0 ? a1 : -1;
}

bool Proc::FindsHiddenResult()
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu || analysis_.blocks.IsEmpty() || (function && function->returnType))
        return false;
    const int hidden = HiddenResultRegister();
    Location result;
    if (hidden < 0 || !cpu->GetReturnLocation(result) || result.kind != kLocRegister)
        return false;
    const int hiddenRoot = cpu->GetRootRegister(hidden);
    // The registers a return may leave the address in: the result register,
    // and a0 on m68k (which takes it in a1).
    std::vector<int> results{cpu->GetRootRegister(result.reg)};
    if (cpu->GetRegister(hidden) && cpu->GetRegister(hidden)->name == "a1")
        for (int r = 0; r < cpu->GetRegisterCount() && r < 64; ++r)
            if (cpu->GetRegister(r) && cpu->GetRegister(r)->name == "a0")
                results.push_back(cpu->GetRootRegister(r));
    if (!inputRegs || !inputRegs->Test(static_cast<uint32_t>(hidden)))
        return false;
    if (!MayReturnAddress(analysis_.blocks, *cpu, results))
        return false;

    const Holders start{cpu, {hiddenRoot}, {}, {}, {}, false, hiddenRoot, false, {}, {}};
    Holders holders = start;
    int returns = 0;
    int walked = 0;
    // The blocks in list order, each starting with what holds the address
    // at the end of all its predecessors (those before it in the list; a
    // block entered from a later one, a loop, starts with nothing known).
    std::vector<std::pair<const BasicBlock *, Holders>> ends;
    // A block's entry there (its first): searched while there are few,
    // looked up by block past that (the index takes the entries it has not
    // seen yet when asked).
    constexpr size_t kSearchedEnds = 32;
    struct BlockHash {
        size_t operator()(const BasicBlock *block) const { return reinterpret_cast<uintptr_t>(block) >> 4; }
    };
    FlatIndex<const BasicBlock *, BlockHash> endIndex;
    size_t indexed = 0;
    auto endOf = [&](const BasicBlock *from) -> const Holders * {
        if (ends.size() <= kSearchedEnds) {
            for (const auto &end : ends)
                if (end.first == from)
                    return &end.second;
            return nullptr;
        }
        for (; indexed < ends.size(); ++indexed)
            endIndex.Add(ends[indexed].first, static_cast<int32_t>(indexed));
        const int32_t at = endIndex.Find(from);
        return at >= 0 ? &ends[static_cast<size_t>(at)].second : nullptr;
    };
    bool filled = false;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        if (block == analysis_.entryBlock) {
            holders = start;
        } else {
            bool first = true;
            bool known = block->predecessors.Count() > 0 && block->predecessors.Count() <= 64;
            for (int p = 0; known && p < block->predecessors.Count(); ++p) {
                const Holders *end = endOf(block->predecessors.At(p));
                if (!end) {
                    known = false;
                } else if (first) {
                    holders = *end;
                    first = false;
                } else {
                    holders.Meet(*end);
                }
            }
            if (!known)
                holders.Forget();
        }
        for (Statement *s : block->statements) {
            if (++walked > kMaxWalkStatements)
                return false;
            if (!s)
                continue;
            ExprNode *root = ExpressionOrConditionRoot(s);
            const bool isReturn = s->kind == kStmtReturn || (root && root->kind == kExprReturn);
            if (isReturn) {
                ++returns;
                // A result register that still holds what it came in with
                // says nothing: any procedure taking a pointer there leaves it.
                bool held = false;
                for (int r : results)
                    held = held || holders.SetForReturn(r);
                if (!held)
                    return false;
                continue;
            }
            if (!root)
                continue;
            // Nothing holds the address: nothing in this block can come to
            // hold it again (a value holds it only when read from a holder),
            // nor can a block whose way in passes here (holders meet as the
            // common part; only the entry starts anew), so a return ahead
            // finds no holder. What the statement would note besides (the
            // temporaries' addresses, reads, copies, the incoming register
            // written) is asked only where something holds the address.
            if (holders.registers.empty() && holders.temps.empty() && holders.slots.empty())
                continue;
            // (Only a register that holds the address is noted as read.)
            if (!holders.registers.empty())
                holders.NoteReads(root);
            if (root->kind == kExprAssign && root->left && root->left != root && root->right &&
                root->right != root && !ExprNode::FirstCall(root->right) && holders.Assign(root->left, root->right))
                continue;
            // Anything else: what it may write is no longer known to hold
            // the address (a call or push may write memory anywhere).
            holders.slots.clear();
            holders.temps.clear();
            holders.tempAddresses.clear();
            const int count = cpu->GetRegisterCount();
            std::vector<int> kept;
            for (int r : holders.registers) {
                const ExprNode *call = nullptr;
                if (r >= 0 && r < count && !TreeWritesRegister(root, *cpu, r, call) && !call)
                    kept.push_back(r);
            }
            holders.registers.swap(kept);
        }
        filled = filled || holders.filled;
        if (ends.size() < 4096)
            ends.emplace_back(block, holders);
    }
    return returns > 0 && filled;
}

bool Proc::ReturnsThroughHiddenResult() const
{
    if (hiddenResult)
        return true;
    // i386 System V: the returns remove the hidden address only.
    Processor *cpu = file ? file->processor : nullptr;
    return cpu && cpu->FetchesReturnAddress() && cpu->pointerSize == 4 && !function && (flags & kProcCalleePops) &&
           returnPopBytes == 4 && paramStackSize > returnPopBytes;
}

const Variable *Proc::HiddenResultParam() const
{
    if (!ReturnsThroughHiddenResult())
        return nullptr;
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu)
        return nullptr;
    const int hidden = hiddenResult ? HiddenResultRegister() : -1;
    const Variable *lowest = nullptr;
    int64_t lowestOffset = INT64_MAX;
    for (const Variable *param : params) {
        const VarLocation *first = param && !param->locations.IsEmpty() ? param->locations.Items()[0] : nullptr;
        const Location *loc = first ? first->location : nullptr;
        if (!loc)
            continue;
        if (hidden >= 0 && loc->kind == kLocRegister && cpu->GetRootRegister(loc->reg) == cpu->GetRootRegister(hidden))
            return param;
        if (hidden < 0 && loc->kind == kLocFrame && loc->value > 0 && loc->value < lowestOffset) {
            lowest = param;
            lowestOffset = loc->value;
        }
    }
    return lowest;
}

int Proc::ReturnHiddenResult()
{
    const Variable *param = HiddenResultParam();
    Processor *cpu = file ? file->processor : nullptr;
    if (!param || !cpu)
        return 0;
    const Location *loc = param->locations.Items()[0]->location;
    // A node of the body that reads the parameter, to copy.
    const ExprNode *reads = nullptr;
    std::vector<ExprNode *> stack;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block || reads)
            continue;
        for (Statement *s : block->statements) {
            ExprNode *root = ExpressionOrConditionRoot(s);
            if (!root || reads)
                continue;
            ExprNode::VisitPreOrder(
                root,
                [&](ExprNode *n) {
                    if (reads)
                        return ExprNode::Walk::kSkip;
                    if (n->kind == kExprSymbol && n->payload.symbol == param)
                        reads = n;
                    else if (loc->kind == kLocRegister && ExprNode::IsRegister(n) && !ExprNode::IsMemoryReference(n) &&
                             cpu->GetRootRegister(ExprNode::RegisterNumber(n)) == cpu->GetRootRegister(loc->reg) &&
                             (n->size == 0 || n->size == cpu->pointerSize))
                        reads = n;
                    return ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
                },
                stack);
        }
    }
    if (!reads)
        return 0;
    int returns = 0;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            ExprNode *ret = RootOf(s);
            if (!ret || ret->kind != kExprReturn || ret->left)
                continue;
            ExprNode *value = NewExprNode(kExprDeref);
            if (!value)
                continue;
            value->left = ExprNode::CopyTree(const_cast<ExprNode *>(reads), false);
            ret->left = value;
            ++returns;
        }
    }
    return returns;
}

int Proc::AssignHiddenResults()
{
    int assigned = 0;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            ExprNode *call = RootOf(s);
            if (!call || call->kind != kExprCall)
                continue;
            const Proc *callee = CalledProc(call);
            ExprNode *first = call->right;
            if (!callee || !callee->ReturnsThroughHiddenResult() || !first || first->kind != kExprSequence ||
                !first->left || first == call)
                continue;
            ExprNode *address = first->left;
            ExprNode *place = nullptr;
            if (address->kind == kExprAddressOf && address->left && address->left != address) {
                place = address->left;
            } else {
                place = NewExprNode(kExprDeref);
                if (!place)
                    continue;
                place->left = address;
            }
            ExprNode *assign = NewExprNode(kExprAssign);
            if (!assign)
                continue;
            // The other arguments stay; the first link's marks go to the
            // link that now comes first.
            ExprNode *rest = first->right;
            if (rest && rest != first && rest->kind == kExprSequence)
                rest->flags = static_cast<int16_t>(rest->flags | (first->flags & ExprNode::kConventionLink));
            call->right = rest != first ? rest : nullptr;
            assign->left = place;
            assign->right = call;
            assign->size = place->size;
            s->expr->root = assign;
            ++assigned;
        }
    }
    return assigned;
}
