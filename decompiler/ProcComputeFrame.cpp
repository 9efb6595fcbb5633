// Single-assignment values: constants and import pointers held by
// temporaries written once go into their uses.
//
// Over every node of every expression statement (BuildCallTree order):
//   t = c; ... f(t) ...                  => ... f(c) ...      t written once
//   t = *(cast)&__imp__NAME; ... t ...   => ... __imp__NAME ...
//   t = (cast)&SYMBOL; ... t ...         => ... (cast)&SYMBOL ...  a label
//                                           or global variable's address
//   x * c1 + c2                          => c2 + x * c1
// A temporary written by two assignments (or also incremented or
// popped) keeps every use, and so does a
// use the assignment does not reach first on every path: one earlier in
// its block (a loop brings it round before the value is written) or in a
// block the assignment's block does not dominate. Assignments are taken
// from the last to the first; within one, the uses in collection order,
// left operand before right.
//
// The destinations are keyed by their shape (node kind and temporary
// number), so each node's operands are looked up once instead of being
// compared with every assignment.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/ExpressionWalk.h"
#include "decompiler/Proc.h"
#include "decompiler/dataflow/ZeroExtension.h"
#include "ir/ExprNode.h"
#include "ircore/Location.h"
#include "processors/Processor.h"
#include "ir/FlatMap.h"
#include "ir/NodeSet.h"

namespace {

// The shape of a temporary location node without operands: what
// ExprNode::SameTree compares for such a node.
struct TempKey {
    uint32_t nodeKind;
    int64_t number;
    bool operator==(const TempKey &other) const { return nodeKind == other.nodeKind && number == other.number; }
};

struct TempKeyHash {
    size_t operator()(const TempKey &key) const
    {
        return std::hash<int64_t>()(key.number) * 31 + key.nodeKind;
    }
};

// A temporary's location node (kExprParamLocation, kExprLocation) without
// operands, the only shape an assignment destination takes here. A
// memory reference through a temporary is a load or store at the address
// it holds, neither a read of its value nor a write of it.
bool IsTempLeaf(const ExprNode *node)
{
    return ExprNode::IsRegisterOrStack(node) && !ExprNode::IsRegister(node) && !node->left && !node->right &&
           !ExprNode::IsMemoryReference(node);
}

TempKey KeyOf(const ExprNode *node)
{
    return TempKey{node->kind, node->payload.location->value};
}

// One operand slot of a node that reads a temporary, with the position of
// the node.
struct UseSlot {
    ExprNode *node;
    bool left;
    int index;
};

// What the collected nodes tell of each temporary: how often it is
// written, the position of its last assignment, and the operand slots that
// read it (in collection order; those of assignment sources apart, they
// count only for copies). The slots are gathered into one array per kind,
// grouped by temporary once the collection is done.
struct TempFacts {
    int writes = 0;
    int writtenAt = -1; // position of the last assignment; -1 for none
    uint32_t usesBegin = 0, usesCount = 0;
    uint32_t copiesBegin = 0, copiesCount = 0;
};

class TempTable {
public:
    struct Slots {
        const UseSlot *data = nullptr;
        size_t count = 0;
    };

    TempFacts &Of(const TempKey &key) { return facts_[PositionOf(key)]; }
    const TempFacts *Find(const TempKey &key) const
    {
        const int *at = index_.Find(key);
        return at ? &facts_[static_cast<size_t>(*at)] : nullptr;
    }
    void AddUse(const TempKey &key, const UseSlot &slot) { Add(key, slot, pendingUses_); }
    void AddCopyUse(const TempKey &key, const UseSlot &slot) { Add(key, slot, pendingCopies_); }

    // Groups the slots by temporary, each group in the order added.
    void GroupUses()
    {
        Group(pendingUses_, uses_, &TempFacts::usesBegin, &TempFacts::usesCount);
        Group(pendingCopies_, copies_, &TempFacts::copiesBegin, &TempFacts::copiesCount);
    }
    Slots UsesOf(const TempFacts &facts) const { return Slots{uses_.data() + facts.usesBegin, facts.usesCount}; }
    Slots CopyUsesOf(const TempFacts &facts) const
    {
        return Slots{copies_.data() + facts.copiesBegin, facts.copiesCount};
    }

private:
    using Pending = std::vector<std::pair<uint32_t, UseSlot>>;

