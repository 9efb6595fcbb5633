// The use and definition sets of expression trees, by the location index
// of the data-flow object given, and ComputeUsesDefs.
//
// Uses, by node:
//   kExprTemp, kExprParamLocation, kExprLocation
//                            its index (a memory reference reads its
//                            register or temporary too)
//   x = v, x a kExprLocation v; x itself when x is a memory reference or
//                            part of a larger register
//   f(args)                  args; a procedure f: its input registers the
//                            convention did not place as arguments, and
//                            the larger registers of its changed partial
//                            ones; another symbol: nothing; else f
//   return v / return        v / the procedure's output registers
//   push v                   v, the stack pointer
//   pop x                    the stack pointer; x as for an assignment
//   any other node           its operands
// Definitions, by node (every node of the tree):
//   x = v, x a location      x's index, unless x is a memory reference
//   f(args), f a procedure   its changed registers
//   f(args), f no symbol     what the default convention's call changes
//   return                   every temporary
//   push v                   the stack pointer
//   pop x                    x as for an assignment, the stack pointer
#include <cstring>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "decompiler/Proc.h"
#include "ircore/BitSet.h"
#include "decompiler/dataflow/DataFlow.h"
#include "decompiler/dataflow/RegisterAccessLog.h"
#include "decompiler/dataflow/UsesDefs.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "foundation/SmallStack.h"

namespace {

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
    if (ExprNode::IsMemoryReference(target))
        SetIndex(set, index);
    else if (target->kind != kExprTemp && target->payload.location &&
             target->payload.location->kind == kLocRegister && df.IsPartialRegister(target->payload.location->reg))
        SetIndex(set, index);
}

// What writing the location node `target` defines.
void WriteDefs(const DataFlow &df, const ExprNode *target, BitSet &set)
{
    if (ExprNode::IsPlaceNode(target) && !ExprNode::IsMemoryReference(target))
        SetIndex(set, df.NodeIndex(target));
}

using Walk = ExprNode::Walk;

// What node `n` reads beside its operands, added to `set`, and which
// operands the reads go on into. A return's right operand is its pop
// count, a constant: walking it reads nothing, as walking the missing
// right operand of a push or pop.
Walk AddNodeUses(DataFlow &df, const ExprNode *n, BitSet &set)
{
    switch (n->kind) {
    case kExprTemp:
    case kExprParamLocation:
    case kExprLocation:
        SetIndex(set, df.NodeIndex(n));
        return Walk::kSkip;
    case kExprAssign:
        if (n->left && n->left->kind == kExprLocation) {
            WriteUses(df, n->left, set);
            return Walk::kSkipLeft;
        }
        return Walk::kDescend;
    case kExprReturn:
        if (n->left)
            return Walk::kDescend;
        df.AddReturnUses(set);
        return Walk::kSkip;
    case kExprCall:
        if (n->left && n->left->kind == kExprSymbol) {
            if (Proc *callee = CalleeProc(n->left)) {
                // AddCallInputRegs and the changed registers that are part
                // of a larger one, from the callee's indices.
                const DataFlow::CalleeIndices &indices = df.IndicesOfCallee(callee);
                df.AddCallInputIndices(n, callee, indices, set);
                for (int index : indices.partial)
                    SetIndex(set, index);
            }
            return Walk::kSkipLeft;
        }
        return Walk::kDescend;
    case kExprPush:
        SetIndex(set, df.StackPointerIndex());
        return Walk::kDescend;
    case kExprPop:
        SetIndex(set, df.StackPointerIndex());
        if (ExprNode::IsPlaceNode(n->left)) {
            WriteUses(df, n->left, set);
            return Walk::kSkip;
        }
        return Walk::kDescend;
    case kExprCondGoto:
        // The target (payload) is a label, not an operand.
    default:
        return Walk::kDescend;
    }
}

