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

} // namespace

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

void Proc::NoteResultsRead(bool liveSets)
{
    resultsRead.clear();
    callsSeen.clear();
    resultsNoted = 0;
    const int result = ResultRegister(file);
    if (result < 0)
        return;
    int index = -1;
    if (liveSets) {
        if (!dataFlow || !dataFlow->Usable())
            return;
        index = dataFlow->RegisterIndex(result);
        if (index < 0)
            return;
    }
    // Each entry once, whatever the number of calls; sorted at the end for
    // the look-ups of MarkUnreadResults.
    std::unordered_set<uint64_t> seen, read;
    auto note = [](std::unordered_set<uint64_t> &set, std::vector<Address> &list, Address entry) {
        if (set.insert(entry.Value()).second)
            list.push_back(entry);
    };
    for (BasicBlock *block : blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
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
            ExprNode::VisitPreOrder(static_cast<const ExprNode *>(tree->root), [&](const ExprNode *node) {
                if (node->kind == kExprCall) {
                    const Symbol *called = ExprNode::CalledSymbol(node);
                    if (called && called->kind == kSymProc) {
                        const Address entry = static_cast<const Proc *>(called)->Entry();
                        note(seen, callsSeen, entry);
                        if (isLive())
                            note(read, resultsRead, entry);
                    }
                }
                return ExprNode::Walk::kDescend;
            });
        }
    }
    std::sort(callsSeen.begin(), callsSeen.end());
    std::sort(resultsRead.begin(), resultsRead.end());
    resultsNoted = 1;
}

void Proc::MarkUnreadResults(const std::vector<Proc *> &procs)
{
    for (Proc *proc : procs)
        if (proc)
            proc->resultUnread = 0;
    for (Proc *proc : procs) {
        if (!proc || proc->callers.Count() == 0 || !proc->outputRegs || DeclaresResult(*proc))
            continue;
        const int result = ResultRegister(proc->file);
        if (result < 0)
            continue;
        const Address entry = proc->Entry();
        bool read = false;
        for (const Proc *caller : proc->callers.items) {
            // A caller whose inference noted nothing (not inferred, or its
            // data flow refused), or that reaches it by a call its code
            // does not name (through a register or a slot), may read it.
            if (!caller || !caller->resultsNoted ||
                !std::binary_search(caller->callsSeen.begin(), caller->callsSeen.end(), entry) ||
                std::binary_search(caller->resultsRead.begin(), caller->resultsRead.end(), entry)) {
                read = true;
                break;
            }
        }
        if (!read)
            proc->resultUnread = 1;
    }
}
