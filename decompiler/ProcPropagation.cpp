// The propagation steps of the pipeline: each makes the procedure's
// data-flow object afresh in its mode and runs it.
//
//   PropagateTemps         iteration off, full off, no dead-assignment removal
//   PropagateExpressions   iteration on, full on, removal above level 8
//   RenameVariables        iteration on, rename on, full off
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/DominatorAnalysis.h"
#include "decompiler/Proc.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "processors/CallingConvention.h"

namespace {

// A new data-flow object in `proc->dataFlow` (the former one deleted), the
// visited marks cleared and the dominance frontiers computed from the
// first block.
DataFlow &FreshDataFlow(Proc &proc)
{
    delete proc.Analysis().dataFlow;
    proc.Analysis().dataFlow = nullptr;
    proc.Analysis().dataFlow = new DataFlow(&proc);
    BasicBlock::ClearVisited(proc.Analysis().blocks);
    if (proc.Analysis().dominators && !proc.Analysis().blocks.IsEmpty() && proc.Analysis().blocks.At(0))
        proc.Analysis().dominators->ComputeFrontierOf(proc.Analysis().blocks.At(0));
    return *proc.Analysis().dataFlow;
}

} // namespace

int Proc::PropagateTemps(bool unknownCallsGiven)
{
    DataFlow &df = FreshDataFlow(*this);
    df.flagUnknownCallsGiven = unknownCallsGiven ? 1 : 0;
    df.flagIterate = 0;
    df.flagFull = 0;
    df.flagRemoveUnused = 0;
    const int result = df.Run();
    TraceDump("------- Expression Propagation of temps --------\n");
    return result;
}

bool Proc::AssignDeclaredCallArguments(const CallStatements *calls)
{
    delete analysis_.dataFlow;
    analysis_.dataFlow = nullptr;
    // What the step leaves beyond this analysis is only what it notes in
    // the procedures it calls whose declaration has them remove their
    // arguments; the links of register arguments it adds to the calls
    // read no stack. Without such a call the step is left out, and so is
    // the data-flow object (which sizes its tables from every statement).
    auto declaredCleaner = [](const Statement *s) {
        if (!s || s->kind != kStmtExpression || !s->expr || !s->expr->root)
            return false;
        Symbol *symbol = nullptr;
        if (!DataFlow::SymbolCall(s->expr->root, symbol) || symbol->kind != kSymProc)
            return false;
        const Proc *callee = dynamic_cast<const Proc *>(symbol);
        return callee && callee->function && callee->function->convention &&
               callee->function->convention->CalleeCleansStack();
    };
    bool any = false;
    if (calls) {
        for (size_t k = 0; k < calls->size() && !any; ++k)
            any = declaredCleaner((*calls)[k].first->statements.At((*calls)[k].second));
    } else {
        for (const BasicBlock *block : analysis_.blocks)
            for (int i = 0; block && !any && i < block->statements.Count(); ++i)
                any = declaredCleaner(block->statements.At(i));
    }
    if (!any)
        return false;
    analysis_.dataFlow = new DataFlow(this);
    if (!analysis_.dataFlow->Usable())
        return true;
    analysis_.dataFlow->flagUnknownCallsGiven = 1;
    analysis_.dataFlow->CreateCallArguments();
    return true;
}

int Proc::PropagateExpressions(int32_t level)
{
    DataFlow &df = FreshDataFlow(*this);
    df.flagIterate = 1;
    df.flagFull = 1;
    df.flagRemoveUnused = level > 8 ? 1 : 0;
    const int result = df.Run();
    TraceDump("------- Expression Propagation --------\n");
    return result;
}

int Proc::RenameVariables()
{
    DataFlow &df = FreshDataFlow(*this);
    df.flagIterate = 1;
    df.flagRename = 1;
    df.flagFull = 0;
    const int result = df.Run();
    TraceDump("------- Expression Propagation --------\n");
    return result;
}

bool Proc::ForwardStubArguments()
{
    if (!jumpsOut || !function || function->parameters.IsEmpty())
        return false;
    // The stub's one call (its jump on, made a call and a return), and
    // nothing else but returns: it hands its callers' arguments on as
    // they came.
    ExprNode *call = nullptr;
    int calls = 0;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            if (!s || s->kind == kStmtLabel || s->kind == kStmtReturn || s->kind == kStmtNone ||
                s->kind == kStmtComment)
                continue;
            if (s->kind != kStmtExpression)
                return false;
            if (!s->expr || !s->expr->root)
                continue;
            const int before = calls;
            ExprNode::VisitPreOrder(s->expr->root, [&](ExprNode *n) {
                if (n->kind == kExprCall) {
                    call = n;
                    ++calls;
                }
                return ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            if (calls == before && s->expr->root->kind != kExprReturn)
                return false;
        }
    }
    if (calls != 1 || !call)
        return false;
    if (call->right) {
        // Registers the convention placed, one per parameter, still the
        // registers as they came in: the parameters that live there.
        int links = 0;
        for (const ExprNode *link = call->right; link; link = link->right) {
            if (link->kind != kExprSequence || !(link->flags & ExprNode::kConventionLink) || !link->left ||
                !ExprNode::IsRegister(link->left) || ++links > function->parameters.Count())
                return false;
        }
        if (links > function->parameters.Count())
            return false;
    }
    ExprNode *first = nullptr;
    ExprNode *last = nullptr;
    for (Variable *parameter : function->parameters) {
        if (!parameter)
            return false;
        ExprNode *value = NewExprNode(kExprSymbol);
        value->payload.symbol = parameter;
        ExprNode *link = NewExprNode(kExprSequence);
        link->left = value;
        if (last)
            last->right = link;
        else
            first = link;
        last = link;
    }
    call->right = first;
    return true;
}