// What node `n` itself writes, added to `set`. Every node of the tree
// counts (a sequence holds several assignments) but for the operands of
// location nodes, which are worth no walk.
void AddNodeDefs(DataFlow &df, const ExprNode *n, BitSet &set)
{
    switch (n->kind) {
    case kExprAssign:
        WriteDefs(df, n->left, set);
        break;
    case kExprCall:
        if (Proc *callee = CalleeProc(n->left)) {
            // The changed registers, from the callee's indices.
            for (int index : df.IndicesOfCallee(callee).changed)
                SetIndex(set, index);
        }
        else if ((!n->left || n->left->kind != kExprSymbol) && df.DefaultConvention())
            df.AddUnknownCallRegisters(set);
        break;
    case kExprReturn:
        df.AddStackSlots(set);
        break;
    case kExprPush:
        SetIndex(set, df.StackPointerIndex());
        break;
    case kExprPop:
        WriteDefs(df, n->left, set);
        SetIndex(set, df.StackPointerIndex());
        break;
    default:
        break;
    }
}

// Most node visits of the walk that fills both sets at once before it
// hands the tree to the walks that meet each node once.
constexpr int kSharedWalkVisits = 1024;

// Whether visiting the node adds nothing to either set and leads nowhere:
// a node without operands of a kind AddNodeUses and AddNodeDefs pass over
// (a constant, a symbol).
bool AddsNothing(const ExprNode *n)
{
    if (n->left || n->right)
        return false;
    switch (n->kind) {
    case kExprTemp:
    case kExprParamLocation:
    case kExprLocation:
    case kExprAssign:
    case kExprReturn:
    case kExprCall:
    case kExprPush:
    case kExprPop:
        return false;
    default:
        return true;
    }
}

// Fills `uses` and `defs` in one walk that keeps no record of the nodes
// met: a node reached along two paths is visited twice, which adds
// nothing new since both sets only grow. The reads walk (AddNodeUses's
// answers) goes into a part of what the writes walk goes into (every
// operand of every node but a location node), so a frame notes whether
// its node is also on the reads walk. An operand that adds nothing is not
// visited at all, and a left operand is visited next without a frame.
// Answers false when the visits pass kSharedWalkVisits (a tree that
// shares many nodes, or a cycle); what was added by then is part of the
// sets the recorded walks give.
bool CollectUsesDefsUnrecorded(DataFlow &df, const ExprNode *tree, BitSet &uses, BitSet &defs)
{
    struct Frame {
        const ExprNode *node;
        bool read;
    };
    SmallStack<Frame, 64> stack;
    const ExprNode *n = tree;
    bool read = true;
    int visits = 0;
    for (;;) {
        if (!n) {
            if (stack.empty())
                return true;
            n = stack.back().node;
            read = stack.back().read;
            stack.pop_back();
        }
        if (++visits > kSharedWalkVisits)
            return false;
        const Walk walk = read ? AddNodeUses(df, n, uses) : Walk::kSkip;
        AddNodeDefs(df, n, defs);
        if (ExprNode::IsPlaceNode(n)) {
            n = nullptr;
            continue;
        }
        const ExprNode *left = n->left && n->left != n && !AddsNothing(n->left) ? n->left : nullptr;
        if (n->right && n->right != n && !AddsNothing(n->right))
            stack.push_back({n->right, read && walk != Walk::kSkip});
        read = read && walk == Walk::kDescend;
        n = left;
    }
}

} // namespace

void CollectUses(DataFlow &dataFlow, const ExprNode *tree, BitSet &set)
{
    DataFlow *df = &dataFlow;
    if (!tree || !df->Usable())
        return;
    ExprNode::VisitPreOrder(tree, [&](const ExprNode *n) { return AddNodeUses(*df, n, set); });
}

void CollectDefs(DataFlow &dataFlow, const ExprNode *tree, BitSet &set)
{
    DataFlow *df = &dataFlow;
    if (!tree || !df->Usable())
        return;
    ExprNode::VisitPreOrder(tree, [&](const ExprNode *n) {
        AddNodeDefs(*df, n, set);
        return ExprNode::IsPlaceNode(n) ? Walk::kSkip : Walk::kDescend;
    });
}

void ComputeUsesDefs(ExprTree &tree, DataFlow *dataFlow)
{
    CurrentDataFlowScope current(dataFlow);
    if (dataFlow)
        FillUsesDefs(tree, *dataFlow);
}

