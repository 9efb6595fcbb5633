// DataFlow dead assignments: the assignments to registers and temporaries,
// the reads of a location anywhere in the procedure, and the removal of
// assignments nothing reads.
//
// A read, by index (any register of an alias chain reads the chain):
//   location node            a read, unless it is the plain target of an
//                            assignment or pop (a memory reference on the
//                            left reads its register)
//   f(...), f a procedure    f's input registers, but those its
//                            convention placed as arguments (read there)
//   return without a value   the procedure's output registers
//   variable symbol          its first storage place
//   asm                      every register
// Removal, per assignment x = x of a register or temporary: (empty), but
// for a part whose write clears the rest of its register.
// Removal, per assignment of a named place that the processor calls the
// procedure's own (a condition bit) and that no statement reads: (empty).
// Removal, per unread assignment x = v:
//   x = f(...)  =>  f(...)   when call results are stripped
//   x = N(...)  =>  N(...)   N an intrinsic with an effect (a port read)
//   x = v       =>  (empty)  unless the tree holds ++ --, a conditional
//                            goto, a call, push, pop, the floating-point
//                            state operations, an intrinsic with an
//                            effect, or a select assigned to a
//                            register (one assigned to a temporary goes)
#include <string>
#include <unordered_set>
#include <vector>

#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "foundation/GlobalAllocator.h"
#include "foundation/SmallStack.h"
#include "foundation/Trace.h"
#include "ircore/BitSet.h"
#include "ircore/Intrinsic.h"
#include "decompiler/dataflow/DataFlow.h"
#include "decompiler/dataflow/ScratchSet.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "decompiler/dataflow/UsesDefs.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/RepeatableWalk.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "ircore/Location.h"
#include "decompiler/dataflow/NestedListIterator.h"
#include "ir/Statement.h"

