// Values moved through the stack from one kind of register to another, a
// pop reading words that a store or pushes of another size left at the top
// of the stack (m68k gcc hands a double from the FPU to a pair of data
// registers through it, and two words back to the FPU): the pop becomes a
// load and the pushes it reads stores, so that the slots read as the
// frame's variables rather than as stack traffic:
//   sp = sp - 8; *(double *)sp = fp0; pop(d0); pop(d1)
//     =>  sp = sp - 8; *(double *)sp = fp0;
//         d0 = *(int *)sp; sp = sp + 4; d1 = *(int *)sp; sp = sp + 4
//   push(d1); push(d0); pop(fp0)
//     =>  sp = sp - 4; *(int *)sp = d1; sp = sp - 4; *(int *)sp = d0;
//         fp0 = *(double *)sp; sp = sp + 8
//   push(d1); push(d0); fp0 = *(double *)sp; sp = sp + 8
//     =>  sp = sp - 4; *(int *)sp = d1; sp = sp - 4; *(int *)sp = d0;
//         fp0 = *(double *)sp; sp = sp + 8
// (a load of the pushed words, as fmove.d (sp)+,fp0 reads them).
// A pop that takes back just one push of its size stays (a saved register,
// a register copied through the stack).
#include <algorithm>
#include <vector>

#include "binfile/BinaryFile.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ircore/Location.h"
#include "processors/Processor.h"

namespace {

// Longest block looked at, in statements.
constexpr int kMaxStatements = 4096;

// A write at the top of the stack: the statement, the bytes it wrote
// (offsets from the stack pointer at the block's start) and whether it is
// a push.
struct StackWrite {
    int index;
    int64_t low;
    int64_t high;
    bool push;
};

// The memory at the stack pointer plus `offset` as a location node of
// `size` bytes.
ExprNode *StackSlotNode(int sp, int64_t offset, int size)
{
    ProcContext &context = CurrentProcContext();
    Location where;
    where.kind = offset == 0 ? kLocRegister : kLocRegOffset;
    where.reg = static_cast<uint16_t>(sp);
    where.value = offset;
    where.size = static_cast<uint8_t>(size);
    where.flags = kLocMemory;
    ExprNode *node = context.NewNode(kExprLocation);
    node->payload.location = context.NewLocation(where);
    node->size = size;
    return node;
}

ExprNode *StackPointerNode(int sp, int size)
{
    ProcContext &context = CurrentProcContext();
    Location where;
    where.kind = kLocRegister;
    where.reg = static_cast<uint16_t>(sp);
    where.size = static_cast<uint8_t>(size);
    ExprNode *node = context.NewNode(kExprLocation);
    node->payload.location = context.NewLocation(where);
    node->size = size;
    return node;
}

// "sp = sp + amount" (kExprAdd) or "sp = sp - amount" (kExprSub).
ExprNode *StackStep(int sp, ExprNodeKind op, int64_t amount, int word)
{
    ProcContext &context = CurrentProcContext();
    ExprNode *constant = context.NewNode(kExprConstant);
    constant->payload.value = amount;
    constant->size = word;
    ExprNode *operation = context.NewNode(op);
    operation->left = StackPointerNode(sp, word);
    operation->right = constant;
    operation->size = word;
    ExprNode *assign = context.NewNode(kExprAssign);
    assign->left = StackPointerNode(sp, word);
    assign->right = operation;
    assign->size = word;
    return assign;
}

ExprNode *Assign(ExprNode *left, ExprNode *right, int size)
{
    ExprNode *assign = CurrentProcContext().NewNode(kExprAssign);
    assign->left = left;
    assign->right = right;
    assign->size = size;
    return assign;
}

// The offset from the stack pointer of a store's destination: a memory
// location on the stack pointer (plus a constant), or a dereference of
// the stack pointer (plus a constant, under casts). False for anything
// else.
bool StackStoreOffset(const ExprNode *place, int sp, int64_t &offset)
{
    if (place && place->kind == kExprDeref && place->left != place) {
        const ExprNode *address = place->left;
        for (int depth = 0; address && address->kind == kExprCast && depth < 8; ++depth)
            address = address->left;
        offset = 0;
        if (address && (address->kind == kExprAdd || address->kind == kExprSub) &&
            ExprNode::IsConstantValue(address->right)) {
            offset = ExprNode::ConstantValue(address->right);
            offset = address->kind == kExprAdd ? offset : -offset;
            address = address->left;
        }
        return ExprNode::IsRegister(address) && !ExprNode::IsMemoryReference(address) &&
               ExprNode::RegisterNumber(address) == sp;
    }
    if (!ExprNode::IsMemoryReference(place))
        return false;
    const Location *loc = place->payload.location;
    if (loc->reg != sp || (loc->kind != kLocRegister && loc->kind != kLocRegOffset))
        return false;
    offset = loc->kind == kLocRegOffset ? loc->value : 0;
    return true;
}

// Whether the stack writes cover [low, high) with each one either inside
// the range or holding all of it, and are not just one push of the
// range's size; the pushes among them in `pushes`.
bool ReadsOtherWords(const std::vector<StackWrite> &writes, int64_t low, int64_t high, std::vector<int> &pushes)
{
    std::vector<const StackWrite *> inside;
    for (auto w = writes.rbegin(); w != writes.rend(); ++w) {
        if (w->high <= low || w->low >= high)
            continue;
        // The latest write of these bytes decides.
        if (w->low <= low && w->high >= high) {
            if (!inside.empty())
                break;
            if (w->push && w->low == low && w->high == high)
                return false;
            if (w->push)
                pushes.push_back(w->index);
            return true;
        }
        if (w->low < low || w->high > high)
            return false;
        inside.push_back(&*w);
    }
    if (inside.size() < 2)
        return false;
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const StackWrite *w : inside)
        spans.emplace_back(w->low, w->high);
    std::sort(spans.begin(), spans.end());
    int64_t reached = low;
    for (const auto &span : spans) {
        if (span.first > reached)
            return false;
        reached = std::max(reached, span.second);
    }
    if (reached < high)
        return false;
    for (const StackWrite *w : inside)
        if (w->push)
            pushes.push_back(w->index);
    return true;
}


