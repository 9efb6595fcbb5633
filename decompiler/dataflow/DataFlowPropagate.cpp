// DataFlow propagation: reaching definitions and their kills, substitution
// of definitions into reads, one block's statements and the depth-first
// walk over the blocks. A block of one predecessor starts from the simple
// values (constants, symbols, addresses) its predecessor left, and from any
// value read on the way into it alone (ReadOnlyAfter).
//
// Per statement, in order:
//   reads            replaced by their reaching definitions (below)
//   x = v, x reg/tmp x's definition and those reading x are forgotten;
//                    (full mode) v of constants alone is folded first;
//                    v becomes x's definition unless v reads x or has
//                    effects (call, increment, assignment, push, pop,
//                    an intrinsic with an effect)
//   store *p = v     definitions loading memory are forgotten
//   call             see DataFlowCalls.cpp: the callee's changed and
//                    result registers (every register for a callee not
//                    known) and every load are forgotten
//   push, pop        the stack pointer is written (pop also its operand)
//   intrinsic with   definitions loading memory are forgotten (and those
//     an effect      reading the machine's state, which go with them)
//   asm              every definition is forgotten
//   __syscall(N, ..) of a constant N the system interface lists: the
//                    arguments past those N takes go (the registers are
//                    not read)
// Substitution of a read of x whose definition is v (x exactly the
// register the definition wrote, or the whole register of a part whose
// write clears the rest: rsi after esi; such a part and the temporaries
// made of it hand v on zero-extended, see ZeroExtension.h):
//   x live after, not redefined   constant (a constant place too) or
//                                 symbol v replaces x (kept);
//                                 an import-slot load becomes the
//                                 function's symbol and replaces x; the
//                                 compare setting the flags register: a
//                                 copy replaces x (kept); in a call, a
//                                 temporary or a symbol's address v: a
//                                 copy replaces x (kept); any other v: x
//                                 stays, v is forgotten
//   otherwise                     v replaces x (consumed unless constant);
//                                 a register in the temporaries mode only
//                                 by a constant
// No replacement makes a tree deeper than kMaxTreeDepth.
#include <algorithm>
#include <unordered_map>

#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "ircore/BitSet.h"
#include "ircore/Intrinsic.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/RepeatableWalk.h"
#include "decompiler/dataflow/ZeroExtension.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/FlatMap.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "ir/Statement.h"
#include "processors/Processor.h"
#include "processors/Register.h"
#include "foundation/SmallStack.h"

