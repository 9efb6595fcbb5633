// A compare kept in a flags register across blocks: on a processor with
// several flags places (the PowerPC condition-register fields) a compiler
// compares into one of them, branches on another, and tests the first
// again after the paths have joined. The data flow hands a definition on
// to a block of one predecessor only, so such a test would read the raw
// flags register. Here a test whose flags come from exactly one compare,
// reached on every path without a write of the compare's operands, a
// call or an instruction kept as assembly between them, reads a copy of
// that compare instead:
//
//   cr7 = a - b; if (cr0 ...) { ... }; ...; if (cr7 < 0)
//     =>  cr7 = a - b; if (cr0 ...) { ... }; ...; if ((a - b) < 0)
//
// The operands must be registers or constants (no memory: a store on the
// way could change what a load reads).
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcFlagsThroughJoins.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "ircore/Location.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

bool IsFlagsRegister(Processor *cpu, int number)
{
    const Register *reg = cpu && number >= 0 && number < cpu->GetRegisterCount() ? cpu->GetRegister(number) : nullptr;
    return reg && (reg->flags & kRegFlags);
}

// A register location node that is not a memory reference.
bool IsPlainRegister(const ExprNode *node)
{
    return node && ExprNode::IsRegister(node) && !(node->payload.location->flags & kLocMemory);
}

// The condition slot of a branch on a flags register: if (K(flags, 0)).
ExprNode *FlagsTest(Processor *cpu, const Statement *statement, int *flags)
{
    ExprNode *root = RootOf(statement);
    if (!root || root->kind != kExprCondGoto || !root->right || root->right == root)
        return nullptr;
    ExprNode *condition = root->right;
    if (!IsRelationKind(condition->kind) || !IsPlainRegister(condition->left) ||
        !IsFlagsRegister(cpu, ExprNode::RegisterNumber(condition->left)))
        return nullptr;
    *flags = ExprNode::RegisterNumber(condition->left);
    return condition;
}

// What a statement does to the registers the search follows.
enum class Effect { kNone, kWritesFlags, kWritesOperand, kBarrier };

struct Search {
    Processor *cpu;
    int flags;
    std::vector<int> operands; // registers the compare reads (roots)
    const Statement *source = nullptr;

    int Root(int reg) const { return cpu->GetRootRegister(reg); }

    Effect Of(const Statement *statement) const
    {
        if (!statement)
            return Effect::kNone;
        if (statement->kind == kStmtAssembly)
            return Effect::kBarrier;
        ExprNode *root = RootOf(statement);
        if (!root)
            return Effect::kNone;
        if (root->kind == kExprCall || root->kind == kExprPush || root->kind == kExprPop ||
            (root->kind == kExprAssign && root->right && root->right != root && root->right->kind == kExprCall))
            return Effect::kBarrier;
        if (root->kind != kExprAssign || !root->left || root->left == root)
            return Effect::kNone;
        if (!ExprNode::IsRegister(root->left) || (root->left->payload.location->flags & kLocMemory))
            return Effect::kNone;
        const int written = ExprNode::RegisterNumber(root->left);
        if (written == flags)
            return Effect::kWritesFlags;
        for (int reg : operands)
            if (Root(written) == reg)
                return Effect::kWritesOperand;
        return Effect::kNone;
    }
};

// The compare `flags = a - b` of registers and constants: its operands'
// root registers into `operands`.
bool ReadsRegistersOnly(Search &search, const ExprNode *value)
{
    if (!value || value->kind != kExprCompare || !value->left || !value->right || value->left == value ||
        value->right == value)
        return false;
    for (const ExprNode *operand : {value->left, value->right}) {
        if (ExprNode::IsConstant(operand))
            continue;
        if (!IsPlainRegister(operand))
            return false;
        search.operands.push_back(search.Root(ExprNode::RegisterNumber(operand)));
    }
    return true;
}

// The single compare that sets `flags` for the test at statement `at` of
// `block` when it is set in another block, with nothing in between that
// changes its operands; none otherwise.
const Statement *SingleSource(Processor *cpu, BasicBlock *block, int at, int flags)
{
    Search search{cpu, flags, {}, nullptr};
    for (int i = at - 1; i >= 0; --i) {
        Effect e = search.Of(block->statements.At(i));
        if (e == Effect::kWritesFlags || e == Effect::kBarrier)
            return nullptr; // a source in the block: the data flow's own case
    }
    // Backwards over whole blocks; `scanned` marks a block searched from
    // its end. The operands are checked once the source is known, over the
    // same blocks.
    std::unordered_set<const BasicBlock *> scanned;
    std::vector<BasicBlock *> work, region;
    auto push = [&](BasicBlock *b) {
        for (BasicBlock *pred : b->predecessors)
            if (pred && scanned.insert(pred).second)
                work.push_back(pred);
    };
    if (block->predecessors.Count() == 0)
        return nullptr;
    push(block);
    std::vector<std::pair<BasicBlock *, int>> sourceSites;
    while (!work.empty()) {
        if (region.size() > 4096)
            return nullptr;
        BasicBlock *b = work.back();
        work.pop_back();
        int found = -1;
        for (int i = b->statements.Count() - 1; i >= 0; --i) {
            Effect e = search.Of(b->statements.At(i));
            if (e == Effect::kBarrier)
                return nullptr;
            if (e == Effect::kWritesFlags) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            if (b->predecessors.Count() == 0)
                return nullptr; // reaches the entry unset
            region.push_back(b);
            push(b);
            continue;
        }
        const Statement *s = b->statements.At(found);
        if (search.source && search.source != s)
            return nullptr;
        search.source = s;
        sourceSites.emplace_back(b, found);
    }
    if (!search.source || !ReadsRegistersOnly(search, RootOf(search.source)->right))
        return nullptr;
    // No write of an operand between the source and the test.
    for (int i = at - 1; i >= 0; --i)
        if (search.Of(block->statements.At(i)) != Effect::kNone)
            return nullptr;
    for (BasicBlock *b : region)
        for (int i = 0; i < b->statements.Count(); ++i)
            if (search.Of(b->statements.At(i)) != Effect::kNone)
                return nullptr;
    for (const auto &site : sourceSites)
        for (int i = site.second + 1; i < site.first->statements.Count(); ++i)
            if (search.Of(site.first->statements.At(i)) != Effect::kNone)
                return nullptr;
    return search.source;
}

} // namespace

void CompareThroughJoins(Proc &proc)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    if (!cpu)
        return;
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            int flags = -1;
            ExprNode *condition = FlagsTest(cpu, block->statements.At(i), &flags);
            if (!condition)
                continue;
            const Statement *source = SingleSource(cpu, block, i, flags);
            if (!source)
                continue;
            ExprNode *copy = ExprNode::CopyTree(RootOf(source)->right, true);
            if (copy)
                condition->left = copy;
        }
    }
}