void FillUsesDefs(ExprTree &tree, DataFlow &dataFlow)
{
    if (!tree.root || !dataFlow.Usable())
        return;
    // Most trees share few nodes: one walk fills both sets. One that
    // shares many (or loops) is walked again, a walk per set, each
    // meeting every node once.
    auto fill = [&dataFlow, &tree](BitSet &uses, BitSet &defs) {
        if (CollectUsesDefsUnrecorded(dataFlow, tree.root, uses, defs))
            return;
        CollectUses(dataFlow, tree.root, uses);
        CollectDefs(dataFlow, tree.root, defs);
    };
    if (!dataFlow.HandsOutSparseSets()) {
        tree.defs = dataFlow.NewBitSet();
        tree.uses = dataFlow.NewBitSet();
        fill(*tree.uses, *tree.defs);
        return;
    }
    // Lists are gathered in the object's own sets and copied to the pools
    // at their length.
    BitSet &uses = dataFlow.GatheringSet(0);
    BitSet &defs = dataFlow.GatheringSet(1);
    fill(uses, defs);
    tree.defs = dataFlow.NewBitSetOf(defs);
    tree.uses = dataFlow.NewBitSetOf(uses);
}

namespace {

void SetAccess(GrowableArray<ExprNode *> &entries, int index, ExprNode *node, bool onlyWhenEmpty)
{
    if (index < 0 || index >= entries.Count())
        return;
    if (onlyWhenEmpty && entries.At(index))
        return;
    entries.Set(index, node);
}

// Room for the register sets and per-register marks of one recording:
// on the stack up to kRegisters registers, on the heap beyond.
class AccessScratch {
public:
    static constexpr int kRegisters = 512;

    // Makes `set` an empty set of `count` members over the room `which`
    // (0 to 2) when it fits, else over its own heap words.
    void Prepare(BitSet &set, int which, int count)
    {
        if (count <= kRegisters)
            set.InitWords(static_cast<uint32_t>(count), words_[which]);
        else
            set.InitHeap(static_cast<uint32_t>(count));
    }

    // `count` marks, all 0.
    uint8_t *Roles(int count)
    {
        if (count <= kRegisters) {
            std::memset(roles_, 0, static_cast<size_t>(count));
            return roles_;
        }
        more_.assign(static_cast<size_t>(count), 0);
        return more_.data();
    }

private:
    uint32_t words_[3][kRegisters / 32];
    uint8_t roles_[kRegisters];
    std::vector<uint8_t> more_;
};

} // namespace

