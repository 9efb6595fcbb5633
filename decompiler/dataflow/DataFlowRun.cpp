// DataFlow steps: Run in its modes, the single-use substitution, the
// import-slot loads and the call destinations found through variables.
//
// Run:
//   1. the processed calls are forgotten
//   2. renaming mode: merges and versions (DataFlowRename.cpp), then stop
//   3. call arguments from conventions (DataFlowCalls.cpp)
//   4. full mode: register uncoloring, call destinations through
//      variables (may restart)
//   5. repeat: liveness, forward propagation, dead assignments (without
//      stripping call results) while flagIterate and something went
//   6. dead assignments with call results stripped
//   7. flagIterate: single-use substitution
//   8. full mode: a register parameter's incoming value read where the
//      register may have been assigned by name goes through a copy:
//        r = x; ... f(r, IN(r))   =>  t = IN(r); r = x; ... f(r, t)
// Call destinations through variables (full mode), per call noted before
// the single-assignment step (Proc::ComputeFrame) runs:
//   t = c; ... call(t)                 => record (call's address, c)
//   t = *(cast)&__imp__NAME; call(t)   => record (call's address, slot)
// c must lie in a section of the file; a new record sets the restart flag.
// Without such calls only the copies pass their values on:
//   t = u; ... t ...                   => ... u ...   t written once, u a
//                                         register parameter or a temporary
//                                         written once before the copy
// Single-use substitution, per statement s "x = v" (x a register or
// temporary) and the next non-empty statement n:
//   s: x = v; n: ... x ...  =>  s: (empty); n: ... v ...
// when n reads x (any register of its chain) exactly once, x is not live
// after n, and v could take x's place there.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/ExpressionWalk.h"
#include "decompiler/Proc.h"
#include "foundation/GlobalAllocator.h"
#include "foundation/Trace.h"
#include "ir/AnalysisLimit.h"
#include "ircore/BitSet.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/RepeatableWalk.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/FlatMap.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "ir/ProjectServices.h"
#include "ir/Statement.h"
#include "processors/Processor.h"

namespace {

constexpr const char kImportPrefix[] = "__imp__";

// The symbol node under casts and one address-of, or none.
ExprNode *SlotSymbolNode(ExprNode *operand)
{
    operand = DataFlow::UnderCastsAndAddressOf(operand);
    return operand && operand->kind == kExprSymbol ? operand : nullptr;
}

// Reads of the location's index in the tree (write targets excepted),
// counted up to 2. A node linked into the tree twice is read twice: the
// counts of a node's operands are kept, so a shared operand costs one
// walk; a node met again on its own path (a cycle) counts nothing.
int CountReads(const DataFlow &df, const ExprNode *tree, int wanted)
{
    if (!tree)
        return 0;
    struct Frame {
        const ExprNode *node;
        bool expanded;
    };
    FlatMap<const ExprNode *, int> count; // -1 while on the path
    std::vector<Frame> stack{{tree, false}};
    auto isTarget = [](const ExprNode *n) {
        return (n->kind == kExprAssign || n->kind == kExprPop) && n->left &&
               (n->left->kind == kExprLocation || n->left->kind == kExprTemp) &&
               !(n->left->kind == kExprLocation && n->left->payload.location &&
                 (n->left->payload.location->flags & kLocMemory));
    };
    auto countOf = [&count](const ExprNode *n) {
        const int *at = count.Find(n);
        return !at || *at < 0 ? 0 : *at;
    };
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        const ExprNode *n = frame.node;
        if (!frame.expanded) {
            if (count.Find(n))
                continue;
            if (n->kind == kExprTemp || n->kind == kExprLocation || n->kind == kExprParamLocation) {
                count[n] = df.NodeIndex(n) == wanted ? 1 : 0;
                continue;
            }
            count[n] = -1;
            stack.push_back({n, true});
            if (n->right && n->right != n && !count.Find(n->right))
                stack.push_back({n->right, false});
            if (n->left && n->left != n && !isTarget(n) && !count.Find(n->left))
                stack.push_back({n->left, false});
            continue;
        }
        int total = 0;
        if (n->right && n->right != n)
            total += countOf(n->right);
        if (n->left && n->left != n && !isTarget(n))
            total += countOf(n->left);
        count[n] = total > 2 ? 2 : total;
    }
    return countOf(tree);
}

