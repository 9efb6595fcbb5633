// Whether the callers of a procedure read what it leaves in the result
// register: each caller's inference notes the callees whose result it
// reads after the call, and once every procedure is inferred a procedure
// that none of its callers reads from, and that no declaration gives a
// result, leaves the register out of its outputs. A procedure that only
// ends with a value in that register (the last call's, a scratch value)
// then returns nothing, and its callers take nothing from it.
#include <algorithm>
#include <unordered_set>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/dataflow/DataFlow.h"
#include "foundation/SmallStack.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ircore/BitSet.h"
#include "ircore/Location.h"
#include "processors/Processor.h"

namespace {

// The processor's result register, or -1.
int ResultRegister(const BinaryFile *file)
{
    Processor *cpu = file ? file->processor : nullptr;
    Location result;
    if (!cpu || !cpu->GetReturnLocation(result) || result.kind != kLocRegister)
        return -1;
    return result.reg;
}

// Whether a declaration gives the procedure a result.
bool DeclaresResult(const Proc &proc)
{
    const Function *function = proc.function;
    if (!function)
        return false;
    const Type *type = Type::ResolveAlias(function->returnType);
    return (type && type->kind != kTypeVoid) || (function->returnType && !type);
}

// Whether the tree holds a call node. A small tree is searched without
// remembering the nodes met (a shared node is only looked at twice); past
// kPlainSteps the walk that meets each node once takes over, so that a
// tree of many shared nodes (or a loop) costs no more than its nodes.
bool HoldsCall(const ExprNode *root)
{
    constexpr int kPlainSteps = 64;
    SmallStack<const ExprNode *, 2 * kPlainSteps> stack;
    if (root)
        stack.push_back(root);
    for (int steps = 0; !stack.empty(); ++steps) {
        if (steps == kPlainSteps) {
            bool call = false;
            ExprNode::VisitPreOrder(root, [&call](const ExprNode *node) {
                call = call || node->kind == kExprCall;
                return call ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            return call;
        }
        const ExprNode *node = stack.back();
        stack.pop_back();
        if (node->kind == kExprCall)
            return true;
        if (node->right && node->right != node)
            stack.push_back(node->right);
        if (node->left && node->left != node)
            stack.push_back(node->left);
    }
    return false;
}

} // namespace

bool Proc::OwnReturnLocation(Location &out) const
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu || !cpu->GetReturnLocation(out))
        return false;
    if (!opensWindow || out.kind != kLocRegister)
        return true;
    const int own = cpu->CalleeRegister(out.reg);
    if (own < 0)
        return false;
    out.reg = static_cast<uint16_t>(own);
    return true;
}

bool Proc::IsOwnOutput(int reg) const
{
    if (reg < 0)
        return false;
    if (!outputRegs)
        return true;
    if (static_cast<uint32_t>(reg) >= outputRegs->nbits)
        return false;
    BitSet own(outputRegs->nbits);
    GetOwnOutputRegs(own);
    return own.Test(static_cast<uint32_t>(reg));
}

void Proc::FindCallStatements(CallStatements &calls) const
{
    calls.clear();
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const Statement *statement = block->statements.At(i);
            const ExprTree *tree = statement ? statement->expr : nullptr;
            if (!tree || !tree->root)
                continue;
            if (HoldsCall(tree->root))
                calls.emplace_back(block, i);
        }
    }
}

