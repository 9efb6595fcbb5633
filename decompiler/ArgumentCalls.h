// The calls of a procedure that pass arguments: the first call of each
// expression or condition statement, with what it calls.
#pragma once

#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "ir/ExprNode.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"

// A call with an argument list and what it calls: the procedure, and its
// declaration or the declared function.
struct ArgumentCall {
    ExprNode *call;
    Symbol *symbol;
    const Proc *callee;
    const Function *declared;
};

template <typename Visit>
void ForEachArgumentCall(const GrowableArray<BasicBlock *> &blocks, Visit visit)
{
    for (BasicBlock *block : blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            ExprNode *root = ExpressionOrConditionRoot(s);
            ExprNode *call = root ? ExprNode::FirstCall(root) : nullptr;
            if (!call || !call->right)
                continue;
            Symbol *symbol = ExprNode::CalledSymbol(call);
            const Proc *callee = symbol && symbol->kind == kSymProc ? dynamic_cast<const Proc *>(symbol) : nullptr;
            visit(ArgumentCall{call, symbol, callee, DeclarationOf(symbol)});
        }
    }
}