// A call whose callee is a location node (kExprLocation), or a
// dereference of a cast of one.
bool IsCallThroughVariable(const ExprNode *n)
{
    if (n->kind != kExprCall || !n->left || n->left == n)
        return false;
    const ExprNode *callee = n->left;
    if (callee->kind == kExprLocation)
        return true;
    if (callee->kind != kExprDeref || !callee->left || callee->left == callee)
        return false;
    const ExprNode *cast = callee->left;
    return cast->kind == kExprCast && cast->left && cast->left != cast && cast->left->kind == kExprLocation;
}

// The address a resolved callee names: a symbol's address, or the value
// of a constant that lies in a section of the file (a function the file's
// symbols do not name).
bool CalleeDestination(const ExprNode *callee, const BinaryFile *file, Address &destination)
{
    if (!callee)
        return false;
    if (callee->kind == kExprSymbol && callee->payload.symbol) {
        destination = callee->payload.symbol->GetAddress();
        return true;
    }
    if (callee->kind == kExprConstant ||
        (callee->kind == kExprLocation && ExprNode::IsConstant(callee))) {
        const int64_t value = ExprNode::ConstantValue(callee);
        if (value <= 0)
            return false;
        destination = Address(static_cast<uint64_t>(value));
        return file && file->FindSectionByAddress(destination);
    }
    return false;
}

bool IsEmptyExprOrIf(const Statement *s)
{
    return s && (s->kind == kStmtExpression || s->kind == kStmtIf) && (!s->expr || !s->expr->root);
}

} // namespace

ExprNode *DataFlow::UnderCastsAndAddressOf(ExprNode *operand)
{
    bool addressOf = false;
    for (int guard = 0; operand && guard < kMaxTreeDepth; ++guard) {
        if (operand->kind == kExprCast) {
            operand = operand->left;
        } else if (operand->kind == kExprAddressOf && !addressOf) {
            addressOf = true;
            operand = operand->left;
        } else {
            return operand;
        }
    }
    return nullptr;
}

Symbol *DataFlow::FindImportedProc(ExprNode *node, const char *name)
{
    if (!node || !name)
        return nullptr;
    const size_t prefix = sizeof kImportPrefix - 1;
    const char *bare = std::strncmp(name, kImportPrefix, prefix) == 0 ? name + prefix : name;
    Symbol *found = nullptr;
    if (proc && proc->file) {
        GrowableArray<Symbol *> symbols;
        proc->file->symbols.FindSymbols(bare, symbols);
        for (Symbol *s : symbols)
            if (s && s->kind == kSymFunction) {
                found = s;
                break;
            }
    }
    if (!found)
        if (ProjectServices *services = GetProjectServices())
            found = services->FindProcInOtherFiles(bare);
    if (!found)
        return nullptr;
    node->Init(kExprSymbol);
    node->payload.symbol = found;
    return found;
}

bool DataFlow::IsImportCall(ExprNode *node)
{
    if (!node || node->kind != kExprDeref)
        return false;
    ExprNode *symbol = SlotSymbolNode(node->left);
    if (!symbol || !symbol->payload.symbol || symbol->payload.symbol->kind != kSymVariable)
        return false;
    const char *name = symbol->payload.symbol->NameText();
    if (std::strncmp(name, kImportPrefix, sizeof kImportPrefix - 1) != 0)
        return false;
    return FindImportedProc(node, name) != nullptr;
}