namespace {

// A statement that is a call, or assigns a call's result.
bool IsCallStatement(const Statement *statement)
{
    const ExprNode *root = statement && statement->expr ? statement->expr->root : nullptr;
    return root && (root->kind == kExprCall ||
                    (root->kind == kExprAssign && root->right && root->right->kind == kExprCall));
}

// A read of a temporary (not of memory through it).
bool IsTempRead(const ExprNode *value)
{
    if (!value)
        return false;
    if (value->kind == kExprTemp)
        return true;
    return ExprNode::IsLocationNode(value) && value->payload.location &&
           value->payload.location->kind == kLocTemp && !ExprNode::IsMemoryReference(value);
}

// The address of a symbol ("&other"), through casts.
bool IsSymbolAddress(const ExprNode *value)
{
    for (int depth = 0; value && value->kind == kExprCast && value->left != value && depth < 8; ++depth)
        value = value->left;
    return value && value->kind == kExprAddressOf && value->left && value->left != value &&
           value->left->kind == kExprSymbol;
}

// A value that reads one place and nothing else: a register, temporary or
// parameter, a variable, or a load of a variable through its address.
bool IsPlainRead(const ExprNode *value)
{
    if (!value)
        return false;
    if (ExprNode::IsPlaceNode(value))
        return !ExprNode::IsMemoryReference(value);
    if (value->kind == kExprDeref) {
        value = value->left;
        while (value && value->kind == kExprCast && value->left != value)
            value = value->left;
        if (!value || value->kind != kExprAddressOf || value->left == value)
            return false;
        value = value->left;
    }
    return value && value->kind == kExprSymbol && value->payload.symbol &&
           value->payload.symbol->kind == kSymVariable;
}

// The address of a global object or label, "(T *)&SYMBOL": a constant the
// naming of addresses made a symbol, which moves as the number did.
bool IsGlobalAddress(const ExprNode *value)
{
    for (int hops = 0; value && value->kind == kExprCast && value->left != value && hops < 4; ++hops)
        value = value->left;
    if (!value || value->kind != kExprAddressOf || !value->left || value->left == value ||
        (value->right && value->right != value))
        return false;
    const ExprNode *target = value->left;
    const Symbol *symbol = target->kind == kExprSymbol ? target->payload.symbol : nullptr;
    // A jump table's address belongs to its switch, which reads it there.
    if (symbol && symbol->kind == kSymLabel && !static_cast<const Label *>(symbol)->addresses.IsEmpty())
        return false;
    return symbol && (symbol->kind == kSymLabel || symbol->kind == kSymVariable) &&
           symbol->location.kind == kLocAbsolute && !target->left && !target->right;
}

// What a tree changes below its root, as SubstituteUses asks it: whether
// any node there changes something (a call, an assignment, an increment,
// a push or pop, assembly, or an intrinsic with an effect), and whether
// one other than `except` does. One walk answers both.
struct EffectsBelowRoot {
    bool any = false;         // some node below the root
    bool besidesExcept = false; // some node below the root other than `except`
};

bool IsEffectNode(const ExprNode *n)
{
    switch (n->kind) {
    case kExprCall:
    case kExprAssign:
    case kExprPreInc:
    case kExprPreDec:
    case kExprPostInc:
    case kExprPostDec:
    case kExprPush:
    case kExprPop:
    case kExprAssembly:
        return true;
    case kExprIntrinsic:
        return IntrinsicHasEffect(n->payload.value);
    default:
        return false;
    }
}

EffectsBelowRoot FindEffectsBelowRoot(const ExprNode *tree, const ExprNode *except)
{
    EffectsBelowRoot found;
    VisitPreOrderRepeatable(
        tree,
        [&](const ExprNode *n) {
            if (n != tree && IsEffectNode(n)) {
                found.any = true;
                if (n != except)
                    found.besidesExcept = true;
            }
            // Once an effect other than `except` is found, both answers are
            // known; `except` itself is walked into, its operands may hold one.
            return found.besidesExcept || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip
                                                                   : ExprNode::Walk::kDescend;
        },
        [&found] { found = EffectsBelowRoot(); });
    return found;
}

// The node whose effect comes after the tree's reads: the call or
// intrinsic the root assigns (whose operands are read first); none else.
const ExprNode *EffectAfterReads(const ExprNode *tree)
{
    const ExprNode *last = tree && tree->kind == kExprAssign && tree->right != tree ? tree->right : nullptr;
    if (last && last->kind != kExprCall && last->kind != kExprIntrinsic)
        last = nullptr;
    return last;
}

// Arithmetic on constants alone (no place, no load), bounded in depth:
// what folding turns into one constant.
bool IsConstantArithmetic(const ExprNode *node, int depth = 0)
{
    if (!node || depth > DataFlow::kMaxTreeDepth || node->kind < kExprAdd || node->kind > kExprXor)
        return false;
    for (const ExprNode *operand : {node->left, node->right}) {
        if (!operand || operand == node)
            return false;
        const bool constant = ExprNode::IsConstantValue(operand);
        if (!constant && !IsConstantArithmetic(operand, depth + 1))
            return false;
    }
    return true;
}

bool HasEffects(uint32_t kind)
{
    switch (kind) {
    case kExprAssign:
    case kExprPreInc:
    case kExprPreDec:
    case kExprPostInc:
    case kExprPostDec:
    case kExprCall:
    case kExprPush:
    case kExprPop:
    case kExprFSave:
    case kExprFRestore:
        return true;
    default:
        return false;
    }
}

bool IsIncDec(uint32_t kind)
{
    return kind >= kExprPreInc && kind <= kExprPostDec;
}

// The depth of each node of one value: a few entries searched in order
// (most values are small), an open-addressed table once the value is
// larger.
class DepthMemo {
public:
    // The entry of `node`, or null.
    int *Find(const ExprNode *node)
    {
        if (map_.Count() == 0) {
            for (size_t i = 0; i < count_; ++i)
                if (nodes_[i] == node)
                    return &depths_[i];
            return nullptr;
        }
        return map_.Find(node);
    }
    void Put(const ExprNode *node, int depth)
    {
        if (int *entry = Find(node)) {
            *entry = depth;
            return;
        }
        Add(node, depth);
    }
    // Enters `node`, which the memo does not hold yet.
    void Add(const ExprNode *node, int depth)
    {
        if (map_.Count() == 0 && count_ < kSmall) {
            nodes_[count_] = node;
            depths_[count_++] = depth;
            return;
        }
        if (map_.Count() == 0) {
            map_.Reserve(4 * kSmall);
            for (size_t i = 0; i < count_; ++i)
                map_.Insert(nodes_[i], depths_[i]);
        }
        map_.Insert(node, depth);
    }
    int DepthOf(const ExprNode *node)
    {
        const int *entry = Find(node);
        return entry ? *entry : 0;
    }

private:
    static constexpr size_t kSmall = 16;
    const ExprNode *nodes_[kSmall];
    int depths_[kSmall];
    size_t count_ = 0;
    FlatMap<const ExprNode *, int> map_; // the entries once there are more than kSmall
};

// A system call whose number has become a constant keeps the arguments
// that number takes: the registers past them are not read.
//   __syscall(N, a0, a1, ... a5)  =>  __syscall(N, a0, ... a(k-1))
void TrimSystemCallArguments(ExprNode *call)
{
    if (!call || call->kind != kExprIntrinsic || call->payload.value != kIntrinsicSyscall ||
        !ExprNode::IsConstant(call->left))
        return;
    // The links of the chain are pointer-wide: they tell the interface.
    const ExprNode *first = call->right;
    if (!first || first == call || first->kind != kExprIntrinsic || first->payload.value != kIntrinsicArguments)
        return;
    const int count = SystemCallArgumentCount(first->size, ExprNode::ConstantValue(call->left));
    if (count < 0)
        return;
    ExprNode **slot = &call->right;
    for (int i = 0; i < count && *slot; ++i) {
        ExprNode *link = *slot;
        if (link->kind != kExprIntrinsic || link->payload.value != kIntrinsicArguments || link->right == link)
            return; // the last argument, or no chain of ours
        if (i + 1 == count) {
            *slot = link->left;
            return;
        }
        slot = &link->right;
    }
    if (count == 0)
        call->right = nullptr;
}

// Whether `n` is the address of a named object or of a member of one
// ("&v", "&s.a.b"): it reads nothing, and what is stored into the object
// later leaves it as it is. Its operands get their depths here, as they
// are not walked.
bool AddressOfNamedObject(const ExprNode *n, DepthMemo &depth)
{
    if (n->kind != kExprAddressOf || !n->left || n->left == n || (n->right && n->right != n))
        return false;
    constexpr int kMaxMembers = 16;
    const ExprNode *chain[kMaxMembers + 1];
    int count = 0;
    const ExprNode *at = n->left;
    while (at->kind == kExprMember && count < kMaxMembers) {
        if (!at->left || at->left == at || (at->right && at->right != at))
            return false;
        chain[count++] = at;
        at = at->left;
    }
    // A variable, or a place named by a name, an address or a frame offset
    // (not one that a register's value gives).
    const Location *place = at->kind == kExprLocation && !ExprNode::IsMemoryReference(at) ? at->payload.location
                                                                                        : nullptr;
    const bool named = (at->kind == kExprSymbol && at->payload.symbol && at->payload.symbol->kind == kSymVariable) ||
                       (place && (place->kind == kLocName || place->kind == kLocAbsolute || place->kind == kLocFrame));
    if (!named)
        return false;
    chain[count++] = at;
    for (int i = count - 1, d = 1; i >= 0; --i, ++d)
        depth.Put(chain[i], d);
    return true;
}

// A node with no operand the description walks into: a place, or a node
// without operands. Its depth is 1.
bool IsDescribedLeaf(const ExprNode *n)
{
    return ExprNode::IsPlaceNode(n) || ((!n->left || n->left == n) && (!n->right || n->right == n));
}

// The node's own part of a value's description: the index it reads (to
// `reads`), whether it loads memory or has an effect. Handing a node over
// twice changes nothing.
void DescribeNode(const DataFlow &df, const ExprNode *n, NodeDef &def, bool &effects, SmallStack<int> &reads)
{
    if (HasEffects(n->kind))
        effects = true;
    switch (n->kind) {
    case kExprTemp:
    case kExprLocation:
    case kExprParamLocation: {
        int index = df.NodeIndex(n);
        if (index >= 0)
            reads.push_back(index);
        const Location *loc = n->payload.location;
        // A register parameter's incoming value reads no register.
        const bool incoming = n->kind == kExprParamLocation && loc && loc->kind == kLocRegister;
        if (n->kind != kExprTemp &&
            (ExprNode::IsMemoryReference(n) || (index < 0 && !incoming && loc && loc->kind != kLocConstant)))
            def.readsMemory = true;
        break;
    }
    case kExprDeref:
    case kExprPtrMember:
    case kExprMember:
    case kExprArrayElement:
        def.readsMemory = true;
        break;
    case kExprSymbol:
        if (n->payload.symbol && n->payload.symbol->kind == kSymVariable)
            def.readsMemory = true;
        break;
    case kExprIntrinsic:
        // The machine's state goes with memory: what writes either
        // forgets the value read.
        if (IntrinsicReadsMachineState(n->payload.value))
            def.readsMemory = true;
        if (IntrinsicHasEffect(n->payload.value))
            effects = true;
        break;
    default:
        break;
    }
}

// Stores the indices gathered, sorted and each once.
void StoreReads(NodeDef &def, SmallStack<int> &reads)
{
    std::sort(reads.begin(), reads.end());
    def.reads.assign(reads.begin(), std::unique(reads.begin(), reads.end()));
}

// How DescribeUnrecorded ended.
enum class Described {
    kDone,
    kNamedObject, // met the address of a named object
    kTooLarge,    // more visits than kMaxUnrecordedVisits
};

// Most node visits of DescribeUnrecorded.
constexpr int kMaxUnrecordedVisits = 1024;

// DescribeValue's first walk: pre-order without a record of the nodes met,
// each node with its level (the value's root at 1). A node reached along
// two paths is described twice, which adds nothing, and the value's depth
// is its deepest level: what a walk keeping each node's depth finds. It
// gives up at the address of a named object and past
// kMaxUnrecordedVisits visits (many shared nodes, or a cycle).
Described DescribeUnrecorded(const DataFlow &df, const ExprNode *value, NodeDef &def, bool &effects)
{
    effects = false;
    def.reads.clear();
    def.readsMemory = false;
    def.depth = 0;
    if (!value)
        return Described::kDone;
    struct Frame {
        const ExprNode *node;
        int level;
    };
    SmallStack<Frame> stack{{value, 1}};
    SmallStack<int> reads;
    int depth = 0;
    int visits = 0;
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        if (++visits > kMaxUnrecordedVisits)
            return Described::kTooLarge;
        const ExprNode *n = frame.node;
        depth = std::max(depth, frame.level);
        DescribeNode(df, n, def, effects, reads);
        if (IsDescribedLeaf(n))
            continue;
        if (n->kind == kExprAddressOf) {
            DepthMemo unused;
            if (AddressOfNamedObject(n, unused))
                return Described::kNamedObject;
        }
        if (n->left && n->left != n)
            stack.push_back({n->left, frame.level + 1});
        if (n->right && n->right != n)
            stack.push_back({n->right, frame.level + 1});
    }
    def.depth = depth;
    StoreReads(def, reads);
    return Described::kDone;
}