// The expression root of statement i of the block; none for another kind
// of statement.
ExprNode *RootAt(BasicBlock *block, int i)
{
    const Statement *statement = block->statements.At(i);
    return statement && statement->kind == kStmtExpression && statement->expr ? statement->expr->root : nullptr;
}

// Where a word comes from: the memory at a register plus an offset,
// read by the statement `at` (-1 while not known).
struct WordSource {
    int base = -1;
    int64_t offset = 0;
    int at = -1;
};

// Follows the copies of words moved through the stack back to the memory
// they were read from, within one block, for statements before `end`.
class WordSources {
public:
    WordSources(BasicBlock *block, Processor *cpu) : block_(block), cpu_(cpu) {}

    // The memory a pushed value holds: "push(*(b + k))", or a register
    // last set by "r = *(b + k)" (the address also through a temporary
    // "t = b + k") before statement `before`.
    bool Of(const ExprNode *value, int before, int size, WordSource &source) const
    {
        if (ExprNode::IsRegister(value) && !ExprNode::IsMemoryReference(value)) {
            int at = -1;
            const ExprNode *load = LastWrite(value, before, at);
            if (!load || load->kind != kExprAssign || load->right == load)
                return false;
            value = load->right;
            before = at;
        }
        if (!value || value->kind != kExprDeref || value->left == value || value->size != size)
            return false;
        const ExprNode *address = value->left;
        for (int depth = 0; address && address->kind == kExprCast && depth < 8; ++depth)
            address = address->left != address ? address->left : nullptr;
        if (address && ExprNode::IsLocationNode(address) && address->payload.location &&
            address->payload.location->kind == kLocTemp && !ExprNode::IsMemoryReference(address)) {
            int at = -1;
            const ExprNode *set = LastWrite(address, before, at);
            if (!set || set->kind != kExprAssign || set->right == set)
                return false;
            address = set->right;
        }
        source.offset = 0;
        if (address && (address->kind == kExprAdd || address->kind == kExprSub) &&
            ExprNode::IsConstantValue(address->right)) {
            const int64_t c = ExprNode::ConstantValue(address->right);
            source.offset = address->kind == kExprAdd ? c : -c;
            address = address->left;
        }
        if (!ExprNode::IsRegister(address) || ExprNode::IsMemoryReference(address))
            return false;
        source.base = ExprNode::RegisterNumber(address);
        source.at = before;
        return true;
    }