namespace {

void RecordAccesses(ExprNode *node, ExprNode *parent, GrowableArray<ExprNode *> &first,
                    GrowableArray<ExprNode *> &last, Proc *proc, AccessWrites *lastLog)
{
    Processor *cpu = proc && proc->file ? proc->file->processor : nullptr;
    if (!node || !cpu)
        return;
    // A last access is written to the table and, when asked, logged.
    auto setLast = [&last, lastLog](int index, ExprNode *at) {
        SetAccess(last, index, at, false);
        if (lastLog && index >= 0)
            lastLog->emplace_back(index, at);
    };
    const int count = cpu->GetRegisterCount();
    // Each register's root: the procedure's, found once per recording,
    // when it holds them.
    const std::vector<int> *knownRoots =
        count > 0 && proc->Analysis().registerRoots.size() == static_cast<size_t>(count)
            ? &proc->Analysis().registerRoots
            : nullptr;
    auto rootOf = [cpu, count, knownRoots](int reg) {
        return knownRoots && reg >= 0 && reg < count ? (*knownRoots)[static_cast<size_t>(reg)]
                                                     : cpu->GetRootRegister(reg);
    };
    struct Frame {
        ExprNode *node;
        ExprNode *parent;
        bool expanded;
    };
    // Room for a statement's usual tree in place: the inference calls this
    // for every statement.
    SmallStack<Frame, 64> stack;
    // The register sets and marks of the calls met, in place while the
    // processor has few registers: a call node is met in most statements.
    AccessScratch scratch;
    NodeSet seen;
    // Records call node `n` reached from `parent`.
    auto recordCall = [&](ExprNode *n, ExprNode *parent) {
        Proc *callee = n->kind == kExprCall ? CalleeProc(n->left) : nullptr;
        // A declared function that is no procedure of the program (a
        // library function's prototype) changes what its convention says.
        const Symbol *called = n->kind == kExprCall && !callee ? ExprNode::CalledSymbol(n) : nullptr;
        const Function *declared = called && called->kind == kSymFunction ? static_cast<const Function *>(called) : nullptr;
        if (n->kind == kExprCall && count > 0 && !callee && (declared || CalleeInputsUnknown(n->left))) {
            // What the convention's call changes is written by the call
            // itself (recorded as the call node).
            CallingConvention *cc = declared && declared->convention ? declared->convention
                                                                     : cpu->GetDefaultCallingConvention(proc->file);
            if (!cc || !cc->changedRegs)
                return;
            BitSet changed, outputs;
            scratch.Prepare(changed, 0, count);
            scratch.Prepare(outputs, 1, count);
            cc->GetChangedRegisters(changed);
            cc->GetOutputRegisters(outputs);
            changed.UnionWith(outputs);
            // The declaration's parameters are read in the registers its
            // convention places them in (before the call changes them).
            if (declared && !n->right && n->left && n->left != n)
                for (int reg : DeclaredParameterRegisters(*cc, *declared, cpu->pointerSize))
                    SetAccess(first, rootOf(reg), n->left, true);
            changed.ForEachMember([&](uint32_t r) {
                const int root = rootOf(static_cast<int>(r));
                SetAccess(first, root, n, true);
                setLast(root, n);
            });
            return;
        }
        // A procedure whose register sets were inferred is known as well,
        // also without parameters (flag 0x20 comes with parameters).
        if (!callee || !((callee->flags & kProcCallKnown) || (callee->changedRegs && callee->outputRegs)) ||
            count <= 0)
            return;
        BitSet outputs, inputs, changed;
        scratch.Prepare(outputs, 0, count);
        scratch.Prepare(inputs, 1, count);
        scratch.Prepare(changed, 2, count);
        if (callee->convention || callee->outputRegs)
            callee->GetOutputRegs(outputs);
        // A variadic callee reads what the call's links name (the
        // arguments walked as its operands), not all it may take.
        if ((callee->convention || callee->inputRegs) && !(callee->variadicRegisters && n->right))
            callee->GetInputRegs(inputs);
        if (callee->convention || callee->changedRegs)
            callee->GetChangedRegs(changed);
        // A register counts by its alias root: a part read or written is
        // the whole register read or written.
        uint8_t *role = scratch.Roles(count); // 1 read, 2 output, 4 changed
        // Each register's root, asked once for both passes.
        std::vector<int> ownRoots;
        if (!knownRoots) {
            ownRoots.resize(static_cast<size_t>(count));
            for (int r = 0; r < count; ++r)
                ownRoots[static_cast<size_t>(r)] = cpu->GetRootRegister(r);
        }
        const std::vector<int> &roots = knownRoots ? *knownRoots : ownRoots;
        // Only the members are visited: most registers are in no set.
        auto markRoots = [&](const BitSet &set, uint8_t bit) {
            set.ForEachMember([&](uint32_t r) {
                const int root = static_cast<int>(r) < count ? roots[static_cast<size_t>(r)] : -1;
                if (root >= 0 && root < count)
                    role[static_cast<size_t>(root)] |= bit;
            });
        };
        markRoots(inputs, 1);
        markRoots(outputs, 2);
        markRoots(changed, 4);
        for (int r = 0; r < count; ++r) {
            if (roots[static_cast<size_t>(r)] != r)
                continue;
            const uint8_t mark = role[static_cast<size_t>(r)];
            // A call that is a statement of its own writes what its callee
            // changes and does not read: recorded as the call itself (a
            // register accessed before keeps that first access).
            // One it reads is read there (recorded as the callee node),
            // unless accessed before.
            // Inside an assignment ("h = f()") the registers it changes
            // and leaves no result in are written by the call as well.
            const bool writes = !(mark & 1) && (parent ? (mark & 6) == 4 : (mark & 6) != 0);
            // A register accessed before the call keeps that first access
            // (a read before "rax = f()" makes rax read first).
            if (writes)
                SetAccess(first, r, n, true);
            else if ((mark & 1) && n->left && n->left != n)
                SetAccess(first, r, n->left, true);
            else if (mark & 3)
                SetAccess(first, r, parent, true);
            if (writes)
                setLast(r, n);
            else if (!(mark & 5))
                setLast(r, parent);
        }
        Location returned;
        if (cpu->GetReturnLocation(returned) && returned.kind == kLocRegister)
            setLast(cpu->GetRootRegister(returned.reg), parent);
    };
    // Records node `n` reached from `parent` (its operands recorded
    // before it).
    auto record = [&](ExprNode *n, ExprNode *parent) {
        if ((n->kind == kExprLocation || n->kind == kExprParamLocation) && n->payload.location &&
            n->payload.location->kind == kLocRegister) {
            const int index = rootOf(n->payload.location->reg);
            // A call's own argument is read there: recorded as the read
            // itself, since the call node stands for what the call writes.
            ExprNode *at = parent && parent->kind == kExprCall ? n : parent;
            SetAccess(first, index, at, true);
            setLast(index, at);
            return;
        }
        if (n->kind == kExprCall)
            recordCall(n, parent);
    };
    auto isLeaf = [](const ExprNode *n) {
        return (!n->left || n->left == n) && (!n->right || n->right == n);
    };
    stack.push_back({node, parent, false});
    while (!stack.empty()) {
        // A node met for the first time stays on the stack, marked
        // expanded, below its operands; one without operands is recorded
        // at once (nothing would come off the stack before it).
        Frame &top = stack.back();
        const Frame frame = top;
        ExprNode *n = frame.node;
        if (frame.expanded) {
            stack.pop_back();
            record(n, frame.parent);
            continue;
        }
        if (!seen.Insert(n)) {
            stack.pop_back();
            continue;
        }
        ExprNode *left = n->left && n->left != n ? n->left : nullptr;
        ExprNode *right = n->right && n->right != n ? n->right : nullptr;
        // Right operands first. An operand without operands of its own
        // that would come off the stack next is recorded in place: the
        // right one at once, the left one once the right is done, and
        // then the node itself.
        if (right && isLeaf(right)) {
            if (seen.Insert(right))
                record(right, n);
            right = nullptr;
        }
        if (!right && left && isLeaf(left)) {
            if (seen.Insert(left))
                record(left, n);
            left = nullptr;
        }
        if (!left && !right) {
            stack.pop_back();
            record(n, frame.parent);
            continue;
        }
        top.expanded = true;
        // The left goes below the right on the stack.
        if (left)
            stack.push_back({left, n, false});
        if (right)
            stack.push_back({right, n, false});
    }
}

} // namespace