namespace {

// Whether statement `i` of block `from` may be followed by statement
// `index` of block `to`: later in the same block, or in a block reached
// over the successors.
bool LeadsTo(const BasicBlock *from, int i, const BasicBlock *to, int index)
{
    if (from == to && i < index)
        return true;
    std::unordered_set<const BasicBlock *> seen;
    std::vector<const BasicBlock *> work{from};
    while (!work.empty()) {
        const BasicBlock *b = work.back();
        work.pop_back();
        for (const BasicBlock *next : b->successors) {
            if (next == to)
                return true;
            if (next && seen.insert(next).second)
                work.push_back(next);
        }
    }
    return false;
}

} // namespace

ExprNode *DataFlow::ImportLoadedOnce(const ExprNode *reg, const BasicBlock *block, int index)
{
    const Location *where = reg && ExprNode::IsRegister(reg) ? reg->payload.location : nullptr;
    if (!proc || !processor_ || !block || !where || where->kind != kLocRegister)
        return nullptr;
    const int root = processor_->GetRootRegister(where->reg);
    const ExprNode *value = nullptr;
    const BasicBlock *home = nullptr;
    int homeIndex = -1;
    int writes = 0;
    std::vector<ExprNode *> nodes;
    for (BasicBlock *b : proc->Analysis().blocks) {
        if (!b)
            continue;
        for (int i = 0; i < b->statements.Count(); ++i) {
            Statement *s = b->statements.At(i);
            if (s && s->kind == kStmtAssembly)
                return nullptr; // may write anything
            nodes.clear();
            ForEachExpressionInStatement(s, [&nodes](ExprNode *tree) {
                ExprNode::AppendPreOrder(tree, nodes);
                return tree;
            });
            for (const ExprNode *n : nodes) {
                const bool writesOperand = n->kind == kExprAssign || n->kind == kExprPop ||
                                           (n->kind >= kExprPreInc && n->kind <= kExprPostDec);
                const ExprNode *target = writesOperand && n->left != n ? n->left : nullptr;
                if (!target || !ExprNode::IsRegister(target) || ExprNode::IsMemoryReference(target) ||
                    processor_->GetRootRegister(target->payload.location->reg) != root)
                    continue;
                // A write from which no path leads to the call (the
                // epilogue's pop that restores the register) changes
                // nothing there.
                if (!LeadsTo(b, i, block, index))
                    continue;
                if (++writes > 1 || n->kind != kExprAssign || !n->right || n->right == n)
                    return nullptr;
                value = n->right;
                home = b;
                homeIndex = i;
            }
        }
    }
    if (!value)
        return nullptr;
    // The write comes first in the call's block, or its block dominates
    // the call's (along the chain of immediate dominators).
    bool before = home == block && homeIndex < index;
    const BasicBlock *up = block->idom;
    for (int guard = 0; !before && up && home != block && guard < 1 << 20; ++guard, up = up->idom)
        before = up == home;
    if (!before)
        return nullptr;
    // A load the propagation already made the function's symbol, or the
    // load itself.
    if (value->kind == kExprSymbol && value->payload.symbol && value->payload.symbol->kind == kSymFunction &&
        !value->left && !value->right) {
        ExprNode *symbol = ExprNode::CopyTree(value, true);
        return symbol;
    }
    if (value->kind != kExprDeref)
        return nullptr;
    ExprNode *load = ExprNode::CopyTree(value, true);
    return load && IsImportCall(load) ? load : nullptr;
}