    // Whether statements [from, to) leave the register alone, store to no
    // memory and call nothing (pushes aside).
    bool Quiet(int from, int to, int reg) const
    {
        for (int i = std::max(from, 0); i < to; ++i) {
            const ExprNode *root = RootAt(block_, i);
            if (!root)
                continue;
            if (root->kind == kExprPush)
                continue;
            if (ExprNode::FirstCall(const_cast<ExprNode *>(root)) || root->kind != kExprAssign)
                return false;
            const ExprNode *place = root->left != root ? root->left : nullptr;
            if (!place || place->kind == kExprDeref || ExprNode::IsMemoryReference(place))
                return false;
            if (ExprNode::IsRegister(place) && RootOf(ExprNode::RegisterNumber(place)) == RootOf(reg))
                return false;
        }
        return true;
    }

private:
    int RootOf(int reg) const
    {
        Register *r = cpu_->GetRegister(reg);
        r = r ? r->Root() : nullptr;
        return r ? r->number : reg;
    }

    // The latest statement before `before` that writes the place (an
    // assignment or a pop; for a register, any of its aliases); none when
    // a statement of another shape or a call comes first.
    const ExprNode *LastWrite(const ExprNode *place, int before, int &at) const
    {
        const bool reg = ExprNode::IsRegister(place);
        for (int i = before - 1; i >= 0; --i) {
            const ExprNode *root = RootAt(block_, i);
            if (!root)
                continue;
            if (ExprNode::FirstCall(const_cast<ExprNode *>(root)))
                return nullptr;
            if (root->kind != kExprAssign && root->kind != kExprPop)
                continue;
            const ExprNode *left = root->left != root ? root->left : nullptr;
            const bool writes = reg ? ExprNode::IsRegister(left) && !ExprNode::IsMemoryReference(left) &&
                                          RootOf(ExprNode::RegisterNumber(left)) ==
                                              RootOf(ExprNode::RegisterNumber(place))
                                    : ExprNode::SameTree(left, place);
            if (!writes)
                continue;
            at = i;
            return root->kind == kExprAssign ? root : nullptr;
        }
        return nullptr;
    }

    BasicBlock *block_;
    Processor *cpu_;
};

// "reg + offset" (or "reg - offset", or "reg" alone) as an address.
ExprNode *AddressNode(int reg, int64_t offset, int word)
{
    if (offset == 0)
        return StackPointerNode(reg, word);
    ProcContext &context = CurrentProcContext();
    ExprNode *constant = context.NewNode(kExprConstant);
    constant->payload.value = offset < 0 ? -offset : offset;
    constant->size = word;
    ExprNode *sum = context.NewNode(offset < 0 ? kExprSub : kExprAdd);
    sum->left = StackPointerNode(reg, word);
    sum->right = constant;
    sum->size = word;
    return sum;
}