void Proc::NoteResultsRead(bool liveSets, const CallStatements *calls)
{
    resultsRead.clear();
    callsSeen.clear();
    resultsPassed.clear();
    resultsNoted = 0;
    const int result = ResultRegister(file);
    if (result < 0)
        return;
    int index = -1;
    if (liveSets) {
        if (!analysis_.dataFlow || !analysis_.dataFlow->Usable())
            return;
        index = analysis_.dataFlow->RegisterIndex(result);
        if (index < 0)
            return;
    }
    // Each entry once, whatever the number of calls; sorted at the end for
    // the look-ups of MarkUnreadResults.
    std::unordered_set<uint64_t> seen, read, readBeforeReturn;
    // A result read before any return on some call of the callee is read
    // here; passed on alone by every call it is read only through this
    // procedure's own result.
    std::vector<Address> passed;
    auto note = [](std::unordered_set<uint64_t> &set, std::vector<Address> &list, Address entry) {
        if (set.insert(entry.Value()).second)
            list.push_back(entry);
    };
    // The statements walked: those listed, else every one (a statement
    // without a call notes nothing).
    CallStatements all;
    if (!calls) {
        for (BasicBlock *block : analysis_.blocks)
            for (int i = 0; block && i < block->statements.Count(); ++i)
                all.emplace_back(block, i);
        calls = &all;
    }
    for (const auto &at : *calls) {
        BasicBlock *block = at.first;
        const int i = at.second;
        const Statement *statement = block->statements.At(i);
        const ExprTree *tree = statement ? statement->expr : nullptr;
        if (!tree || !tree->root)
            continue;
        // Asked once per statement, and only of one that calls a
        // procedure.
        int live = -1;
        auto isLive = [&]() {
            if (live < 0) {
                if (liveSets)
                    live = tree->liveout && static_cast<uint32_t>(index) < tree->liveout->nbits &&
                           tree->liveout->Test(static_cast<uint32_t>(index));
                else
                    live = ResultMayBeReadAfter(block, i) ? 1 : 0;
            }
            return live != 0;
        };
        int onlyReturned = -1;
        auto isOnlyReturned = [&]() {
            if (onlyReturned < 0)
                onlyReturned = ResultOnlyReturnedAfter(block, i) ? 1 : 0;
            return onlyReturned != 0;
        };
        ExprNode::VisitPreOrder(static_cast<const ExprNode *>(tree->root), [&](const ExprNode *node) {
            if (node->kind == kExprCall) {
                const Symbol *called = ExprNode::CalledSymbol(node);
                if (called && called->kind == kSymProc) {
                    const Address entry = static_cast<const Proc *>(called)->Entry();
                    note(seen, callsSeen, entry);
                    // A callee whose result is already read before a return
                    // here (and so listed as read) gains nothing from
                    // another of its calls: neither question is asked.
                    if (!readBeforeReturn.count(entry.Value()) && isLive()) {
                        note(read, resultsRead, entry);
                        if (isOnlyReturned())
                            passed.push_back(entry);
                        else
                            readBeforeReturn.insert(entry.Value());
                    }
                }
            }
            return ExprNode::Walk::kDescend;
        });
    }
    for (const Address &entry : passed)
        if (!readBeforeReturn.count(entry.Value()))
            resultsPassed.push_back(entry);
    std::sort(callsSeen.begin(), callsSeen.end());
    std::sort(resultsRead.begin(), resultsRead.end());
    std::sort(resultsPassed.begin(), resultsPassed.end());
    resultsPassed.erase(std::unique(resultsPassed.begin(), resultsPassed.end()), resultsPassed.end());
    resultsNoted = 1;
}

void Proc::MarkUnreadResults(const std::vector<Proc *> &procs)
{
    for (Proc *proc : procs)
        if (proc)
            proc->resultUnread = 0;
    auto has = [](const std::vector<Address> &list, Address entry) {
        return std::binary_search(list.begin(), list.end(), entry);
    };
    // Whether some caller reads the result; a caller that only returns it
    // reads it while its own result counts as read.
    auto read = [&](const Proc *proc) {
        const Address entry = proc->Entry();
        // The pair's second word read: the first is the value's other half.
        if (proc->resultReads & kReadsSecondResult)
            return true;
        for (const Proc *caller : proc->callers.items) {
            // A caller whose inference noted nothing (not inferred, or its
            // data flow refused), or that reaches it by a call its code
            // does not name (through a register or a slot), may read it.
            if (!caller || !caller->resultsNoted || !has(caller->callsSeen, entry))
                return true;
            if (has(caller->resultsRead, entry) && (!has(caller->resultsPassed, entry) || !caller->resultUnread))
                return true;
        }
        return false;
    };
    auto candidate = [](const Proc *proc) {
        return proc && !proc->resultUnread && proc->callers.Count() != 0 && proc->outputRegs &&
               !DeclaresResult(*proc) && ResultRegister(proc->file) >= 0;
    };
    // A procedure found unread may leave its callees' results unread in
    // turn: they are looked at again. Each procedure turns at most once.
    const std::unordered_set<const Proc *> listed(procs.begin(), procs.end());
    std::vector<Proc *> work(procs.rbegin(), procs.rend());
    while (!work.empty()) {
        Proc *proc = work.back();
        work.pop_back();
        if (!candidate(proc) || read(proc))
            continue;
        proc->resultUnread = 1;
        for (Proc *callee : proc->callees.items)
            if (candidate(callee) && listed.count(callee) && has(proc->resultsPassed, callee->Entry()))
                work.push_back(callee);
    }
}