int DataFlow::FindAddressTakenLocals()
{
    if (!proc)
        return 0;
    // Every node of every expression statement, as BuildCallTree lists
    // them, with the statement each came from.
    GrowableArray<Statement *> statements;
    proc->CollectCalls(statements);
    // Filled by appending only, so its blocks need no clearing.
    std::vector<ExprNode *, UnclearedAllocator<ExprNode *>> gathered;
    // Where each statement's nodes begin among those gathered: a node
    // belongs to the last statement that begins at or before it.
    std::vector<std::pair<size_t, Statement *>> starts;
    for (Statement *s : statements) {
        if (!s || s->kind != kStmtExpression || !s->expr)
            continue;
        starts.emplace_back(gathered.size(), s);
        ExprNode::VisitPreOrder(s->expr->root, [&gathered](ExprNode *node) {
            gathered.push_back(node);
            return ExprNode::Walk::kDescend;
        });
    }
    if (gathered.size() > static_cast<size_t>(INT32_MAX))
        return 0;
    GrowableArray<ExprNode *> nodes;
    nodes.Reserve(static_cast<int>(gathered.size()));
    for (ExprNode *n : gathered)
        nodes.Append(n);
    // Calls through a variable: the callee a location node, or a
    // dereference of a cast of one; from the last node to the first.
    std::vector<std::pair<ExprNode *, Statement *>> noted;
    NodeSet seen;
    size_t owner = starts.size();
    for (int i = nodes.Count() - 1; i >= 0; --i) {
        while (owner > 0 && starts[owner - 1].first > static_cast<size_t>(i))
            --owner;
        ExprNode *n = nodes.At(i);
        if (n && owner > 0 && IsCallThroughVariable(n) && seen.Insert(n))
            noted.emplace_back(n, starts[owner - 1].second);
    }
    // Copies of register parameters and of temporaries written once pass
    // their values on: the copies are left unread for the dead-assignment
    // removal below.
    if (noted.empty()) {
        proc->ComputeFrame(nodes, true);
        return 0;
    }
    // Temporaries written once with a constant or an import pointer go
    // into their uses: such a callee now names its destination.
    proc->ComputeFrame(nodes);
    bool recorded = false;
    for (const auto &call : noted) {
        Address destination;
        if (!CalleeDestination(call.first->left, proc->file, destination))
            continue;
        if (proc->RecordCallDest(call.second->address, destination))
            recorded = true;
    }
    if (!recorded)
        return 0;
    proc->flags |= kProcRestart;
    return 1;
}

void DataFlow::SubstituteSingleUses()
{
    if (!proc)
        return;
    for (BasicBlock *block : proc->Analysis().blocks) {
        if (!block)
            continue;
        const int count = block->statements.Count();
        for (int i = 0; i < count; ++i) {
            Statement *s = block->statements.Items()[i];
            if (!s || (s->kind != kStmtExpression && s->kind != kStmtIf) || !s->expr || !s->expr->root)
                continue;
            ExprNode *root = s->expr->root;
            if (root->kind != kExprAssign || root->left == root || !root->left ||
                root->left->kind != kExprLocation || !ExprNode::IsRegisterOrStack(root->left) ||
                (root->left->payload.location->flags & kLocMemory))
                continue;
            Location *loc = root->left->payload.location;
            const int index = LocationIndex(loc);
            if (index < 0)
                continue;
            Statement *next = nullptr;
            for (int j = i + 1; j < count && !next; ++j) {
                Statement *candidate = block->statements.Items()[j];
                if (!IsEmptyExprOrIf(candidate))
                    next = candidate;
            }
            if (!next || (next->kind != kStmtExpression && next->kind != kStmtIf) || !next->expr ||
                !next->expr->root)
                continue;
            ExprTree *tree = next->expr;
            if (!tree->liveout || static_cast<uint32_t>(index) >= tree->liveout->nbits ||
                tree->liveout->Test(static_cast<uint32_t>(index)))
                continue;
            if (CountReads(*this, tree->root, index) != 1)
                continue;
            // Only this statement's value may arrive: no definition from
            // elsewhere slips in.
            ClearDefs();
            if (!RecordDef(loc, root->right, s))
                continue;
            const uint64_t before = substitutions;
            tree->root = SubstituteUses(tree->root, next);
            ClearDefs();
            if (substitutions != before)
                s->expr->root = nullptr;
        }
    }
}

