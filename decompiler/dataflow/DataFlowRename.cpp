// The renaming mode of the data-flow analysis: every definition of a
// register gets a temporary of its own, and where versions meet at a
// control-flow merge a merge statement joins them:
//   B1: eax = 1            B1: t1 = 1
//   B2: eax = 2            B2: t2 = 2
//   B3: f(eax)        =>   B3: (t3) := (t1, t2); f(t3)
// Merges sit in the iterated dominance frontiers of each register's
// definitions (assignments and pops), with one operand per predecessor;
// versions are given walking the dominator tree (an explicit stack). A
// register read where no version reaches keeps its name: it holds what it
// held on entry.
//
// Renamed are the registers that no other register contains, that every
// reference names directly, that no call reads or changes behind the
// statements' backs and that no bare return reads; nothing is renamed in a
// procedure holding a statement other than expression statements, or
// whose entry block has predecessors (no edge carries the entry values
// into its merges).
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "decompiler/dataflow/RegisterUncolor.h"
#include "ir/Statement.h"
#include "ircore/TempCounter.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// One version of a register and its temporary.
struct VersionRecord {
    int reg;
    int version;
    Location *temp;
};

// File-level state of one renaming (not reentrant).
struct RenameState {
    std::vector<std::vector<int32_t>> stacks;     // per register: record indices, current last
    std::vector<int32_t> counters;                // per register: next version
    std::vector<VersionRecord> records;
    std::unordered_map<int64_t, int32_t> byTemp;  // temporary number -> record
    std::vector<uint8_t> eligible;                // per register: renamed at all
    std::unordered_set<const Statement *> merges; // the merge statements placed
    RegisterScan *scan = nullptr;
};

RenameState &Renaming()
{
    static RenameState state;
    return state;
}

bool IsMergeStatement(const Statement *s)
{
    return s && s->kind == kStmtExpression && s->expr && s->expr->root && s->expr->root->kind == kExprMerge;
}

// The root register of a register location node that the renaming
// handles; -1 for any other node.
int EligibleRegister(const ExprNode *node)
{
    RenameState &state = Renaming();
    if (!node || node->kind != kExprLocation || !node->payload.location || !state.scan)
        return -1;
    const Location *loc = node->payload.location;
    if (loc->kind != kLocRegister)
        return -1;
    const int root = state.scan->Root(loc->reg);
    if (root < 0 || root >= static_cast<int>(state.eligible.size()) || !state.eligible[static_cast<size_t>(root)])
        return -1;
    return root;
}

// Operand k of a merge: the k-th element of its argument-list chain.
ExprNode *MergeOperand(ExprNode *merge, int k)
{
    ExprNode *link = merge->right;
    for (int i = 0; i < k && link && link->kind == kExprSequence; ++i)
        link = link->right;
    if (!link || link == merge)
        return nullptr;
    return link->kind == kExprSequence ? link->left : link;
}

bool IsPlainRegisterNode(const ExprNode *node)
{
    return EligibleRegister(node) >= 0 && !(node->payload.location->flags & kLocMemory);
}

} // namespace

int DataFlow::RunRenamingMode()
{
    if (!proc || !processor_ || proc->blocks.IsEmpty() || !proc->blocks.Items()[0])
        return 0;
    BasicBlock *entry = proc->blocks.Items()[0];
    RegisterScan scan(*proc, processor_);
    scan.ScanProcedure();
    if (!scan.onlyExpressions || !entry->predecessors.IsEmpty())
        return 0;
    RenameState &state = Renaming();
    state.scan = &scan;
    // New temporaries are numbered above every one the statements hold.
    if (hasTemps_ && highTemp_ > proc->maxTemp)
        proc->maxTemp = highTemp_ < INT32_MAX ? static_cast<int32_t>(highTemp_) : INT32_MAX;
    const size_t count = static_cast<size_t>(scan.nRegs);
    state.eligible.assign(count, 0);
    const int sp = scan.Root(processor_->GetSPRegister());
    for (int r = 0; r < scan.nRegs; ++r) {
        if (r == sp || !scan.IsRoot(r) || scan.unsafe[static_cast<size_t>(r)])
            continue;
        bool hidden = false;
        for (const RegisterAccess &access : scan.byRegister[static_cast<size_t>(r)])
            hidden = hidden || (access.flags & (kRefKeepUse | kRefKeepDef));
        state.eligible[static_cast<size_t>(r)] = hidden ? 0 : 1;
    }
    state.stacks.assign(count, {});
    state.counters.assign(count, 0);
    CollectAssignments(assignments);
    PlaceMergeNodes();
    BasicBlock::ClearVisited(proc->blocks);
    RenameVariables(entry);
    FreeRenameState();
    return 0;
}