// DescribeValue's walk. Post-order with its own stack; each node once, its
// depth memoised. Without `memoLeaves` a leaf is described at each of its
// links and left out of the memo (what it adds is the same each time, its
// depth is 1), and the walk gives up (false) at the address of a named
// object, whose operands get their depths in the memo without a walk
// (AddressOfNamedObject), so that a leaf among them met again counts as
// met.
bool DescribeNodes(const DataFlow &df, const ExprNode *value, NodeDef &def, bool &effects, bool memoLeaves)
{
    effects = false;
    def.reads.clear();
    def.readsMemory = false;
    def.depth = 0;
    if (!value)
        return true;
    DepthMemo depth;
    struct Frame {
        const ExprNode *node;
        bool expanded;
    };
    SmallStack<Frame> stack{{value, false}};
    // The indices read, gathered in place and stored once at the end.
    SmallStack<int> reads;
    auto describe = [&](const ExprNode *n) { DescribeNode(df, n, def, effects, reads); };
    // A child's depth: a leaf's is 1 where leaves are not memoised.
    auto depthOf = [&](const ExprNode *child) {
        return !memoLeaves && IsDescribedLeaf(child) ? 1 : depth.DepthOf(child);
    };
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        const ExprNode *n = frame.node;
        if (!frame.expanded) {
            if (!memoLeaves && IsDescribedLeaf(n)) {
                describe(n);
                continue;
            }
            if (depth.Find(n))
                continue;
            depth.Add(n, 1); // a cycle back to n sees a finished node
            stack.push_back({n, true});
            if (ExprNode::IsPlaceNode(n))
                continue;
            if (AddressOfNamedObject(n, depth)) {
                if (!memoLeaves)
                    return false;
                continue;
            }
            if (n->left && n->left != n && (!memoLeaves || !depth.Find(n->left)))
                stack.push_back({n->left, false});
            if (n->right && n->right != n && (!memoLeaves || !depth.Find(n->right)))
                stack.push_back({n->right, false});
            continue;
        }
        int d = 1;
        if (!ExprNode::IsPlaceNode(n)) {
            if (n->left && n->left != n)
                d = std::max(d, depthOf(n->left) + 1);
            if (n->right && n->right != n)
                d = std::max(d, depthOf(n->right) + 1);
        }
        depth.Put(n, d);
        describe(n);
    }
    def.depth = depthOf(value);
    StoreReads(def, reads);
    return true;
}

} // namespace

