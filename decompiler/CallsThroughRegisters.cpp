// NameCallsThroughLoadedRegisters: calls through a register loaded with a
// callee's address go to the callee.
#include "decompiler/CallsThroughRegisters.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "ircore/BitSet.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"

void NameCallsThroughLoadedRegisters(Proc &proc)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    if (!cpu)
        return;
    auto registerRoot = [cpu](const ExprNode *node) {
        return ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node)
                   ? cpu->GetRootRegister(ExprNode::RegisterNumber(node))
                   : -1;
    };
    auto symbolOf = [](const ExprNode *node) -> Symbol * {
        for (int casts = 0; node && node->kind == kExprCast && node->left && node->left != node && casts < 8; ++casts)
            node = node->left;
        Symbol *symbol = node && node->kind == kExprSymbol ? node->payload.symbol : nullptr;
        return symbol && (symbol->kind == kSymProc || symbol->kind == kSymFunction) ? symbol : nullptr;
    };
    // The register a call goes through: "call R" or "call *(R)" (casts allowed).
    auto calledRegister = [&](const ExprNode *call) {
        const ExprNode *target = call->left && call->left != call ? call->left : nullptr;
        if (target && target->kind == kExprDeref && target->left != target) {
            target = target->left;
            for (int casts = 0; target && target->kind == kExprCast && target->left != target && casts < 8; ++casts)
                target = target->left;
            return registerRoot(target);
        }
        if (ExprNode::IsRegister(target))
            return cpu->GetRootRegister(ExprNode::RegisterNumber(target));
        return -1;
    };
    // What a call may change: the registers the convention lets a callee
    // change (m68k keeps a2 across the calls it makes through it).
    std::vector<int> callChanged;
    if (CallingConvention *cc = cpu->GetDefaultCallingConvention(proc.file); cc && cc->changedRegs) {
        const int count = cpu->GetRegisterCount();
        BitSet changed(static_cast<uint32_t>(count > 0 ? count : 1));
        cc->GetChangedRegisters(changed);
        changed.ForEachMember([&](uint32_t r) {
            if (static_cast<int>(r) < count)
                callChanged.push_back(cpu->GetRootRegister(static_cast<int>(r)));
        });
    }
    std::vector<std::pair<int, Symbol *>> held; // register root, symbol
    auto find = [&held](int root) -> Symbol * {
        for (const auto &entry : held)
            if (entry.first == root)
                return entry.second;
        return nullptr;
    };
    auto forget = [&held](int root) {
        held.erase(std::remove_if(held.begin(), held.end(), [root](const auto &e) { return e.first == root; }),
                   held.end());
    };
    std::vector<ExprNode *> nodes;
    for (BasicBlock *block : proc.Analysis().blocks) {
        held.clear();
        for (Statement *statement : block->statements) {
            ExprNode *root = RootOf(statement);
            if (!statement || (statement->kind != kStmtExpression && statement->kind != kStmtLabel)) {
                held.clear();
                continue;
            }
            if (!root)
                continue;
            // With no register holding a callee (most of the time) only
            // "R = SYMBOL" changes anything: every other statement would
            // name no call and forget nothing, and is not walked.
            if (held.empty() &&
                !(root->kind == kExprAssign && root->left && root->left != root && registerRoot(root->left) >= 0 &&
                  symbolOf(root->right)))
                continue;
            nodes.clear();
            ExprNode::AppendPreOrder(root, nodes);
            bool calls = false;
            for (ExprNode *node : nodes) {
                if (node->kind != kExprCall)
                    continue;
                calls = true;
                const int through = calledRegister(node);
                if (Symbol *symbol = through >= 0 ? find(through) : nullptr) {
                    ExprNode *named = CurrentProcContext().NewNode(kExprSymbol);
                    named->payload.symbol = symbol;
                    node->left = named;
                }
            }
            if (calls) {
                if (callChanged.empty())
                    held.clear();
                for (int root : callChanged)
                    forget(root);
                // The result a call leaves is written as well.
                if (root->kind == kExprAssign && root->left && root->left != root)
                    if (const int dest = registerRoot(root->left); dest >= 0)
                        forget(dest);
                continue;
            }
            // "R = SYMBOL" or "R = Q" with Q holding one; any other write
            // of a register forgets what it held.
            if (root->kind == kExprAssign && root->left && root->left != root) {
                const int dest = registerRoot(root->left);
                if (dest >= 0) {
                    Symbol *value = symbolOf(root->right);
                    if (!value && root->right && root->right != root)
                        if (const int source = registerRoot(root->right); source >= 0)
                            value = find(source);
                    forget(dest);
                    if (value)
                        held.emplace_back(dest, value);
                    continue;
                }
            }
            for (ExprNode *node : nodes)
                if ((node->kind == kExprAssign || node->kind == kExprPop) && node->left && node->left != node)
                    if (const int dest = registerRoot(node->left); dest >= 0)
                        forget(dest);
        }
    }
}