void DataFlow::PlaceMergeNodes()
{
    RenameState &state = Renaming();
    const size_t count = state.eligible.size();
    // The blocks defining each register: the collected assignments, and
    // the pops (a pop defines its register too).
    std::vector<std::vector<BasicBlock *>> defBlocks(count);
    std::unordered_map<const BasicBlock *, std::vector<int>> defined; // block -> registers it defines
    auto note = [&](BasicBlock *block, const ExprNode *target) {
        if (!IsPlainRegisterNode(target))
            return;
        const int r = EligibleRegister(target);
        std::vector<int> &regs = defined[block];
        if (std::find(regs.begin(), regs.end(), r) != regs.end())
            return;
        regs.push_back(r);
        defBlocks[static_cast<size_t>(r)].push_back(block);
    };
    for (Assignment *a : assignments)
        if (a && a->node)
            note(a->block, a->node->left);
    for (BasicBlock *block : proc->blocks)
        if (block)
            for (Statement *s : block->statements)
                if (s && s->kind == kStmtExpression && s->expr && s->expr->root &&
                    s->expr->root->kind == kExprPop && s->expr->root->left != s->expr->root)
                    note(block, s->expr->root->left);

    for (size_t r = 0; r < count; ++r) {
        if (defBlocks[r].empty())
            continue;
        Register *descriptor = processor_->GetRegister(static_cast<int>(r));
        const uint8_t size = descriptor && descriptor->width >= 8 && descriptor->width / 8 <= 255
                                 ? static_cast<uint8_t>(descriptor->width / 8)
                                 : 4;
        auto registerNode = [&]() {
            Location *loc = proc->NewLocation(kLocRegister);
            loc->reg = static_cast<uint16_t>(r);
            loc->size = size;
            ExprNode *node = proc->NewExprNode(kExprLocation);
            node->payload.location = loc;
            node->size = size;
            return node;
        };
        std::unordered_set<const BasicBlock *> hasMerge;
        std::unordered_set<const BasicBlock *> inWork(defBlocks[r].begin(), defBlocks[r].end());
        std::vector<BasicBlock *> work(defBlocks[r].begin(), defBlocks[r].end());
        while (!work.empty()) {
            BasicBlock *x = work.back();
            work.pop_back();
            for (BasicBlock *t : x->frontier) {
                if (!t || !hasMerge.insert(t).second)
                    continue;
                // "(REG) := (REG, REG ...)", one operand per predecessor,
                // chained as an argument list is (the last operand the
                // last link's right).
                ExprNode *chain = nullptr;
                for (int k = t->predecessors.Count() - 1; k >= 0; --k) {
                    if (!chain) {
                        chain = registerNode();
                        continue;
                    }
                    ExprNode *link = proc->NewExprNode(kExprSequence);
                    link->left = registerNode();
                    link->right = chain;
                    chain = link;
                }
                ExprNode *merge = proc->NewExprNode(kExprMerge);
                merge->left = registerNode();
                merge->right = chain;
                merge->size = size;
                Statement *s = proc->NewStatement(kStmtExpression);
                s->expr = proc->NewExprTree(merge);
                if (!t->statements.IsEmpty() && t->statements.Items()[0])
                    s->address = t->statements.Items()[0]->address;
                t->statements.InsertAt(0, s);
                state.merges.insert(s);
                // The merge defines the register in t as well.
                if (inWork.insert(t).second)
                    work.push_back(t);
            }
        }
    }
}

void DataFlow::RenameDefinition(ExprNode *node)
{
    const int r = EligibleRegister(node);
    if (r < 0 || (node->payload.location->flags & kLocMemory))
        return;
    RenameState &state = Renaming();
    const int version = state.counters[static_cast<size_t>(r)]++;
    // Numbered above every temporary of the procedure and of the counter.
    const int32_t number = std::max(gTempCounter, proc->maxTemp);
    if (number == INT32_MAX)
        return;
    Location *temp = proc->NewLocation(kLocTemp);
    temp->value = number + 1;
    temp->size = node->size > 0 && node->size <= 255 ? static_cast<uint8_t>(node->size)
                                                     : node->payload.location->size;
    gTempCounter = number + 1;
    proc->NoteLocation(temp);
    state.byTemp[temp->value] = static_cast<int32_t>(state.records.size());
    state.stacks[static_cast<size_t>(r)].push_back(static_cast<int32_t>(state.records.size()));
    state.records.push_back({r, version, temp});
    node->payload.location = temp;
}

void DataFlow::RenameUses(ExprNode *tree)
{
    if (!tree)
        return;
    RenameState &state = Renaming();
    std::vector<ExprNode *> stack{tree};
    NodeSet seen;
    while (!stack.empty()) {
        ExprNode *n = stack.back();
        stack.pop_back();
        if (!seen.Insert(n))
            continue;
        const int r = EligibleRegister(n);
        if (r >= 0) {
            const std::vector<int32_t> &versions = state.stacks[static_cast<size_t>(r)];
            if (versions.empty())
                continue;
            Location *temp = state.records[static_cast<size_t>(versions.back())].temp;
            Location *old = n->payload.location;
            if (old->flags & kLocMemory) {
                Location *memory = temp->CopyTo(proc->NewLocation(kLocTemp));
                memory->flags = old->flags;
                memory->aux = old->aux;
                temp = memory;
            }
            n->payload.location = temp;
            continue;
        }
        if (n->kind == kExprParamLocation || n->kind == kExprLocation)
            continue;
        if (n->right && n->right != n)
            stack.push_back(n->right);
        if (n->left && n->left != n)
            stack.push_back(n->left);
    }
}

