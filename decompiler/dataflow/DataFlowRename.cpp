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

bool IsMergeStatement(const Statement *s)
{
    return s && s->kind == kStmtExpression && s->expr && s->expr->root && s->expr->root->kind == kExprMerge;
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

// One run of the renaming mode over a procedure whose scan allows it: the
// registers renamed, their version stacks and counters and the versions
// made. Made for one run; nothing of it outlives the run.
class RegisterRenamer {
public:
    RegisterRenamer(DataFlow &dataFlow, const RegisterScan &scan, Processor &cpu);
    RegisterRenamer(const RegisterRenamer &) = delete;
    RegisterRenamer &operator=(const RegisterRenamer &) = delete;

    // Register assignments collected, merges placed, versions from the
    // entry block, the data flow's assignments deleted.
    void Run(BasicBlock *entry);

private:
    // The root register of a register location node that the renaming
    // handles; -1 for any other node.
    int EligibleRegister(const ExprNode *node) const;
    bool IsPlainRegisterNode(const ExprNode *node) const;
    // Merge statements "REG := (REG, REG ...)" at the front of the blocks
    // of the iterated dominance frontier of each register's definitions.
    void PlaceMergeNodes();
    // Versions the definitions and uses of the block and of its
    // dominator-tree descendants.
    void RenameVariables(BasicBlock *block);
    // A definition: a new version of its register, a new temporary in the
    // node.
    void RenameDefinition(ExprNode *node);
    // Reads of registers that have a current version get its temporary.
    void RenameUses(ExprNode *tree);
    // The operands of the successors' merges that come from this block.
    void FillSuccessorMerges(BasicBlock *block);
    // Pops the versions the block's definitions pushed.
    void RenameBlockDefinitions(BasicBlock *block);
    // The register of the version record whose temporary is the
    // location; -1 when none is.
    int FindRenamedLocation(const Location *location) const;

    DataFlow &dataFlow_;
    Proc &proc_;
    Processor &cpu_;
    const RegisterScan &scan_;
    std::vector<std::vector<int32_t>> stacks_;    // per register: record indices, current last
    std::vector<int32_t> counters_;               // per register: next version
    std::vector<VersionRecord> records_;
    std::unordered_map<int64_t, int32_t> byTemp_; // temporary number -> record
    std::vector<uint8_t> eligible_;               // per register: renamed at all
};

RegisterRenamer::RegisterRenamer(DataFlow &dataFlow, const RegisterScan &scan, Processor &cpu)
    : dataFlow_(dataFlow), proc_(*dataFlow.proc), cpu_(cpu), scan_(scan)
{
    const size_t count = static_cast<size_t>(scan.nRegs);
    eligible_.assign(count, 0);
    const int sp = scan.Root(cpu.GetSPRegister());
    for (int r = 0; r < scan.nRegs; ++r) {
        if (r == sp || !scan.IsRoot(r) || scan.unsafe[static_cast<size_t>(r)])
            continue;
        bool hidden = false;
        for (const RegisterAccess &access : scan.byRegister[static_cast<size_t>(r)])
            hidden = hidden || (access.flags & (kRefKeepUse | kRefKeepDef | kRefPartRead | kRefPartWrite));
        eligible_[static_cast<size_t>(r)] = hidden ? 0 : 1;
    }
    stacks_.assign(count, {});
    counters_.assign(count, 0);
}

int RegisterRenamer::EligibleRegister(const ExprNode *node) const
{
    if (!node || node->kind != kExprLocation || !node->payload.location)
        return -1;
    const Location *loc = node->payload.location;
    if (loc->kind != kLocRegister)
        return -1;
    const int root = scan_.Root(loc->reg);
    if (root < 0 || root >= static_cast<int>(eligible_.size()) || !eligible_[static_cast<size_t>(root)])
        return -1;
    return root;
}

bool RegisterRenamer::IsPlainRegisterNode(const ExprNode *node) const
{
    return EligibleRegister(node) >= 0 && !(node->payload.location->flags & kLocMemory);
}

void RegisterRenamer::Run(BasicBlock *entry)
{
    GrowableArray<Assignment *> &assignments = dataFlow_.assignments;
    dataFlow_.CollectAssignments(assignments);
    PlaceMergeNodes();
    BasicBlock::ClearVisited(proc_.Analysis().blocks);
    RenameVariables(entry);
    for (int i = assignments.Count() - 1; i >= 0; --i)
        delete assignments.Items()[i];
    assignments.Clear();
}

} // namespace

int DataFlow::RunRenamingMode()
{
    if (!proc || !processor_ || proc->Analysis().blocks.IsEmpty() || !proc->Analysis().blocks.Items()[0])
        return 0;
    BasicBlock *entry = proc->Analysis().blocks.Items()[0];
    RegisterScan scan(*proc, processor_);
    scan.ScanProcedure();
    if (!scan.onlyExpressions || !entry->predecessors.IsEmpty())
        return 0;
    // New temporaries are numbered above every one the statements hold.
    if (hasTemps_ && highTemp_ > proc->Analysis().maxTemp)
        proc->Analysis().maxTemp = highTemp_ < INT32_MAX ? static_cast<int32_t>(highTemp_) : INT32_MAX;
    RegisterRenamer(*this, scan, *processor_).Run(entry);
    return 0;
}