namespace {

// Appends to a use list that may grow to the procedure's size, doubling
// its room when full.
bool AppendUse(GrowableArray<Use *> &list, Use *use)
{
    if (list.Count() == list.Capacity() && list.Count() >= GrowableArray<Use *>::kGrowBy &&
        !list.Reserve(list.Count() <= INT32_MAX / 2 ? list.Count() * 2 : INT32_MAX))
        return false;
    return list.Append(use);
}

bool IsPlainTarget(const ExprNode *node)
{
    return ExprNode::IsPlaceNode(node) &&
           !(node->kind != kExprTemp && node->payload.location && (node->payload.location->flags & kLocMemory));
}

// The visitor of a pre-order walk that calls `read(index, node)` for
// every read of the node it is handed (see above).
template <typename Read>
auto ReadVisitor(const DataFlow &df, Read &read)
{
    return [&df, &read](ExprNode *n) {
        if (n->left == n || n->right == n) {
            // Nothing of this system links a node to itself.
            Trace("looping\n");
            return ExprNode::Walk::kSkip;
        }
        if (ExprNode::IsPlaceNode(n)) {
            int index = df.NodeIndex(n);
            if (index >= 0)
                read(index, n);
            return ExprNode::Walk::kSkip;
        }
        bool skipLeft = (n->kind == kExprAssign || n->kind == kExprPop) && IsPlainTarget(n->left);
        if (n->kind == kExprAssign || n->kind == kExprPop) {
            // The target itself is a write; a memory reference there reads
            // its register.
            if (ExprNode::IsPlaceNode(n->left) && !IsPlainTarget(n->left)) {
                int index = df.NodeIndex(n->left);
                if (index >= 0)
                    read(index, n->left);
                skipLeft = true;
            }
        }
        if (n->kind == kExprCall && n->left && n->left->kind == kExprSymbol && n->left->payload.symbol &&
            n->left->payload.symbol->kind == kSymProc) {
            if (Proc *callee = dynamic_cast<Proc *>(n->left->payload.symbol)) {
                ScratchSet inputs(static_cast<uint32_t>(df.nLocs));
                df.AddCallInputRegs(n, callee, inputs.set);
                inputs.set.ForEachMember([&](uint32_t i) { read(static_cast<int>(i), n); });
            }
        }
        if (n->kind == kExprReturn && !n->left) {
            ScratchSet outputs(static_cast<uint32_t>(df.nLocs));
            df.AddReturnUses(outputs.set);
            outputs.set.ForEachMember([&](uint32_t i) { read(static_cast<int>(i), n); });
        }
        if (n->kind == kExprSymbol && n->payload.symbol && n->payload.symbol->kind == kSymVariable) {
            if (Variable *var = dynamic_cast<Variable *>(n->payload.symbol))
                if (!var->locations.IsEmpty() && var->locations.Items()[0]) {
                    int index = df.LocationIndex(var->locations.Items()[0]->location);
                    if (index >= 0)
                        read(index, n);
                }
        }
        return skipLeft ? ExprNode::Walk::kSkipLeft : ExprNode::Walk::kDescend;
    };
}

// Calls `read(index, node)` for every read of the tree, each node once.
template <typename Read>
void ForEachRead(const DataFlow &df, ExprNode *tree, Read &&read)
{
    ExprNode::VisitPreOrder(tree, ReadVisitor(df, read));
}

// Adds one to reads[index] for every read of the tree (`add`), or takes
// one off where it is not zero. A node linked into the tree along two
// paths counts once per path (no record of the nodes met) unless the tree
// is large or loops; either way the tree counts the same when it is taken
// off again unchanged. So a count is zero exactly when it would be with
// one count per node, and the dead-assignment pass asks no more of it.
void TallyReads(const DataFlow &df, ExprNode *tree, std::vector<uint32_t> &reads, bool add)
{
    SmallStack<uint32_t, 64> changed;
    auto tally = [&](int index, ExprNode *) {
        uint32_t &count = reads[static_cast<size_t>(index)];
        if (add)
            ++count;
        else if (count > 0)
            --count;
        else
            return;
        changed.push_back(static_cast<uint32_t>(index));
    };
    auto restart = [&] {
        for (uint32_t index : changed)
            reads[index] = add ? reads[index] - 1 : reads[index] + 1;
        changed.clear();
    };
    VisitPreOrderRepeatable(tree, ReadVisitor(df, tally), restart);
}

// Adds the statement's reads to `reads` (all its trees, as TallyReads
// counts them; an assembly statement reads every register).
void CountStatementReads(const DataFlow &df, Statement *s, std::vector<uint32_t> &reads)
{
    if (!s)
        return;
    if (s->kind == kStmtAssembly) {
        BitSet all(static_cast<uint32_t>(df.nLocs));
        df.AddAllRegisters(all);
        all.ForEachMember([&](uint32_t i) { ++reads[i]; });
    }
    for (ExprTree *tree : {s->expr, s->init, s->step})
        if (tree && tree->root)
            TallyReads(df, tree->root, reads, true);
}

// Kinds whose presence keeps an unread assignment's statement: writes,
// transfers of control and stack traffic. A select only reads (its flags or
// its compare), so an unread one goes like any other value.
bool KeepsStatement(ExprNode *root)
{
    bool keeps = false;
    ExprNode::VisitPreOrder(root, [&keeps](ExprNode *n) {
        switch (n->kind) {
        case kExprPreInc:
        case kExprPreDec:
        case kExprPostInc:
        case kExprPostDec:
        case kExprCondGoto:
        case kExprCall:
        case kExprPush:
        case kExprPop:
        case kExprFSave:
        case kExprFRestore:
            keeps = true;
            break;
        case kExprIntrinsic:
            keeps = keeps || IntrinsicHasEffect(n->payload.value);
            break;
        default:
            break;
        }
        return keeps || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return keeps;
}

// An intrinsic with an effect that the assignment's value is: what stays
// of the assignment when nothing reads its target.
bool IsEffectIntrinsic(const ExprNode *value)
{
    return value && value->kind == kExprIntrinsic && IntrinsicHasEffect(value->payload.value);
}

// An assignment of a register or temporary to the very same place.
bool IsSelfCopy(const ExprNode *root)
{
    const ExprNode *l = root->left, *r = root->right;
    if (!l || !r || !IsPlainTarget(l) || !IsPlainTarget(r) || l->kind != kExprLocation || r->kind != kExprLocation)
        return false;
    const Location *a = l->payload.location, *b = r->payload.location;
    if (!a || !b || a->kind != b->kind)
        return false;
    if (a == b)
        return true;
    if (a->kind == kLocRegister)
        return a->reg == b->reg;
    return a->kind == kLocTemp && a->value == b->value;
}

} // namespace

namespace {

// Calls `visit(location, block, statement, root)` for every expression
// statement whose root assigns a register or temporary, blocks and
// statements in order.
template <typename Visit>
void ForEachAssignment(Proc &proc, Visit visit)
{
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            if (!s || s->kind != kStmtExpression || !s->expr || !s->expr->root)
                continue;
            ExprNode *root = s->expr->root;
            if (root->kind != kExprAssign || root->left == root || !IsPlainTarget(root->left) ||
                root->left->kind == kExprTemp)
                continue;
            Location *loc = root->left->payload.location;
            if (!loc || (loc->kind != kLocRegister && loc->kind != kLocTemp))
                continue;
            visit(loc, block, s, root);
        }
    }
}

} // namespace