void DataFlow::DescribeValue(const ExprNode *value, NodeDef &def, bool &effects) const
{
    // Most values are small trees holding no address of a named object:
    // they need no record of their nodes; of the others, most need none of
    // their leaves.
    switch (DescribeUnrecorded(*this, value, def, effects)) {
    case Described::kDone:
        return;
    case Described::kTooLarge:
        if (DescribeNodes(*this, value, def, effects, false))
            return;
        break;
    case Described::kNamedObject:
        break;
    }
    DescribeNodes(*this, value, def, effects, true);
}

void DataFlow::SetDef(int index, NodeDef *def)
{
    if (index < 0 || index >= static_cast<int>(defs.size()) || !def)
        return;
    defs[static_cast<size_t>(index)] = def;
    touched_.push_back(index);
    // The readers' table, one list per index as `defs`, goes at the end of
    // PropagateIntoCalls.
    if (readers_.size() != defs.size())
        readers_.resize(defs.size());
    for (int read : def->reads)
        if (read >= 0 && read < static_cast<int>(readers_.size()))
            readers_[static_cast<size_t>(read)].push_back(index);
    if (def->readsMemory)
        memoryReaders_.push_back(index);
}

bool DataFlow::KillDefsUsing(int index, const ExprNode *value, int defIndex)
{
    if (!value || index < 0 || index >= nLocs)
        return false;
    NodeDef probe(nullptr, nullptr, nullptr);
    bool effects = false;
    DescribeValue(value, probe, effects);
    if (!std::binary_search(probe.reads.begin(), probe.reads.end(), index))
        return false;
    KillDef(defIndex);
    return true;
}

void DataFlow::KillDefsReading(int index)
{
    if (index < 0 || index >= static_cast<int>(readers_.size()))
        return;
    std::vector<int> &list = readers_[static_cast<size_t>(index)];
    for (int j : list) {
        NodeDef *def = GetDef(j);
        if (def && std::binary_search(def->reads.begin(), def->reads.end(), index))
            KillDef(j);
    }
    list.clear();
}

void DataFlow::KillDefsReadingMemory()
{
    for (int j : memoryReaders_) {
        NodeDef *def = GetDef(j);
        if (def && def->readsMemory)
            KillDef(j);
    }
    memoryReaders_.clear();
}

void DataFlow::KillWrite(int index)
{
    KillDefsReading(index);
    KillDef(index);
}

void DataFlow::KillAll()
{
    ClearDefs();
}