void RecordRegisterAccess(ExprNode *node, ExprNode *parent, GrowableArray<ExprNode *> &first,
                          GrowableArray<ExprNode *> &last, Proc *proc)
{
    RecordAccesses(node, parent, first, last, proc, nullptr);
}

void RecordRegisterAccessLogged(ExprNode *root, GrowableArray<ExprNode *> &first, GrowableArray<ExprNode *> &last,
                                Proc *proc, AccessWrites *lastLog)
{
    RecordAccesses(root, nullptr, first, last, proc, lastLog);
}

std::vector<int> DeclaredParameterRegisters(CallingConvention &cc, const Function &declared, int pointerSize)
{
    std::vector<int> registers;
    if (cc.PlacesByPosition()) {
        int position = 0;
        for (Variable *parameter : declared.parameters) {
            const int reg = cc.RegisterAtPosition(position++, parameter ? parameter->type : nullptr, pointerSize);
            if (reg >= 0)
                registers.push_back(reg);
        }
        return registers;
    }
    ParamState state;
    cc.NextArgLocation(state, nullptr, nullptr);
    for (Variable *parameter : declared.parameters) {
        if (!parameter)
            break;
        Location where;
        Location second;
        if (cc.NextRegisterPair(state, parameter->type, &where, &second)) {
            registers.push_back(where.reg);
            registers.push_back(second.reg);
            continue;
        }
        // A struct by value: a register for each of its words there.
        std::vector<Location> words;
        if (cc.NextAggregateRegisters(state, parameter->type, words)) {
            for (const Location &word : words)
                registers.push_back(word.reg);
            if (words.size() * static_cast<size_t>(pointerSize > 0 ? pointerSize : 4) <
                static_cast<size_t>(CallingConvention::StackBytes(parameter->type, pointerSize > 0 ? pointerSize : 4)))
                break; // the rest on the stack
            continue;
        }
        if (!cc.NextArgLocation(state, parameter->type, &where) || where.kind != kLocRegister)
            break;
        registers.push_back(where.reg);
    }
    return registers;
}