// Whether a statement mentions the register.
bool MentionsRegister(ExprNode *root, int reg)
{
    bool found = false;
    ExprNode::VisitPreOrder(static_cast<const ExprNode *>(root), [&](const ExprNode *node) {
        if (ExprNode::IsRegister(node) && ExprNode::RegisterNumber(node) == reg)
            found = true;
        return found ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return found;
}

// Whether the load at statement `load` of `bytes` at the stack's top
// (depth `depth`) reads just the pushes `read`, each a word the block
// read from memory at one base register with the same layout as on the
// stack, unchanged since, and whether the words are released right after
// the load ("sp = sp + bytes", nothing between reading the stack): then
// the load may read that memory itself, and the pushes are no stores
// anyone reads. `from` the first word's memory.
//   d0 = *(fp - 8); d1 = *(fp - 4); push(d1); push(d0);
//   fp0 = *(double *)sp; sp = sp + 8        fp0 reads *(double *)(fp - 8)
bool PushedWordsFrom(BasicBlock *block, const std::vector<StackWrite> &writes, const std::vector<int> &read, int load,
                     int64_t depth, int bytes, int sp, Processor *cpu, WordSource &from)
{
    if (!cpu || read.size() < 2)
        return false;
    WordSources sources(block, cpu);
    int64_t covered = 0;
    int first = load;
    bool haveFirst = false;
    for (const StackWrite &w : writes) {
        if (std::find(read.begin(), read.end(), w.index) == read.end())
            continue;
        const ExprNode *push = RootAt(block, w.index);
        WordSource source;
        if (!push || push->kind != kExprPush || !w.push ||
            !sources.Of(push->left, w.index, static_cast<int>(w.high - w.low), source) || source.base == sp)
            return false;
        if (!haveFirst) {
            from = source;
            from.offset = source.offset - (w.low - depth);
            haveFirst = true;
        } else if (source.base != from.base || source.offset - (w.low - depth) != from.offset) {
            return false;
        }
        first = std::min(first, source.at);
        covered += w.high - w.low;
    }
    if (!haveFirst || covered != bytes || !sources.Quiet(first, load, from.base))
        return false;
    for (int i = load + 1; i < block->statements.Count(); ++i) {
        ExprNode *root = RootAt(block, i);
        if (!root)
            continue;
        if (root->kind == kExprAssign && ExprNode::IsRegister(root->left) && ExprNode::RegisterNumber(root->left) == sp)
            return root->right && root->right->kind == kExprAdd && ExprNode::IsRegister(root->right->left) &&
                   ExprNode::RegisterNumber(root->right->left) == sp &&
                   ExprNode::ConstantValue(root->right->right) == bytes;
        if (ExprNode::FirstCall(root) || MentionsRegister(root, sp))
            return false;
    }
    return false;
}
} // namespace

int Proc::ReadBackStackTransfers()
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu)
        return 0;
    const int sp = cpu->GetSPRegister();
    const int word = cpu->pointerSize > 0 ? cpu->pointerSize : 4;
    if (sp < 0)
        return 0;
    int made = 0;
    // A block's notes, emptied per block (their room kept for the next).
    std::vector<StackWrite> writes;
    std::vector<int> pops;
    std::vector<int> pushes;
    // Loads that read the memory the pushed words came from, and those
    // pushes (now steps of the stack pointer alone).
    std::vector<std::pair<int, WordSource>> forwards;
    std::vector<int> dropped;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block || block->statements.Count() > kMaxStatements)
            continue;
        writes.clear();
        pops.clear();
        pushes.clear();
        forwards.clear();
        dropped.clear();
        int64_t depth = 0;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const Statement *statement = block->statements.At(i);
            if (!statement || statement->kind == kStmtLabel)
                continue;
            ExprNode *root = statement->kind == kStmtExpression && statement->expr ? statement->expr->root : nullptr;
            if (!root)
                continue;
            const int size = root->size;
            if (root->kind == kExprPush && root->left != root && size > 0) {
                depth -= size;
                writes.push_back({i, depth, depth + size, true});
                continue;
            }
            if (root->kind == kExprPop && root->left != root && size > 0) {
                std::vector<int> read;
                if (ExprNode::IsRegister(root->left) && !ExprNode::IsMemoryReference(root->left) &&
                    ExprNode::RegisterNumber(root->left) != sp && ReadsOtherWords(writes, depth, depth + size, read)) {
                    pops.push_back(i);
                    pushes.insert(pushes.end(), read.begin(), read.end());
                }
                depth += size;
                continue;
            }
            int64_t offset = 0;
            if (root->kind == kExprAssign && root->left != root && StackStoreOffset(root->left, sp, offset) &&
                size > 0) {
                writes.push_back({i, depth + offset, depth + offset + size, false});
                continue;
            }
            // A load of words that pushes of another size left: the
            // pushes are stores of the slot the load reads.
            if (root->kind == kExprAssign && root->right != root && StackStoreOffset(root->right, sp, offset)) {
                const int bytes = root->right->size > 0 ? root->right->size : size;
                std::vector<int> read;
                if (bytes > 0 && ReadsOtherWords(writes, depth + offset, depth + offset + bytes, read)) {
                    WordSource from;
                    if (offset == 0 && PushedWordsFrom(block, writes, read, i, depth, bytes, sp, cpu, from)) {
                        forwards.push_back({i, from});
                        dropped.insert(dropped.end(), read.begin(), read.end());
                    } else {
                        pushes.insert(pushes.end(), read.begin(), read.end());
                    }
                }
            }
            if (root->kind == kExprAssign && ExprNode::IsRegister(root->left) &&
                !ExprNode::IsMemoryReference(root->left) && ExprNode::RegisterNumber(root->left) == sp) {
                const ExprNode *value = root->right;
                if (value && (value->kind == kExprAdd || value->kind == kExprSub) &&
                    ExprNode::IsRegister(value->left) && !ExprNode::IsMemoryReference(value->left) &&
                    ExprNode::RegisterNumber(value->left) == sp && ExprNode::IsConstantValue(value->right)) {
                    const int64_t c = ExprNode::ConstantValue(value->right);
                    depth += value->kind == kExprAdd ? c : -c;
                    continue;
                }
                writes.clear();
                continue;
            }
            // A call may change what lies at the stack's top (nothing to
            // forget while no write is noted).
            if (!writes.empty() && ExprNode::FirstCall(root))
                writes.clear();
        }
        if (pops.empty() && pushes.empty() && forwards.empty())
            continue;
        // These rewrites keep the number of statements.
        for (const auto &forward : forwards) {
            ExprNode *load = RootAt(block, forward.first)->right;
            ExprNode *holder = load;
            for (int depth = 0; holder->left && holder->left != holder && holder->left->kind == kExprCast && depth < 8;
                 ++depth)
                holder = holder->left;
            holder->left = AddressNode(forward.second.base, forward.second.offset, word);
            ++made;
        }
        for (int at : dropped) {
            if (std::find(pushes.begin(), pushes.end(), at) != pushes.end())
                continue;
            ExprNode *root = RootAt(block, at);
            block->statements.At(at)->expr->root = StackStep(sp, kExprSub, root->size, word);
            ++made;
        }
        std::sort(pushes.begin(), pushes.end());
        pushes.erase(std::unique(pushes.begin(), pushes.end()), pushes.end());
        std::vector<int> changed = pops;
        changed.insert(changed.end(), pushes.begin(), pushes.end());
        std::sort(changed.begin(), changed.end());
        // From the last: the insertions leave the earlier indices as they are.
        for (auto at = changed.rbegin(); at != changed.rend(); ++at) {
            Statement *statement = block->statements.At(*at);
            ExprNode *root = statement->expr->root;
            const int size = root->size;
            const bool isPop = root->kind == kExprPop;
            // The slot as the translation's other accesses read it: a
            // dereference of the stack pointer.
            ExprNode *slot = MemoryRefToDeref(StackSlotNode(sp, 0, size), nullptr);
            ExprNode *first = isPop ? Assign(root->left, slot, size) : StackStep(sp, kExprSub, size, word);
            ExprNode *second = isPop ? StackStep(sp, kExprAdd, size, word) : Assign(slot, root->left, size);
            statement->expr->root = first;
            Statement *next = NewStatement(kStmtExpression);
            next->address = statement->address;
            next->expr = NewExprTree(second);
            block->statements.InsertAt(*at + 1, next);
            ++made;
        }
    }
    return made;
}