NodeDef *DataFlow::RecordDef(Location *location, ExprNode *value, Statement *statement)
{
    int index = LocationIndex(location);
    if (index < 0 || index >= nLocs)
        return nullptr;
    KillWrite(index);
    // A load of an import slot is the imported function's address: it
    // survives stores and calls, so every call through the register
    // reaches the function.
    if (value && value->kind == kExprDeref)
        IsImportCall(value);
    NodeDef probe(location, value, statement);
    bool effects = false;
    DescribeValue(value, probe, effects);
    // A value reading any part of the location describes the former
    // contents; one with effects of its own must run where it stands.
    if (effects || std::binary_search(probe.reads.begin(), probe.reads.end(), index))
        return nullptr;
    // A part of a register holds only its low bits: a value is exact there
    // only when it is a constant that fits.
    // The low part whose write clears the rest (x86_64's edx of rdx) holds
    // any value: its readers take it cut to the part's width and, reading
    // the whole register, zero-extended (SubstituteUse).
    if (location->kind == kLocRegister && RegisterIndex(location->reg) != location->reg + regBase &&
        !IsWholeWrite(location->reg)) {
        Register *reg = processor_ ? processor_->GetRegister(location->reg) : nullptr;
        const int64_t v = ExprNode::ConstantValue(value);
        const unsigned width = reg ? reg->width : 0;
        // A condition's value (0 or 1, a set on condition) fits any part.
        const bool fits = value && IsRelationKind(value->kind) && width > 0
                              ? true
                          : IsPartialRegister(location->reg) || ExprNode::IsConstant(value)
                              ? false
                              : value->size > 0 && static_cast<unsigned>(value->size) * 8 <= width;
        if (!fits &&
            (!ExprNode::IsConstant(value) || v < 0 || width == 0 || (width < 63 && v >= (int64_t(1) << width))))
            return nullptr;
    }
    NodeDef *def = AddDef(location, value, statement);
    if (!def)
        return nullptr;
    def->reads = std::move(probe.reads);
    def->readsMemory = probe.readsMemory;
    def->depth = probe.depth;
    SetDef(index, def);
    return def;
}

bool DataFlow::IsFlagsRegisterIndex(int index) const
{
    if (index < 0 || index >= nRegs || !processor_)
        return false;
    const Register *reg = processor_->GetRegister(index - regBase);
    return reg && (reg->flags & kRegFlags);
}

bool DataFlow::IsFlagsCompare(int index, const ExprNode *value) const
{
    if (!value || (value->kind != kExprCompare && value->kind != kExprSub) || index < 0 || index >= nRegs ||
        !processor_)
        return false;
    const Register *reg = processor_->GetRegister(index - regBase);
    return reg && (reg->flags & kRegFlags);
}

ExprNode *DataFlow::SubstituteUse(ExprNode *node, Statement *statement, int depth)
{
    if (!node || node->kind == kExprParamLocation || ExprNode::IsMemoryReference(node))
        return node;
    const int index = NodeIndex(node);
    NodeDef *def = GetDef(index);
    if (!def)
        return node;
    // Only a read of the very register the definition wrote, or of the
    // whole register a part that clears the rest wrote (rsi after esi):
    // the value of eax says nothing of what al holds. What such a part or
    // its temporary held reaches its reader zero-extended.
    const bool isTemp = index >= nRegs;
    int extendBytes = 0;
    bool sameRegister = false; // the read names the register the definition wrote
    if (!isTemp) {
        const Location *loc = node->kind == kExprTemp ? nullptr : node->payload.location;
        if (!loc || !def->location || def->location->kind != kLocRegister)
            return node;
        const int wrote = def->location->reg;
        if (loc->reg != wrote && !(IsWholeWrite(wrote) && processor_->GetRootRegister(wrote) == loc->reg))
            return node;
        sameRegister = loc->reg == wrote;
        if (IsWholeWrite(wrote))
            extendBytes = static_cast<int>(processor_->GetRegister(wrote)->width / 8);
    } else if (node->kind != kExprTemp) {
        extendBytes = ZeroExtendedBytes(def->location);
    }
    ExprNode *value = def->value;
    if (!value)
        return node;
    // A load goes nowhere an effect of the reader may come first.
    if (effectBeforeReads_ && def->readsMemory) {
        KillDef(index);
        return node;
    }
    // A further read of a value this statement already took: a copy.
    const bool again = std::find(heldReads_.begin(), heldReads_.end(), index) != heldReads_.end();
    if (again)
        value = ExprNode::CopyTree(value, true);

    ExprTree *tree = StatementTree(statement);
    const bool liveAfter = tree && tree->liveout && static_cast<uint32_t>(index) < tree->liveout->nbits &&
                           tree->liveout->Test(static_cast<uint32_t>(index));
    const bool redefined = tree && tree->defs && static_cast<uint32_t>(index) < tree->defs->nbits &&
                           tree->defs->Test(static_cast<uint32_t>(index));
    // A register's value taken as an operand of another statement than a
    // call: computed with, not set up for a callee.
    Statement *definer = def->statement;
    auto substituted = [&](ExprNode *taken) {
        if (!isTemp && definer && definer != statement && !IsCallStatement(statement))
            definer->operandValue = 1;
        ++substitutions;
        return taken;
    };
    // The extension is made only where the value may go in (a value that
    // stays live goes in only when it is a constant).
    if (extendBytes > 0 &&
        (!liveAfter || redefined || ExprNode::IsConstant(value) || value->kind == kExprSymbol)) {
        value = ZeroExtendValue(value, extendBytes, false, proc ? proc->file : nullptr);
        if (value != def->value)
            ++extensions_;
    }
    const bool fits = depth - 1 + def->depth + (value != def->value ? 1 : 0) <= kMaxTreeDepth;
    if (liveAfter && !redefined) {
        // A constant place (the translators' decimal constant) is a
        // constant as well: a register loaded once with an address and
        // kept across calls hands it to every reader it reaches.
        if (value->kind == kExprConstant || value->kind == kExprSymbol ||
            ExprNode::IsConstantValue(value) || IsGlobalAddress(value) ||
            (IsZeroExtension(value) && ExprNode::IsConstant(value->left))) {
            return substituted(value);
        }
        if (value->kind == kExprDeref && IsImportCall(value)) {
            // IsImportCall made the load the function's symbol.
            return substituted(value);
        }
        // A register set up from a temporary or with a symbol's address for
        // one call and kept for a later one (gcc passes edi to two calls
        // when the first leaves it alone): each call takes a copy (a write
        // of the temporary forgets this definition).
        if (sameRegister && IsCallStatement(statement) && (IsTempRead(value) || IsSymbolAddress(value)))
            return substituted(ExprNode::CopyTree(value, true));
        // A compare that sets the flags is read by every condition after
        // it (a set on one condition and another on its opposite): each
        // reader takes a copy while nothing has changed its operands (a
        // write to one of them forgets the definition).
        // So does a temporary the flags register was renamed into, and so
        // do the flags of one compare or another (a select between two, as
        // ARM's conditional compares leave them).
        const ExprNode *values = value->kind == kExprSelect ? value->right : nullptr;
        const bool eitherCompare = values && values != value && values->kind == kExprSelect && values->left &&
                                   values->right && values->left->kind == kExprCompare &&
                                   values->right->kind == kExprCompare;
        const bool flagsPlace = isTemp ? def->location && (def->location->flags & kLocFlagsValue)
                                       : IsFlagsRegisterIndex(index);
        if (fits && flagsPlace && (value->kind == kExprCompare || value->kind == kExprSub || eitherCompare)) {
            return substituted(ExprNode::CopyTree(value, true));
        }
        KillDef(index);
        return node;
    }
    // The register a call goes through holding a procedure's address:
    // the call goes there, also where the register is dead after the call
    // (a callee-saved register the epilogue restores next).
    const bool calleeSymbol = calleeRead_ && !isTemp && value->kind == kExprSymbol;
    const bool constant = ExprNode::IsConstant(def->value) || IsGlobalAddress(def->value);
    if (!flagIterate && !isTemp && !constant && !calleeSymbol)
        return node;
    if (!fits) {
        KillDef(index);
        return node;
    }
    if (proc) {
        Location temp;
        const Location *loc = node->payload.location;
        if (node->kind == kExprTemp) {
            temp.kind = kLocTemp;
            temp.value = node->payload.value;
            loc = &temp;
        }
        proc->RemoveLocation(loc);
        proc->RemoveLocation(loc);
    }
    // A plain read stays for the statement's further reads of the place
    // (all made before the statement changes anything).
    if (!constant && !calleeSymbol) {
        if (holdPlainReads_ && IsPlainRead(def->value)) {
            if (!again)
                heldReads_.push_back(index);
        } else {
            KillDef(index);
        }
    }
    return substituted(value);
}