    // The position of the key's facts; a key met first gets fresh ones.
    size_t PositionOf(const TempKey &key)
    {
        const auto added = index_.Insert(key, static_cast<int>(facts_.size()));
        if (added.second)
            facts_.emplace_back();
        return static_cast<size_t>(*added.first);
    }

    void Add(const TempKey &key, const UseSlot &slot, Pending &pending)
    {
        pending.emplace_back(static_cast<uint32_t>(PositionOf(key)), slot);
    }

    void Group(const Pending &pending, std::vector<UseSlot> &grouped, uint32_t TempFacts::*begin,
               uint32_t TempFacts::*count)
    {
        for (const auto &entry : pending)
            ++(facts_[entry.first].*count);
        uint32_t next = 0;
        for (TempFacts &facts : facts_) {
            facts.*begin = next;
            next += facts.*count;
            facts.*count = 0;
        }
        grouped.resize(pending.size());
        for (const auto &entry : pending) {
            TempFacts &facts = facts_[entry.first];
            grouped[facts.*begin + (facts.*count)++] = entry.second;
        }
    }

    FlatMap<TempKey, int, TempKeyHash> index_;
    std::vector<TempFacts> facts_;
    Pending pendingUses_, pendingCopies_;
    std::vector<UseSlot> uses_, copies_;
};

// Dominance between the procedure's blocks by intervals of a depth-first
// walk over the tree of immediate dominators: each question in constant
// time, however deep the tree.
class DominatorIntervals {
public:
    explicit DominatorIntervals(const GrowableArray<BasicBlock *> &blocks)
    {
        const int n = blocks.Count();
        for (int i = 0; i < n; ++i)
            if (blocks.At(i))
                index_.Insert(blocks.At(i), i);
        std::vector<std::vector<int>> children(static_cast<size_t>(n));
        std::vector<int> roots;
        for (int i = 0; i < n; ++i) {
            const BasicBlock *block = blocks.At(i);
            if (!block)
                continue;
            const int *parent = block->idom && block->idom != block ? index_.Find(block->idom) : nullptr;
            if (!parent)
                roots.push_back(i);
            else
                children[static_cast<size_t>(*parent)].push_back(i);
        }
        enter_.assign(static_cast<size_t>(n), -1);
        leave_.assign(static_cast<size_t>(n), -1);
        int clock = 0;
        // (block, next child); a block met again (a cycle of idoms) is
        // not entered twice.
        std::vector<std::pair<int, size_t>> stack;
        for (int root : roots) {
            if (enter_[static_cast<size_t>(root)] >= 0)
                continue;
            enter_[static_cast<size_t>(root)] = clock++;
            stack.emplace_back(root, 0);
            while (!stack.empty()) {
                auto &top = stack.back();
                const std::vector<int> &kids = children[static_cast<size_t>(top.first)];
                if (top.second < kids.size()) {
                    const int child = kids[top.second++];
                    if (enter_[static_cast<size_t>(child)] < 0) {
                        enter_[static_cast<size_t>(child)] = clock++;
                        stack.emplace_back(child, 0);
                    }
                    continue;
                }
                leave_[static_cast<size_t>(top.first)] = clock++;
                stack.pop_back();
            }
        }
    }
    // Whether `a` dominates `b` (a block dominates itself).
    bool Dominates(const BasicBlock *a, const BasicBlock *b) const
    {
        const int *x = index_.Find(a), *y = index_.Find(b);
        if (!x || !y)
            return false;
        const size_t i = static_cast<size_t>(*x), j = static_cast<size_t>(*y);
        return enter_[i] >= 0 && enter_[j] >= 0 && enter_[i] <= enter_[j] && leave_[j] <= leave_[i];
    }

private:
    // Each block's first position in the list (a block listed twice keeps
    // the first).
    FlatMap<const BasicBlock *, int> index_;
    std::vector<int> enter_, leave_;
};

// The symbol node of "*(cast)&SYMBOL" when SYMBOL's name begins with
// "__imp__"; none otherwise.
ExprNode *ImportSlotSymbol(const ExprNode *source)
{
    if (!source || source->kind != kExprDeref)
        return nullptr;
    const ExprNode *cast = source->left;
    if (!cast || cast == source || cast->kind != kExprCast)
        return nullptr;
    const ExprNode *address = cast->left;
    if (!address || address == cast || address->kind != kExprAddressOf)
        return nullptr;
    ExprNode *symbol = address->left;
    if (!symbol || symbol == address || symbol->kind != kExprSymbol || !symbol->payload.symbol)
        return nullptr;
    static const char kPrefix[] = "__imp__";
    return std::strncmp(symbol->payload.symbol->NameText(), kPrefix, sizeof kPrefix - 1) == 0 ? symbol : nullptr;
}

// "(T *)&SYMBOL" of a label or global variable: an address constant that
// naming has already made a symbol (the GOT base of i686 PIC code).
bool IsSymbolAddress(const ExprNode *node)
{
    if (node && node->kind == kExprCast && node->left != node)
        node = node->left;
    if (!node || node->kind != kExprAddressOf || !node->left || node->left == node)
        return false;
    const ExprNode *target = node->left;
    const Symbol *symbol = target->kind == kExprSymbol ? target->payload.symbol : nullptr;
    return symbol && (symbol->kind == kSymLabel || symbol->kind == kSymVariable) &&
           symbol->location.kind == kLocAbsolute && !target->left && !target->right && !node->right;
}

// "*(cast)&VARIABLE": the variable such a read reads; none for any other
// node.
const Symbol *ReadVariable(const ExprNode *n)
{
    if (!n || n->kind != kExprDeref || !n->left || n->left == n)
        return nullptr;
    const ExprNode *at = n->left;
    for (int depth = 0; at && at->kind == kExprCast && at->left != at && depth < 64; ++depth)
        at = at->left;
    if (!at || at->kind != kExprAddressOf || !at->left || at->left == at || at->left->kind != kExprSymbol)
        return nullptr;
    return at->left->payload.symbol;
}

bool WritesOperand(const ExprNode *n)
{
    return n->kind == kExprAssign || n->kind == kExprPop || (n->kind >= kExprPreInc && n->kind <= kExprPostDec);
}

// One run of the single-assignment values over the collected nodes: the
// block of each node, the temporaries' writes and uses, the variables
// something changes, then the values put into the uses.
class SingleValuePass {
public:
    SingleValuePass(Proc &proc, const GrowableArray<ExprNode *> &nodes, bool copiesOnly)
        : proc_(proc), nodes_(nodes), count_(nodes.Count()), copiesOnly_(copiesOnly),
          cpu_(proc.file ? proc.file->processor : nullptr)
    {
    }