int DataFlow::Run()
{
    processedCalls.Clear();
    if (flagRename)
        return RunRenamingMode();
    if (!proc || !usable_)
        return 0;
    CreateCallArguments();
    if (flagFull) {
        UncolorRegisters();
        SizeLocationTable();
        if (int restart = FindAddressTakenLocals())
            return restart;
        if (!usable_)
            return 0;
    }
    bool removed = false;
    // Each further round follows a round that removed an assignment.
    int64_t statements = 0;
    for (const BasicBlock *block : proc->Analysis().blocks)
        statements += block ? block->statements.Count() : 0;
    PassLimit rounds("dead-assignment rounds", PassLimit::ForSize(statements));
    // The reads per index the last dead-assignment pass left; when that
    // pass changed nothing they still count the statements, and the pass
    // that strips call results (nothing runs in between) starts from them.
    std::vector<uint32_t> reads;
    bool readsCurrent = false;
    do {
        rounds.Next();
        ClearDefs();
        if (!ComputeLiveness())
            return 0;
        proc->TraceDump("------- Output from Liveness Analysis --------\n");
        PropagateForward();
        proc->TraceDump("------- Before Dead Assignment Removal --------\n");
        removed = flagIterate && RemoveDeadAssignments(false, reads, false);
        readsCurrent = flagIterate && !removed;
    } while (removed);
    int result = RemoveDeadAssignments(true, reads, readsCurrent) ? 1 : 0;
    if (!flagIterate)
        return result;
    // The live-out sets must describe the statements as they are now.
    if (!ComputeLiveness())
        return result;
    // A register value no path reads (read elsewhere, so still counted).
    if (RemoveUnreadRegisterValues()) {
        result = 1;
        if (!ComputeLiveness())
            return result;
    }
    SubstituteSingleUses();
    if (flagFull && KeepIncomingApart())
        result = 1;
    return result;
}