void DataFlow::CollectAssignments(GrowableArray<Assignment *> &list)
{
    if (!proc)
        return;
    ForEachAssignment(*proc, [&](Location *loc, BasicBlock *block, Statement *s, ExprNode *root) {
        Assignment *a = new Assignment(loc, block, s, root);
        if (!AppendGrowing(list, a))
            delete a;
    });
}

void FindUses(DataFlow &dataFlow, ExprNode *tree, Location *location, BasicBlock *block, Statement *statement,
              GrowableArray<Use *> &list)
{
    const int wanted = dataFlow.Usable() ? dataFlow.LocationIndex(location) : -1;
    if (!tree || wanted < 0)
        return;
    ForEachRead(dataFlow, tree, [&](int index, ExprNode *node) {
        if (index != wanted)
            return;
        Use *use = new Use(location, block, statement, node);
        if (!AppendUse(list, use))
            delete use;
    });
}

void DataFlow::FindUsesOf(Location *location, GrowableArray<Use *> &list)
{
    const int wanted = LocationIndex(location);
    if (!proc || wanted < 0)
        return;
    NestedListIterator it(*proc);
    for (Statement *s = it.Last(); s; s = it.Prev()) {
        BasicBlock *block = it.Block();
        if (s && s->kind == kStmtAssembly) {
            // An untranslated instruction may read any register.
            BitSet all(static_cast<uint32_t>(nLocs));
            AddAllRegisters(all);
            if (static_cast<uint32_t>(wanted) < all.nbits && all.Test(static_cast<uint32_t>(wanted))) {
                Use *use = new Use(location, block, s, nullptr);
                if (!AppendGrowing(list, use))
                    delete use;
            }
        }
        if (s)
            for (ExprTree *tree : {s->expr, s->init, s->step})
                if (tree)
                    FindUses(*this, tree->root, location, block, s, list);
    }
}

bool DataFlow::RemoveDeadAssignments(bool stripCallResults)
{
    std::vector<uint32_t> reads;
    return RemoveDeadAssignments(stripCallResults, reads, false);
}