    // Whether any use was given a value.
    bool Run()
    {
        TabulateTemps();
        return ReplaceUses();
    }

    // x * c1 + c2 => c2 + x * c1 over the sums found by TabulateTemps.
    void SwapProductSums();

private:
    void FindBlocks();
    const BasicBlock *BlockOf(int i);
    bool Dominates(const BasicBlock *a, const BasicBlock *b);
    void TabulateTemps();
    void NoteChangedVariables(const ExprNode *n);
    bool IsUnchangedParameter(const Symbol *symbol, const ExprNode *destination) const;
    bool Reaches(int j, int i);
    ExprNode *CopyValue(const ExprNode *a, int at, int depth);
    bool ReplaceUses();
    int RootOf(const Location *where) const { return cpu_ ? cpu_->GetRootRegister(where->reg) : where->reg; }

    Proc &proc_;
    const GrowableArray<ExprNode *> &nodes_;
    const int count_;
    const bool copiesOnly_;
    Processor *cpu_;
    // The block of each node of the trees (the first block holding it),
    // and dominance between the blocks: found when ReplaceUses first asks,
    // which is before it changes any tree (a use takes a value only once
    // the block of its assignment is known).
    FlatMap<const ExprNode *, const BasicBlock *> holder_;
    std::unique_ptr<DominatorIntervals> dominance_;
    // Assignments per destination shape, and every operand slot that reads
    // a temporary, by the temporary's shape, in collection order. The
    // source of an assignment is a use only for copies (below).
    TempTable temps_;
    // The registers (by their widest alias) that some statement still
    // writes by name: where one of them shows, its parameter's incoming
    // value would read as the register's value at that point.
    std::unordered_set<int> writtenRegisters_;
    std::unordered_set<const Symbol *> changedVariables_;
    // Per variable, the address-ofs of it less the reads "*(cast)&VARIABLE"
    // that cover one: a count above zero leaves its address taken.
    std::unordered_map<const Symbol *, int> taken_;
    // The positions, in collection order, of the assignments to a
    // temporary and of the sums whose left operand is a product, as
    // TabulateTemps found them: ReplaceUses changes only operands that read
    // a temporary, which makes no other node such an assignment or such a
    // sum (see SwapProductSums), so the later passes visit these alone
    // instead of every node.
    std::vector<int> tempAssignments_;
    std::vector<int> productSums_;
};

void SingleValuePass::FindBlocks()
{
    // The collection lists a node once for each tree that holds it, and
    // the trees of the other statements are filed too: room for as many
    // nodes as it lists. (With room for half of them the map mostly grew
    // once all the same, holding both arrays while it moved.)
    holder_.Reserve(static_cast<size_t>(count_));
    // Files every node of a tree not filed before under the block; a node
    // an earlier tree holds keeps its block, and so do its operands (the
    // map is the walk's record of the nodes met, shared or on a cycle).
    std::vector<ExprNode *> stack;
    const BasicBlock *block = nullptr;
    const auto filing = [this, &stack, &block](ExprNode *root) {
        if (root)
            stack.push_back(root);
        while (!stack.empty()) {
            ExprNode *n = stack.back();
            stack.pop_back();
            if (!holder_.Insert(n, block).second)
                continue;
            if (n->right && n->right != n)
                stack.push_back(n->right);
            if (n->left && n->left != n)
                stack.push_back(n->left);
        }
        return root;
    };
    const GrowableArray<BasicBlock *> &blocks = proc_.Analysis().blocks;
    for (int b = 0; b < blocks.Count(); ++b) {
        block = blocks.At(b);
        if (!block)
            continue;
        for (int k = 0; k < block->statements.Count(); ++k)
            ForEachExpressionInStatement(block->statements.At(k), filing);
    }
}

const BasicBlock *SingleValuePass::BlockOf(int i)
{
    if (!dominance_) {
        FindBlocks();
        dominance_ = std::make_unique<DominatorIntervals>(proc_.Analysis().blocks);
    }
    const BasicBlock *const *found = holder_.Find(nodes_.At(i));
    return found ? *found : nullptr;
}

bool SingleValuePass::Dominates(const BasicBlock *a, const BasicBlock *b)
{
    return dominance_ && dominance_->Dominates(a, b);
}

void SingleValuePass::TabulateTemps()
{
    for (int i = 0; i < count_; ++i) {
        ExprNode *n = nodes_.At(i);
        if (!n)
            continue;
        NoteChangedVariables(n);
        if (n->kind == kExprAdd && n->left && n->left != n && n->left->kind == kExprMul)
            productSums_.push_back(i);
        if (WritesOperand(n) && n->left && n->left != n && n->left->kind == kExprLocation &&
            n->left->payload.location && n->left->payload.location->kind == kLocRegister &&
            !ExprNode::IsMemoryReference(n->left))
            writtenRegisters_.insert(RootOf(n->left->payload.location));
        if (n->kind == kExprAssign) {
            if (IsTempLeaf(n->left)) {
                TempFacts &facts = temps_.Of(KeyOf(n->left));
                ++facts.writes;
                facts.writtenAt = i;
                tempAssignments_.push_back(i);
            }
            if (n->right != n && IsTempLeaf(n->right))
                temps_.AddCopyUse(KeyOf(n->right), UseSlot{n, false, i});
            continue;
        }
        // An increment, a decrement or a pop writes its operand too.
        if ((n->kind == kExprPop || (n->kind >= kExprPreInc && n->kind <= kExprPostDec)) && n->left != n &&
            IsTempLeaf(n->left)) {
            temps_.Of(KeyOf(n->left)).writes += 2;
            continue;
        }
        if (n->left != n && IsTempLeaf(n->left))
            temps_.AddUse(KeyOf(n->left), UseSlot{n, true, i});
        if (n->right != n && IsTempLeaf(n->right))
            temps_.AddUse(KeyOf(n->right), UseSlot{n, false, i});
    }
    temps_.GroupUses();
    for (const auto &entry : taken_)
        if (entry.second > 0)
            changedVariables_.insert(entry.first);
}

// Stack parameters the procedure never writes and whose address it
// never takes: a copy of one holds the incoming value wherever it is
// read.
// A variable read as "*(cast)&VARIABLE" is read, not taken: each
// address-of such a read holds is counted as covered.
void SingleValuePass::NoteChangedVariables(const ExprNode *n)
{
    if (n->kind == kExprAddressOf && n->left && n->left != n && n->left->kind == kExprSymbol)
        ++taken_[n->left->payload.symbol];
    if (const Symbol *read = ReadVariable(n))
        --taken_[read];
    if (!WritesOperand(n) || !n->left || n->left == n)
        return;
    const ExprNode *target = n->left;
    for (int depth = 0; target && target->kind == kExprCast && target->left != target && depth < 64; ++depth)
        target = target->left;
    if (const Symbol *written = ReadVariable(target))
        changedVariables_.insert(written);
    else if (target && target->kind == kExprSymbol && target->payload.symbol)
        changedVariables_.insert(target->payload.symbol);
}

bool SingleValuePass::IsUnchangedParameter(const Symbol *symbol, const ExprNode *destination) const
{
    if (!symbol || symbol->kind != kSymVariable || changedVariables_.count(symbol))
        return false;
    bool parameter = false;
    for (const Variable *p : proc_.Params())
        parameter = parameter || p == symbol;
    const Variable *variable = static_cast<const Variable *>(symbol);
    const VarLocation *first = !variable->locations.IsEmpty() ? variable->locations.At(0) : nullptr;
    const Location *slot = first ? first->location : nullptr;
    const Location *to = destination->payload.location;
    return parameter && slot && slot->kind == kLocFrame && to && (!slot->size || !to->size || slot->size == to->size);
}

// Where statement i is reached only through statement j (j before i
// in its block, or j's block dominating i's).
bool SingleValuePass::Reaches(int j, int i)
{
    const BasicBlock *from = BlockOf(j);
    const BasicBlock *to = BlockOf(i);
    return from && to && (from == to ? j < i : Dominates(from, to));
}

// The value a copy "t = u" passes on: u's own copied value when u is a
// temporary written once by a copy that reaches this one, else u when
// it is a register parameter's entry value (never written) or a
// temporary written once before every path to the copy. A value that
// is written once and reaches the copy is the same wherever the copy
// reaches: no path from the copy to a use of t goes through u's
// assignment again without passing the copy.
ExprNode *SingleValuePass::CopyValue(const ExprNode *a, int at, int depth)
{
    ExprNode *source = a->right != a ? a->right : nullptr;
    if (!source || depth > 64 || ZeroExtendedBytes(a->left->payload.location) > 0)
        return nullptr;
    if (source->kind == kExprSymbol)
        return !source->left && !source->right && IsUnchangedParameter(source->payload.symbol, a->left) ? source
                                                                                                         : nullptr;
    if (const Symbol *read = ReadVariable(source))
        return IsUnchangedParameter(read, a->left) ? source : nullptr;
    const Location *from = source->payload.location;
    const Location *to = a->left->payload.location;
    if ((source->kind != kExprLocation && source->kind != kExprParamLocation) || source->left || source->right ||
        !from || !to || (from->flags & kLocMemory) || from->size != to->size)
        return nullptr;
    if (source->kind == kExprParamLocation && from->kind == kLocRegister)
        return writtenRegisters_.count(RootOf(from)) ? nullptr : source;
    if (!IsTempLeaf(source))
        return nullptr;
    const TempFacts *facts = temps_.Find(KeyOf(source));
    if (!facts || facts->writes != 1 || facts->writtenAt < 0 || !Reaches(facts->writtenAt, at))
        return nullptr;
    ExprNode *def = nodes_.At(facts->writtenAt);
    if (ExprNode *further = def ? CopyValue(def, facts->writtenAt, depth + 1) : nullptr)
        return further;
    return source;
}

bool SingleValuePass::ReplaceUses()
{
    bool replaced = false;
    std::vector<UseSlot> slots;
    for (auto at = tempAssignments_.rbegin(); at != tempAssignments_.rend(); ++at) {
        const int i = *at;
        ExprNode *a = nodes_.At(i);
        if (!a || a->kind != kExprAssign || !IsTempLeaf(a->left) || a->left == a)
            continue;
        const TempFacts *facts = temps_.Find(KeyOf(a->left));
        if (!facts || facts->writes != 1)
            continue; // written more than once
        ExprNode *value = copiesOnly_ ? nullptr : ImportSlotSymbol(a->right);
        // A constant place that is a memory reference is a load, no value.
        if (!value && !copiesOnly_ && a->right != a &&
            (ExprNode::IsConstantValue(a->right) || IsSymbolAddress(a->right)))
            value = a->right;
        const bool copy = !value && (value = CopyValue(a, i, 0)) != nullptr;
        if (!value)
            continue;
        const TempTable::Slots found = temps_.UsesOf(*facts);
        const TempTable::Slots foundCopies = copy ? temps_.CopyUsesOf(*facts) : TempTable::Slots{};
        if (found.count == 0 && foundCopies.count == 0)
            continue;
        slots.clear();
        slots.insert(slots.end(), found.data, found.data + found.count);
        slots.insert(slots.end(), foundCopies.data, foundCopies.data + foundCopies.count);
        const ExprNode *destination = a->left;
        // A temporary of a part that fills its register (eax of rax) holds
        // the constant zero-extended: a whole reader takes it so.
        const int extendBytes = ZeroExtendedBytes(destination->payload.location);
        if (extendBytes > 0 && value == a->right && !ExprNode::IsConstantValue(value))
            continue;
        const BasicBlock *home = BlockOf(i);
        for (const UseSlot &slot : slots) {
            const BasicBlock *where = BlockOf(slot.index);
            const bool reached = where == home ? slot.index > i : Dominates(home, where);
            if (!home || !reached)
                continue;
            ExprNode *&operand = slot.left ? slot.node->left : slot.node->right;
            // A slot already given a value reads no temporary any more.
            if (operand == value || !IsTempLeaf(operand) || !ExprNode::SameTree(operand, destination))
                continue;
            operand = extendBytes > 0 ? DropNeedlessZeroExtensions(ZeroExtendValue(
                                            value, extendBytes, ReadsLowBytesOnly(slot.node, operand, extendBytes),
                                            proc_.file))
                                      : value;
            replaced = true;
        }
    }
    return replaced;
}

// Each node once even when collected twice (swapping it twice would undo
// the swap). The values ReplaceUses puts into operands are no products,
// and the product under a sum reads no temporary: no sum other than those
// the collection showed comes to have a product as its left operand.
void SingleValuePass::SwapProductSums()
{
    NodeSet swapped;
    for (auto at = productSums_.rbegin(); at != productSums_.rend(); ++at) {
        ExprNode *n = nodes_.At(*at);
        if (!n || n->kind != kExprAdd || !n->left || n->left == n || n->left->kind != kExprMul ||
            n->left->right == n->left || !ExprNode::IsConstant(n->left->right) || n->right == n ||
            !ExprNode::IsConstant(n->right))
            continue;
        if (!swapped.Insert(n))
            continue;
        ExprNode *product = n->left;
        n->left = n->right;
        n->right = product;
    }
}

} // namespace

bool Proc::ComputeFrame()
{
    GrowableArray<ExprNode *> nodes;
    BuildCallTree(nodes);
    return ComputeFrame(nodes);
}

bool Proc::ComputeFrame(const GrowableArray<ExprNode *> &nodes, bool copiesOnly)
{
    SingleValuePass pass(*this, nodes, copiesOnly);
    const bool replaced = pass.Run();
    if (!copiesOnly)
        pass.SwapProductSums();
    return replaced;
}