ExprNode *DataFlow::SubstituteUses(ExprNode *tree, Statement *statement, bool *effectFree)
{
    if (effectFree)
        *effectFree = false;
    if (!tree)
        return tree;
    // A tree of one node to walk (a constant, a symbol, a place read with
    // no definition reaching it) has nothing to replace: it changes
    // something only when that node does. A place read is not entered
    // below, so its operands do not count.
    const bool place = ExprNode::IsPlaceNode(tree);
    if (place || ((!tree->left || tree->left == tree) && (!tree->right || tree->right == tree))) {
        if (!place) {
            if (effectFree)
                *effectFree = !IsEffectNode(tree);
            return tree;
        }
        if (!GetDef(NodeIndex(tree))) {
            if (effectFree)
                *effectFree = true;
            return tree;
        }
    }
    ExprNode *root = tree;
    // Each frame: the slot holding the node, the node's level. Operands are
    // replaced before their parent is left; a shared node is walked once.
    struct Frame {
        ExprNode **slot;
        int depth;
    };
    SmallStack<Frame> stack{{&root, 1}};
    NodeSet seen;
    // A place node linked into two slots is read twice: every slot takes
    // what the first one took (unless the tree would grow too deep there,
    // where the read stays and so keeps its definition's statement).
    struct Replacement {
        ExprNode *value;
        int depth; // of the value
    };
    // Most statements read a few places: those are searched in order, a
    // FlatMap takes over past kFewPlaces.
    constexpr size_t kFewPlaces = 16;
    ExprNode *fewNodes[kFewPlaces];
    Replacement fewValues[kFewPlaces];
    size_t fewCount = 0;
    FlatMap<ExprNode *, Replacement> replaced;
    auto findReplaced = [&](ExprNode *n) -> const Replacement * {
        for (size_t i = 0; i < fewCount; ++i)
            if (fewNodes[i] == n)
                return &fewValues[i];
        return replaced.Find(n);
    };
    const uint64_t extensionsBefore = extensions_;
    const bool holdBefore = holdPlainReads_;
    std::vector<int> heldBefore;
    heldBefore.swap(heldReads_);
    const bool effectBefore = effectBeforeReads_;
    // Every read of the tree happens before anything it changes when it
    // changes nothing below its root (a place read twice reads one value);
    // an effect other than the root's assigned call or intrinsic may come
    // before its reads. Only a read that has a definition asks
    // (SubstituteUse), so the tree is looked at when the first such read
    // is met: nothing has been replaced before it.
    bool effectsKnown = false;
    EffectsBelowRoot effects;
    // Whether the walk met a node that changes something (it meets every
    // node KillEffects would, but those inside the values put in).
    bool effectMet = false;
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        ExprNode *n = *frame.slot;
        if (!n)
            continue;
        if (ExprNode::IsPlaceNode(n)) {
            if (const Replacement *at = findReplaced(n)) {
                if (frame.depth - 1 + at->depth <= kMaxTreeDepth)
                    *frame.slot = at->value;
                continue;
            }
            const NodeDef *def = GetDef(NodeIndex(n));
            const int depth = def ? def->depth : 1;
            if (def && !effectsKnown) {
                effects = FindEffectsBelowRoot(tree, EffectAfterReads(tree));
                effectsKnown = true;
                holdPlainReads_ = !effects.any;
                effectBeforeReads_ = effects.besidesExcept;
            }
            ExprNode *value = SubstituteUse(n, statement, frame.depth);
            const Replacement made{value, value == n ? 1 : depth + (IsZeroExtension(value) ? 1 : 0)};
            if (fewCount < kFewPlaces) {
                fewNodes[fewCount] = n;
                fewValues[fewCount++] = made;
            } else {
                replaced.Insert(n, made);
            }
            *frame.slot = value;
            continue;
        }
        if (IsEffectNode(n))
            effectMet = true;
        // A node without operands (a constant, a symbol) has nothing to
        // walk: it needs no record.
        if ((!n->left || n->left == n) && (!n->right || n->right == n))
            continue;
        if (!seen.Insert(n))
            continue;
        auto push = [&](ExprNode **slot) {
            if (*slot && *slot != n)
                stack.push_back({slot, frame.depth + 1});
        };
        // Write targets are not reads (a memory reference on the left
        // keeps its register).
        bool skipLeft = false;
        if ((n->kind == kExprAssign || n->kind == kExprPop || IsIncDec(n->kind)) && ExprNode::IsPlaceNode(n->left))
            skipLeft = true;
        push(&n->right);
        if (!skipLeft)
            push(&n->left);
    }
    for (int index : heldReads_)
        KillDef(index);
    heldReads_.swap(heldBefore);
    holdPlainReads_ = holdBefore;
    effectBeforeReads_ = effectBefore;
    // The zero extensions made here where the reader sees only the low
    // bytes are not needed.
    if (extensions_ != extensionsBefore)
        root = DropNeedlessZeroExtensions(root);
    // The values put in change nothing (RecordDef takes none that does),
    // so the tree holds an effect only where it held one before; a tree
    // nothing was put in holds one only where the walk met one.
    if (effectFree)
        *effectFree = effectsKnown ? !effects.any && !IsEffectNode(tree) : !effectMet;
    return root;
}