bool DataFlow::RemoveDeadAssignments(bool stripCallResults, std::vector<uint32_t> &reads, bool readsCurrent)
{
    if (!flagRemoveUnused || !proc || !usable_) {
        reads.clear();
        return false;
    }
    // The assignments as CollectAssignments lists them, kept by value: a
    // record on the heap for each would cost more than the rest of a pass.
    struct Candidate {
        Location *location;
        Statement *statement;
        ExprNode *node;
    };
    // Room for every statement, filled by appending only: its block needs
    // no clearing (nor that of `dropped` below, made with its values).
    std::vector<Candidate, UnclearedAllocator<Candidate>> list;
    size_t statements = 0;
    for (BasicBlock *block : proc->Analysis().blocks)
        if (block)
            statements += static_cast<size_t>(block->statements.Count());
    list.reserve(statements);
    ForEachAssignment(*proc, [&](Location *loc, BasicBlock *, Statement *s, ExprNode *root) {
        list.push_back({loc, s, root});
    });
    // Reads per index, counted in one walk; a removed statement's reads are
    // taken off again, so an earlier assignment it alone read goes too.
    if (!readsCurrent || reads.size() != static_cast<size_t>(nLocs)) {
        reads.assign(static_cast<size_t>(nLocs), 0);
        NestedListIterator it(*proc);
        for (Statement *s = it.Last(); s; s = it.Prev())
            CountStatementReads(*this, s, reads);
    }

    bool changed = false;
    std::vector<uint8_t, UnclearedAllocator<uint8_t>> dropped(static_cast<size_t>(nLocs), 0);
    for (size_t i = list.size(); i-- > 0;) {
        Candidate *a = &list[i];
        const int index = LocationIndex(a->location);
        ExprTree *tree = a->statement->expr;
        ExprNode *root = a->node;
        // A register or temporary assigned to itself ("sp = sp" after the
        // frame pointer's value was put in) changes nothing; a part whose
        // write clears the rest of its register does (mov %eax,%eax clears
        // rax's upper half).
        const Location *target =
            root->left && root->left->kind == kExprLocation ? root->left->payload.location : nullptr;
        const bool clearsRest = target && target->kind == kLocRegister && processor_ &&
                                processor_->GetRootRegister(target->reg) != target->reg && IsWholeWrite(target->reg);
        if (index >= 0 && tree && tree->root == root && IsSelfCopy(root) && !clearsRest) {
            TallyReads(*this, root, reads, false);
            tree->root = nullptr;
            changed = true;
            continue;
        }
        if (index < 0 || reads[static_cast<size_t>(index)] != 0)
            continue;
        if (!tree || tree->root != root)
            continue;
        bool removed = false;
        if (stripCallResults && root->right && root->right->kind == kExprCall) {
            tree->root = root->right;
            removed = true;
        } else if (IsEffectIntrinsic(root->right) && root->right != root) {
            // The port read or time-stamp read happens; its value goes.
            tree->root = root->right;
            removed = true;
        } else if (!KeepsStatement(root)) {
            TallyReads(*this, root, reads, false);
            tree->root = nullptr;
            removed = true;
        }
        if (!removed)
            continue;
        changed = true;
        if (!dropped[static_cast<size_t>(index)]) {
            dropped[static_cast<size_t>(index)] = 1;
            proc->RemoveUse(a->location);
        }
    }
    return RemoveUnreadLocalNames() || changed;
}

namespace {

// The named place a node stands for (a location node of kind name), or
// none.
const Location *NamedPlace(const ExprNode *node)
{
    if (!node || node->kind != kExprLocation || !node->payload.location)
        return nullptr;
    const Location *loc = node->payload.location;
    return loc->kind == kLocName && loc->name.HasBuffer() ? loc : nullptr;
}

} // namespace

bool DataFlow::RemoveUnreadLocalNames()
{
    if (!flagRemoveUnused || !proc || !usable_ || !processor_)
        return false;
    // The assignments that could go: to a named place of the procedure's
    // own, with nothing in their tree that must stay. Most procedures have
    // none, and then the reads need no walk. An untranslated instruction
    // may read any named place: then none goes.
    std::vector<Statement *> candidates;
    for (BasicBlock *block : proc->Analysis().blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            if (!s)
                continue;
            if (s->kind == kStmtAssembly)
                return false;
            if (s->kind != kStmtExpression || !s->expr || !s->expr->root)
                continue;
            ExprNode *root = s->expr->root;
            if (root->kind != kExprAssign || root->left == root)
                continue;
            const Location *loc = NamedPlace(root->left);
            if (loc && processor_->IsProcedureLocalName(loc->name.Text()) && !KeepsStatement(root))
                candidates.push_back(s);
        }
    }
    if (candidates.empty())
        return false;
    // The names of the places the procedure reads: a location node anywhere
    // but as the plain target of an assignment.
    std::unordered_set<std::string> read;
    for (BasicBlock *block : proc->Analysis().blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            if (!s)
                continue;
            for (ExprTree *tree : {s->expr, s->init, s->step}) {
                if (!tree)
                    continue;
                ExprNode::VisitPreOrder(tree->root, [&read](ExprNode *n) {
                    if (n->left == n || n->right == n)
                        return ExprNode::Walk::kSkip;
                    if (const Location *loc = NamedPlace(n)) {
                        read.insert(loc->name.Text());
                        return ExprNode::Walk::kSkip;
                    }
                    return n->kind == kExprAssign && NamedPlace(n->left) ? ExprNode::Walk::kSkipLeft
                                                                         : ExprNode::Walk::kDescend;
                });
            }
        }
    }
    bool changed = false;
    for (Statement *s : candidates) {
        // (A statement met twice is cleared at its first meeting.)
        const Location *loc = s->expr->root ? NamedPlace(s->expr->root->left) : nullptr;
        if (!loc || read.count(loc->name.Text()) != 0)
            continue;
        s->expr->root = nullptr;
        changed = true;
    }
    return changed;
}