void DataFlow::RenameVariables(BasicBlock *block)
{
    // Each frame: a block and whether its children were pushed already.
    std::vector<std::pair<BasicBlock *, bool>> stack;
    stack.emplace_back(block, false);
    while (!stack.empty()) {
        BasicBlock *b = stack.back().first;
        if (stack.back().second) {
            stack.pop_back();
            RenameBlockDefinitions(b);
            continue;
        }
        if (!b || b->visited) {
            stack.pop_back();
            continue;
        }
        b->visited = 1;
        stack.back().second = true;
        for (Statement *s : b->statements)
            if (IsMergeStatement(s))
                RenameDefinition(s->expr->root->left);
        for (Statement *s : b->statements) {
            if (!s || s->kind != kStmtExpression || !s->expr || !s->expr->root || IsMergeStatement(s))
                continue;
            ExprNode *root = s->expr->root;
            if ((root->kind == kExprAssign || root->kind == kExprPop) && root->left != root) {
                if (root->right != root)
                    RenameUses(root->right);
                if (IsPlainRegisterNode(root->left))
                    RenameDefinition(root->left);
                else
                    RenameUses(root->left); // a store through a register reads it
            } else {
                RenameUses(root);
            }
        }
        FillSuccessorMerges(b);
        for (int k = b->domChildren.Count() - 1; k >= 0; --k)
            stack.emplace_back(b->domChildren.Items()[k], false);
    }
}

void DataFlow::FillSuccessorMerges(BasicBlock *block)
{
    RenameState &state = Renaming();
    for (int j = 0; j < block->successors.Count(); ++j) {
        BasicBlock *s = block->successors.Items()[j];
        bool seen = false;
        for (int i = 0; i < j && !seen; ++i)
            seen = block->successors.Items()[i] == s;
        if (!s || seen)
            continue;
        for (int k = 0; k < s->predecessors.Count(); ++k) {
            if (s->predecessors.Items()[k] != block)
                continue;
            for (Statement *m : s->statements) {
                if (!IsMergeStatement(m))
                    break;
                ExprNode *merge = m->expr->root;
                const Location *left = merge->left ? merge->left->payload.location : nullptr;
                int r = left && left->kind == kLocTemp ? FindRenamedLocation(left) : EligibleRegister(merge->left);
                if (r < 0)
                    continue;
                ExprNode *operand = MergeOperand(merge, k);
                const std::vector<int32_t> &versions = state.stacks[static_cast<size_t>(r)];
                if (!operand || operand->kind != kExprLocation || versions.empty())
                    continue; // no version on this edge: the register's entry value
                operand->payload.location = state.records[static_cast<size_t>(versions.back())].temp;
            }
        }
    }
}

void DataFlow::RenameBlockDefinitions(BasicBlock *block)
{
    RenameState &state = Renaming();
    for (Statement *s : block->statements) {
        if (!s || s->kind != kStmtExpression || !s->expr || !s->expr->root)
            continue;
        ExprNode *root = s->expr->root;
        if (root->kind != kExprAssign && root->kind != kExprPop && root->kind != kExprMerge)
            continue;
        const Location *left = root->left && root->left != root && root->left->kind == kExprLocation
                                   ? root->left->payload.location
                                   : nullptr;
        if (!left || left->kind != kLocTemp)
            continue;
        const int r = FindRenamedLocation(left);
        if (r >= 0 && !state.stacks[static_cast<size_t>(r)].empty())
            state.stacks[static_cast<size_t>(r)].pop_back();
    }
}

int DataFlow::FindRenamedLocation(const Location *location)
{
    RenameState &state = Renaming();
    if (!location || location->kind != kLocTemp)
        return -1;
    auto at = state.byTemp.find(location->value);
    return at == state.byTemp.end() ? -1 : state.records[static_cast<size_t>(at->second)].reg;
}

void DataFlow::FreeRenameState()
{
    RenameState &state = Renaming();
    std::vector<std::vector<int32_t>>().swap(state.stacks);
    std::vector<int32_t>().swap(state.counters);
    std::vector<VersionRecord>().swap(state.records);
    std::unordered_map<int64_t, int32_t>().swap(state.byTemp);
    std::vector<uint8_t>().swap(state.eligible);
    std::unordered_set<const Statement *>().swap(state.merges);
    state.scan = nullptr;
    for (int i = assignments.Count() - 1; i >= 0; --i)
        delete assignments.Items()[i];
    assignments.Clear();
}