void DataFlow::KillEffects(ExprNode *root, bool rootIsRecorded)
{
    if (!root)
        return;
    // The stack pointer's index, found at the first push or pop.
    int sp = -2;
    auto stackPointer = [&] {
        if (sp == -2)
            sp = StackPointerIndex();
        return sp;
    };
    auto killTarget = [&](ExprNode *target) {
        const int index = ExprNode::IsPlaceNode(target) && !ExprNode::IsMemoryReference(target) ? NodeIndex(target) : -1;
        if (index >= 0) {
            KillWrite(index);
        } else {
            // A store: named places, memory references, dereferences.
            KillDefsReadingMemory();
        }
    };
    // Every kill only forgets definitions, so the order of the nodes does
    // not matter, nor a node handed over twice (nothing to undo for the
    // walk with a record).
    VisitPreOrderRepeatable(root, [&](ExprNode *n) {
        switch (n->kind) {
        case kExprAssign:
            if (!(n == root && rootIsRecorded))
                killTarget(n->left);
            break;
        case kExprPreInc:
        case kExprPreDec:
        case kExprPostInc:
        case kExprPostDec:
            killTarget(n->left);
            break;
        case kExprCall:
            // PropagateStatement has killed for the call it handled.
            if (n != handledCall_)
                KillForCall(n);
            break;
        case kExprPush:
            KillWrite(stackPointer());
            KillDefsReadingMemory();
            break;
        case kExprPop:
            KillWrite(stackPointer());
            if (n->left)
                killTarget(n->left);
            break;
        case kExprIntrinsic:
            // A port write, a system call or the like may change memory
            // and what the machine reads back.
            if (IntrinsicHasEffect(n->payload.value))
                KillDefsReadingMemory();
            break;
        default:
            break;
        }
        return ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    }, [] {});
}