namespace {

// Whether a call of the tree carries an argument its convention placed
// in the register of that index.
bool CarriesArgumentIn(const DataFlow &df, ExprNode *tree, int index)
{
    bool carries = false;
    ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
        if (carries || ExprNode::IsPlaceNode(n))
            return ExprNode::Walk::kSkip;
        if (n->kind == kExprCall) {
            const ExprNode *link = n->right;
            for (int guard = 0; link && link != n && guard < DataFlow::kMaxConventionLinks && !carries;
                 ++guard, link = link->right)
                carries = df.RegisterIndex(ConventionLinkRegister(link)) == index;
        }
        return carries ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return carries;
}

bool HoldsCall(ExprNode *tree)
{
    bool call = false;
    ExprNode::VisitPreOrder(tree, [&call](ExprNode *n) {
        call = call || n->kind == kExprCall;
        return call || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return call;
}

} // namespace

bool DataFlow::MayReachCallUnannounced(const BasicBlock *block, int from, int index) const
{
    // Along the block: a call that takes the register as an argument of
    // its own got the value there; a statement that writes the register
    // (no read, since the value is not live) ends it; a call that does
    // not take it, another kind of statement or the block's end may pass
    // it on to a callee that reads it unannounced.
    const int count = block->statements.Count();
    for (int j = from + 1; j < count; ++j) {
        const Statement *s = block->statements.Items()[j];
        if (!s)
            continue;
        if ((s->kind == kStmtExpression || s->kind == kStmtIf) && (!s->expr || !s->expr->root))
            continue;
        if (s->kind != kStmtExpression || !s->expr)
            return true;
        ExprNode *root = s->expr->root;
        if (HoldsCall(root))
            return !CarriesArgumentIn(*this, root, index);
        const BitSet *defs = s->expr->defs;
        if (defs && static_cast<uint32_t>(index) < defs->nbits && defs->Test(static_cast<uint32_t>(index)))
            return false;
    }
    return true;
}

bool DataFlow::RemoveUnreadRegisterValues()
{
    if (!flagRemoveUnused || !proc || !usable_ || !processor_ || proc->LeavesThroughComputedJump())
        return false;
    // The registers the default convention passes arguments in stay while
    // their value may reach a call that does not carry it: a callee whose
    // inputs were not all found still takes what was set up for it.
    std::vector<uint8_t> arguments(static_cast<size_t>(nLocs), 0);
    if (CallingConvention *cc = DefaultConvention())
        for (int reg : ArgumentRegisters(*cc, processor_->pointerSize)) {
            const int index = RegisterIndex(reg);
            if (index >= 0 && index < nLocs)
                arguments[static_cast<size_t>(index)] = 1;
        }
    bool changed = false;
    for (BasicBlock *block : proc->Analysis().blocks) {
        if (!block)
            continue;
        const int count = block->statements.Count();
        for (int i = 0; i < count; ++i) {
            Statement *s = block->statements.Items()[i];
            if (!s || s->kind != kStmtExpression || !s->expr || !s->expr->root)
                continue;
            ExprTree *tree = s->expr;
            ExprNode *root = tree->root;
            if (root->kind != kExprAssign || root->left == root || !IsPlainTarget(root->left) ||
                root->left->kind == kExprTemp)
                continue;
            Location *loc = root->left->payload.location;
            if (!loc || loc->kind != kLocRegister || !tree->liveout)
                continue;
            // The stack pointer comes back to the caller as it was, and its
            // adjustments after a call tell the call's pushed arguments.
            const int index = LocationIndex(loc);
            if (index < 0 || index >= nLocs || index == StackPointerIndex() ||
                static_cast<uint32_t>(index) >= tree->liveout->nbits ||
                tree->liveout->Test(static_cast<uint32_t>(index)) || KeepsStatement(root))
                continue;
            // A value another statement computed with was no set-up for a
            // callee.
            if (arguments[static_cast<size_t>(index)] && !s->operandValue &&
                MayReachCallUnannounced(block, i, index))
                continue;
            tree->root = nullptr;
            changed = true;
        }
    }
    return changed;
}