bool DataFlow::KeepIncomingApart()
{
    // Register indices only: the sets below stay the processor's size
    // however many temporaries the procedure has.
    const int registers = std::min(nLocs, nRegs + regBase);
    if (!proc || proc->Analysis().blocks.IsEmpty() || registers <= 0)
        return false;
    BasicBlock *entry = proc->Analysis().blocks.Items()[0];
    if (!entry)
        return false;
    auto incomingIndex = [&](const ExprNode *n) -> int {
        if (!n || n->kind != kExprParamLocation || !n->payload.location)
            return -1;
        const Location *loc = n->payload.location;
        if (loc->kind != kLocRegister || (loc->flags & kLocMemory))
            return -1;
        const int index = LocationIndex(loc);
        return index < registers ? index : -1;
    };
    auto namedWrite = [&](const Statement *s) -> int {
        const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
        if (!root || (root->kind != kExprAssign && root->kind != kExprPop) || !root->left || root->left == root ||
            root->left->kind != kExprLocation)
            return -1;
        const Location *loc = root->left->payload.location;
        if (!loc || loc->kind != kLocRegister || (loc->flags & kLocMemory))
            return -1;
        const int index = LocationIndex(loc);
        return index < registers ? index : -1;
    };
    // Only a register assigned by name somewhere can be mistaken.
    bool any = false;
    for (BasicBlock *block : proc->Analysis().blocks)
        if (block)
            for (Statement *s : block->statements)
                any = any || namedWrite(s) >= 0;
    if (!any)
        return false;
    // Which of those registers some path may have assigned on the way to
    // each block's start (an assignment's own reads come before its write).
    const std::vector<BasicBlock *> blocks(proc->Analysis().blocks.begin(), proc->Analysis().blocks.end());
    std::unordered_map<const BasicBlock *, size_t> order;
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i])
            order.emplace(blocks[i], i);
    const size_t width = static_cast<size_t>(registers);
    std::vector<std::vector<uint8_t>> reachIn(blocks.size(), std::vector<uint8_t>(width, 0));
    std::vector<uint8_t> queued(blocks.size(), 1);
    std::vector<size_t> work;
    for (size_t i = blocks.size(); i-- > 0;)
        work.push_back(i);
    while (!work.empty()) {
        const size_t i = work.back();
        work.pop_back();
        queued[i] = 0;
        BasicBlock *block = blocks[i];
        if (!block)
            continue;
        std::vector<uint8_t> out = reachIn[i];
        for (Statement *s : block->statements) {
            const int index = namedWrite(s);
            if (index >= 0)
                out[static_cast<size_t>(index)] = 1;
        }
        for (BasicBlock *next : block->successors) {
            auto it = next ? order.find(next) : order.end();
            if (it == order.end())
                continue;
            std::vector<uint8_t> &in = reachIn[it->second];
            bool grew = false;
            for (size_t k = 0; k < width; ++k)
                if (out[k] && !in[k])
                    in[k] = 1, grew = true;
            if (grew && !queued[it->second]) {
                queued[it->second] = 1;
                work.push_back(it->second);
            }
        }
    }
    // Reads of the incoming value where the register may hold another.
    std::vector<std::pair<ExprNode *, int>> moved;
    NodeSet seen;
    for (size_t i = 0; i < blocks.size(); ++i) {
        BasicBlock *block = blocks[i];
        if (!block)
            continue;
        std::vector<uint8_t> &overwritten = reachIn[i];
        for (Statement *s : block->statements) {
            if (!s || (s->kind != kStmtExpression && s->kind != kStmtIf) || !s->expr)
                continue;
            // A read met again is in `seen`: the reads are listed in the
            // order they are first met, however often the walk meets them.
            VisitPreOrderRepeatable(
                s->expr->root,
                [&](ExprNode *n) {
                    const int index = incomingIndex(n);
                    if (index < 0)
                        return ExprNode::Walk::kDescend;
                    if (overwritten[static_cast<size_t>(index)] && seen.Insert(n))
                        moved.emplace_back(n, index);
                    return ExprNode::Walk::kSkip;
                },
                [] {});
            const int index = namedWrite(s);
            if (index >= 0)
                overwritten[static_cast<size_t>(index)] = 1;
        }
    }
    if (moved.empty())
        return false;
    // One temporary per register, copied at the very start.
    std::unordered_map<int, Location *> temps;
    for (const auto &entryRead : moved) {
        ExprNode *n = entryRead.first;
        Location *&temp = temps[entryRead.second];
        if (!temp) {
            Location *place = n->payload.location;
            temp = proc->NewTempLocation();
            temp->size = place->size;
            proc->NoteLocation(temp);
            ExprNode *target = proc->NewExprNode(kExprLocation);
            target->payload.location = temp;
            target->size = place->size;
            ExprNode *incoming = proc->NewExprNode(kExprParamLocation);
            incoming->payload.location = place;
            incoming->size = place->size;
            ExprNode *assign = proc->NewExprNode(kExprAssign);
            assign->left = target;
            assign->right = incoming;
            assign->size = place->size;
            Statement *copy = proc->NewStatement(kStmtExpression);
            copy->address = proc->Entry();
            copy->expr = proc->NewExprTree(assign);
            entry->statements.InsertAt(0, copy);
        }
        n->kind = kExprLocation;
        n->payload.location = temp;
    }
    proc->TraceDump("------- Incoming Values Kept Apart --------\n");
    return true;
}

namespace {

// Runs one propagation step of the procedure and drops the object it left.
template <typename Step>
int RunAndRelease(Proc *proc, Step step)
{
    if (!proc)
        return 0;
    const int result = step(*proc);
    delete proc->Analysis().dataFlow;
    proc->Analysis().dataFlow = nullptr;
    return result;
}

} // namespace

int DataFlow::PropagateTemps(Proc *proc)
{
    return RunAndRelease(proc, [](Proc &p) { return p.PropagateTemps(); });
}

int DataFlow::PropagateExpressions(Proc *proc, int optLevel)
{
    return RunAndRelease(proc, [optLevel](Proc &p) { return p.PropagateExpressions(optLevel); });
}