void RegisterRenamer::PlaceMergeNodes()
{
    const size_t count = eligible_.size();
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
    for (Assignment *a : dataFlow_.assignments)
        if (a && a->node)
            note(a->block, a->node->left);
    for (BasicBlock *block : proc_.Analysis().blocks)
        if (block)
            for (Statement *s : block->statements)
                if (s && s->kind == kStmtExpression && s->expr && s->expr->root &&
                    s->expr->root->kind == kExprPop && s->expr->root->left != s->expr->root)
                    note(block, s->expr->root->left);

    for (size_t r = 0; r < count; ++r) {
        if (defBlocks[r].empty())
            continue;
        Register *descriptor = cpu_.GetRegister(static_cast<int>(r));
        const uint8_t size = descriptor && descriptor->width >= 8 && descriptor->width / 8 <= 255
                                 ? static_cast<uint8_t>(descriptor->width / 8)
                                 : 4;
        auto registerNode = [&]() {
            Location *loc = proc_.NewLocation(kLocRegister);
            loc->reg = static_cast<uint16_t>(r);
            loc->size = size;
            ExprNode *node = proc_.NewExprNode(kExprLocation);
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
                    ExprNode *link = proc_.NewExprNode(kExprSequence);
                    link->left = registerNode();
                    link->right = chain;
                    chain = link;
                }
                ExprNode *merge = proc_.NewExprNode(kExprMerge);
                merge->left = registerNode();
                merge->right = chain;
                merge->size = size;
                Statement *s = proc_.NewStatement(kStmtExpression);
                s->expr = proc_.NewExprTree(merge);
                if (!t->statements.IsEmpty() && t->statements.Items()[0])
                    s->address = t->statements.Items()[0]->address;
                t->statements.InsertAt(0, s);
                // The merge defines the register in t as well.
                if (inWork.insert(t).second)
                    work.push_back(t);
            }
        }
    }
}

void RegisterRenamer::RenameDefinition(ExprNode *node)
{
    const int r = EligibleRegister(node);
    if (r < 0 || (node->payload.location->flags & kLocMemory))
        return;
    const int version = counters_[static_cast<size_t>(r)]++;
    // Numbered above every temporary of the procedure and of the counter.
    const int32_t number = std::max(gTempCounter, proc_.Analysis().maxTemp);
    if (number == INT32_MAX)
        return;
    Location *temp = proc_.NewLocation(kLocTemp);
    temp->value = number + 1;
    temp->size = node->size > 0 && node->size <= 255 ? static_cast<uint8_t>(node->size)
                                                     : node->payload.location->size;
    if (const Register *reg = cpu_.GetRegister(r))
        if (reg->kind == 3)
            temp->flags |= kLocFloat;
    gTempCounter = number + 1;
    proc_.NoteLocation(temp);
    byTemp_[temp->value] = static_cast<int32_t>(records_.size());
    stacks_[static_cast<size_t>(r)].push_back(static_cast<int32_t>(records_.size()));
    records_.push_back({r, version, temp});
    node->payload.location = temp;
}

void RegisterRenamer::RenameUses(ExprNode *tree)
{
    ExprNode::VisitPreOrder(tree, [this](ExprNode *n) {
        const int r = EligibleRegister(n);
        if (r >= 0) {
            const std::vector<int32_t> &versions = stacks_[static_cast<size_t>(r)];
            if (versions.empty())
                return ExprNode::Walk::kSkip;
            Location *temp = records_[static_cast<size_t>(versions.back())].temp;
            Location *old = n->payload.location;
            if (old->flags & kLocMemory) {
                Location *memory = temp->CopyTo(proc_.NewLocation(kLocTemp));
                memory->flags = old->flags;
                memory->aux = old->aux;
                temp = memory;
            }
            n->payload.location = temp;
            return ExprNode::Walk::kSkip;
        }
        if (n->kind == kExprParamLocation || n->kind == kExprLocation)
            return ExprNode::Walk::kSkip;
        return ExprNode::Walk::kDescend;
    });
}

void RegisterRenamer::RenameVariables(BasicBlock *block)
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

void RegisterRenamer::FillSuccessorMerges(BasicBlock *block)
{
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
                const std::vector<int32_t> &versions = stacks_[static_cast<size_t>(r)];
                if (!operand || operand->kind != kExprLocation || versions.empty())
                    continue; // no version on this edge: the register's entry value
                operand->payload.location = records_[static_cast<size_t>(versions.back())].temp;
            }
        }
    }
}

void RegisterRenamer::RenameBlockDefinitions(BasicBlock *block)
{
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
        if (r >= 0 && !stacks_[static_cast<size_t>(r)].empty())
            stacks_[static_cast<size_t>(r)].pop_back();
    }
}

int RegisterRenamer::FindRenamedLocation(const Location *location) const
{
    if (!location || location->kind != kLocTemp)
        return -1;
    auto at = byTemp_.find(location->value);
    return at == byTemp_.end() ? -1 : records_[static_cast<size_t>(at->second)].reg;
}