void DataFlow::PropagateBlock(BasicBlock *block)
{
    if (!block)
        return;
    block->visited = 1;
    for (int i = 0; i < block->statements.Count(); ++i) {
        Statement *s = block->statements.Items()[i];
        if (!s)
            continue;
        if (s->kind == kStmtAssembly) {
            // An untranslated instruction may write anything.
            KillAll();
            continue;
        }
        if ((s->kind != kStmtExpression && s->kind != kStmtIf) || !s->expr || !s->expr->root)
            continue;
        ExprNode *root = s->expr->root;
        if (root->kind == kExprAssign && root->left != root && ExprNode::IsPlaceNode(root->left) &&
            !ExprNode::IsMemoryReference(root->left) && NodeIndex(root->left) >= 0) {
            const uint64_t extensionsBefore = extensions_;
            bool effectFree = false;
            if (root->right && root->right->kind == kExprCall)
                root->right = PropagateStatement(root->right, s, block, i, true);
            else
                root->right = SubstituteUses(root->right, s, &effectFree);
            // A part of the register or a narrow temporary takes the value
            // without its zero extension.
            if (extensions_ != extensionsBefore)
                DropNeedlessZeroExtensions(root);
            if (!effectFree)
                KillEffects(root->right, false);
            handledCall_ = nullptr;
            // In the full mode a value computed from constants alone
            // ("lui; addiu", a PC thunk's address plus an offset) is
            // folded, so that it goes on as a constant.
            if (flagFull && IsConstantArithmetic(root->right)) {
                ExprTree folding(root);
                ExprNode *folded = folding.FoldConstants(root->right);
                if (ExprNode::IsConstant(folded))
                    root->right = folded;
            }
            if (root->left->kind == kExprTemp)
                KillWrite(NodeIndex(root->left));
            else
                RecordDef(root->left->payload.location, root->right, s);
            continue;
        }
        bool effectFree = false;
        if (root->kind == kExprCall) {
            s->expr->root = PropagateStatement(root, s, block, i, false);
        } else {
            s->expr->root = SubstituteUses(root, s, &effectFree);
            TrimSystemCallArguments(s->expr->root);
        }
        if (!effectFree)
            KillEffects(s->expr->root, false);
        handledCall_ = nullptr;
    }
}

bool DataFlow::IsSimpleValue(const ExprNode *value)
{
    for (int guard = 0; value && value->kind == kExprCast && guard < kMaxTreeDepth; ++guard)
        value = value->left;
    if (!value)
        return true;
    switch (value->kind) {
    case kExprConstant:
    case kExprSymbol:
    case kExprAddressOf:
        return true;
    case kExprLocation:
        return value->payload.location && value->payload.location->kind == kLocConstant;
    default:
        return value->left && value->left->kind == kExprSymbol;
    }
}

// Whether location `index` is live into one successor of the block only
// and that successor has no other predecessor: a value the block leaves
// there (a condition computed before a branch) is read on that path
// alone, so it may go into its reader as it would in one block.
bool DataFlow::ReadOnlyAfter(const BasicBlock *block, int index) const
{
    if (index < 0)
        return false;
    const BasicBlock *reader = nullptr;
    for (const BasicBlock *next : block->successors) {
        if (!next || !next->liveIn)
            return false;
        if (static_cast<uint32_t>(index) >= next->liveIn->nbits || !next->liveIn->Test(static_cast<uint32_t>(index)))
            continue;
        if (reader && reader != next)
            return false;
        reader = next;
    }
    return reader && reader->predecessors.Count() == 1;
}

void DataFlow::PropagateForward()
{
    if (!proc || !usable_)
        return;
    savedDefs_.clear();
    for (BasicBlock *block : proc->Analysis().blocks)
        if (block)
            block->visited = 0;
    if (proc->Analysis().blocks.IsEmpty())
        return;
    std::vector<uint8_t> mark(static_cast<size_t>(nLocs), 0);
    GrowableArray<BasicBlock *> stack;
    stack.Append(proc->Analysis().blocks.Items()[0]);
    while (!stack.IsEmpty()) {
        BasicBlock *block = stack.Items()[stack.Count() - 1];
        stack.RemoveAt(stack.Count() - 1);
        if (!block || block->visited)
            continue;
        ClearDefs();
        if (block->predecessors.Count() == 1) {
            auto it = savedDefs_.find(block->predecessors.Items()[0]);
            if (it != savedDefs_.end())
                for (const auto &entry : it->second)
                    SetDef(entry.first, entry.second);
        }
        PropagateBlock(block);
        // What a successor of one predecessor starts from.
        bool needed = false;
        for (BasicBlock *next : block->successors)
            if (next && !next->visited && next->predecessors.Count() == 1)
                needed = true;
        if (needed) {
            std::vector<std::pair<int, NodeDef *>> &saved = savedDefs_[block];
            for (int index : touched_) {
                NodeDef *def = GetDef(index);
                if (!def || mark[static_cast<size_t>(index)] ||
                    (!IsSimpleValue(def->value) && !ReadOnlyAfter(block, index)))
                    continue;
                mark[static_cast<size_t>(index)] = 1;
                saved.emplace_back(index, def);
            }
            for (const auto &entry : saved)
                mark[static_cast<size_t>(entry.first)] = 0;
        }
        block->visited = 1;
        for (BasicBlock *next : block->successors)
            if (next && !next->visited)
                stack.Append(next);
    }
}

void DataFlow::KeepLiveSimpleDefs()
{
    std::vector<int> indices = touched_;
    for (int index : indices) {
        NodeDef *def = GetDef(index);
        if (!def)
            continue;
        const ExprNode *v = def->value;
        bool simple = v && (v->kind == kExprConstant || v->kind == kExprSymbol ||
                            (v->kind == kExprAddressOf && v->left && v->left->kind == kExprSymbol));
        ExprTree *tree = StatementTree(def->statement);
        bool live = tree && tree->liveout && static_cast<uint32_t>(index) < tree->liveout->nbits &&
                    tree->liveout->Test(static_cast<uint32_t>(index));
        if (!simple || !live)
            KillDef(index);
    }
}
