// PairResultsToTemps: 8-byte call results out of the result register pair.
#include "decompiler/PairResults.h"

#include <unordered_map>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/FloatResults.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"

namespace {

// A null statement or a statement without an expression gives null.
ExprNode *RootOf(Statement *s) { return s && s->expr ? s->expr->root : nullptr; }

bool IsRegisterNode(const ExprNode *node, int reg)
{
    // A register used as an address (a memory reference) is not the register's value.
    return node && ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node) &&
           ExprNode::RegisterNumber(node) == reg;
}

bool IsTempNode(const ExprNode *node)
{
    return node && node->kind == kExprLocation && node->payload.location &&
           node->payload.location->kind == kLocTemp;
}

// What the callee of `call` leaves in the result pair: 0 nothing of 8
// bytes, 1 a long long, 2 a double.
int PairResultKind(const ExprNode *call)
{
    const Symbol *symbol = ExprNode::CalledSymbol(call);
    const Function *declared = nullptr;
    if (symbol && symbol->kind == kSymFunction)
        declared = static_cast<const Function *>(symbol);
    else if (symbol && symbol->kind == kSymProc)
        if (const Proc *callee = dynamic_cast<const Proc *>(symbol)) {
            declared = callee->function;
            // The inferred pair result flags are used only where the procedure has no prototype of
            // its own.
            if (!declared && callee->pairResult)
                return (callee->pairResult & Proc::kPairResultDouble) ? 2 : 1;
        }
    const Type *type = declared ? Type::ResolveAlias(declared->returnType) : nullptr;
    if (!type || type->size != 8)
        return 0;
    // The prototype wins when there is one. For example, an 8-byte double return gives 2, an
    // 8-byte integer gives 1, and an 8-byte struct gives 0.
    return type->kind == kTypeFloat ? 2 : type->kind == kTypeInteger ? 1 : 0;
}

// How often each temporary is read (an assignment's destination is no read).
std::unordered_map<int64_t, int> TempReads(Proc &proc)
{
    std::unordered_map<int64_t, int> reads;
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            ExprNode *root = RootOf(s);
            if (!root)
                continue;
            // Only the destination node itself is skipped, so temporaries inside it (in an
            // address, for instance) still count as reads.
            const ExprNode *written = root->kind == kExprAssign && root->left != root ? root->left : nullptr;
            ExprNode::VisitPreOrder(root, [&](ExprNode *node) {
                if (node != written && IsTempNode(node))
                    ++reads[node->payload.location->value];
                return ExprNode::Walk::kDescend;
            });
        }
    }
    return reads;
}

// Drops "t = R2" (R2 the second result register) where nothing reads t.
int DropUnreadSecondWords(Proc &proc, int second)
{
    // The counts are taken once, before any removal. A removed copy is an unread write, so it
    // never contributed a read.
    const std::unordered_map<int64_t, int> reads = TempReads(proc);
    int dropped = 0;
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        // Walking backwards keeps RemoveAt from shifting statements that are not yet visited.
        for (int i = block->statements.Count() - 1; i >= 0; --i) {
            Statement *s = block->statements.At(i);
            ExprNode *root = s && s->kind == kStmtExpression ? RootOf(s) : nullptr;
            if (!root || root->kind != kExprAssign || root->left == root || root->right == root ||
                !IsTempNode(root->left) || !IsRegisterNode(root->right, second) ||
                reads.count(root->left->payload.location->value))
                continue;
            block->statements.RemoveAt(i);
            ++dropped;
        }
    }
    // A temporary named nowhere now is declared no more.
    if (dropped) {
        // The names are gathered after the removals, so only temporaries that lost their last
        // mention get uses set to 0.
        std::unordered_map<int64_t, bool> named;
        for (BasicBlock *block : proc.Analysis().blocks)
            for (int i = 0; block && i < block->statements.Count(); ++i)
                ExprNode::VisitPreOrder(RootOf(block->statements.At(i)), [&](ExprNode *node) {
                    if (IsTempNode(node))
                        named[node->payload.location->value] = true;
                    return ExprNode::Walk::kDescend;
                });
        GrowableArray<ProcLocation> &places = proc.Analysis().locations;
        for (int i = 0; i < places.Count(); ++i) {
            ProcLocation &place = places.Items()[i];
            if (place.location && place.location->kind == kLocTemp && !named.count(place.location->value))
                place.uses = 0;
        }
    }
    return dropped;
}

// How a statement uses the two result registers.
struct PairUse {
    bool readsFirst = false;
    bool writesFirst = false;  // the whole first register, by the root
    bool readsSecond = false;
    bool writesSecond = false;
    // Any register whose root is one of the pair's roots, but not the exact first or second
    // register.
    bool other = false;        // a part of one, or one through memory
    bool calls = false;
};

PairUse UseOf(ExprNode *tree, int first, int second, Processor &cpu)
{
    PairUse use;
    if (!tree)
        return use;
    const ExprNode *written = tree->kind == kExprAssign && tree->left != tree ? tree->left : nullptr;
    // Comparing alias roots catches parts and wider aliases of the two result registers.
    const int firstRoot = cpu.GetRootRegister(first);
    const int secondRoot = cpu.GetRootRegister(second);
    ExprNode::VisitPreOrder(tree, [&](ExprNode *node) {
        if (node->kind == kExprCall)
            use.calls = true;
        if (ExprNode::IsRegister(node)) {
            const int number = ExprNode::RegisterNumber(node);
            const int root = cpu.GetRootRegister(number);
            if (root == firstRoot || root == secondRoot) {
                const bool whole = !ExprNode::IsMemoryReference(node) && (number == first || number == second);
                if (!whole)
                    use.other = true;
                else if (node == written)
                    (number == first ? use.writesFirst : use.writesSecond) = true;
                else
                    (number == first ? use.readsFirst : use.readsSecond) = true;
            }
        }
        return ExprNode::Walk::kDescend;
    });
    return use;
}


} // namespace

int PairResultsToTemps(Proc &proc)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    Location returned;
    // Only 32-bit processors whose return location is a register.
    if (!cpu || cpu->pointerSize != 4 || !cpu->GetReturnLocation(returned) || returned.kind != kLocRegister)
        return 0;
    const int first = returned.reg;
    const int second = returned.reg + 1;
    // Only where the convention also passes an 8-byte argument in the
    // result register and the one after it (not i386's edx:eax).
    CallingConvention *cc = cpu->GetDefaultCallingConvention(proc.file);
    // first < 31 keeps 1u << first inside the mask, and both registers must be their own roots so
    // that UseOf's root test matches exactly them.
    if (!cc || first < 0 || first >= 31 || cpu->GetRootRegister(first) != first ||
        cpu->GetRootRegister(second) != second ||
        !(PairStartRegisters(*cc, [](int reg) { return reg; }) & (1u << first)))
        return 0;
    // A cheap first scan looks for any call with an 8-byte pair result. The inner loop stops at
    // the first one found, and without one nothing is touched.
    bool anyPair = false;
    for (BasicBlock *block : proc.Analysis().blocks)
        for (int i = 0; block && i < block->statements.Count() && !anyPair; ++i) {
            ExprNode *root = RootOf(block->statements.At(i));
            const ExprNode *call = root ? ExprNode::FirstCall(root) : nullptr;
            anyPair = call && PairResultKind(call) != 0;
        }
    if (!anyPair)
        return 0;
    // This runs before the rewrite so that leftover copies "t = R2" do not read the second
    // register while it is live, which would make every walk below answer kUnsafe.
    DropUnreadSecondWords(proc, second);
    int rewritten = 0;
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            Statement *s = block->statements.At(i);
            ExprNode *root = s && s->kind == kStmtExpression ? RootOf(s) : nullptr;
            // The statement must have the shape "first = call(...)", with the destination exactly
            // the first register.
            if (!root || root->kind != kExprAssign || root->left == root || root->right == root || !root->right ||
                root->right->kind != kExprCall || !IsRegisterNode(root->left, first))
                continue;
            const int kind = PairResultKind(root->right);
            if (!kind)
                continue;
            // The statements up to where the value's life ends: a whole
            // write of the first register, a call (which reads it as an
            // argument at most), or the end of a block that leaves the
            // procedure.
            std::vector<Statement *> reached;
            bool read = false;
            // The second register holds the callee's high word until it is wholly written or
            // another call happens.
            bool secondLive = true;
            const bool ended = WalkResultLife(block, i, [&](Statement *next) {
                const PairUse use = UseOf(RootOf(next), first, second, *cpu);
                // The high word read on its own: the value is not one.
                if (use.other || (secondLive && use.readsSecond))
                    return ResultStep::kUnsafe;
                // Once the second register is rewritten or a call intervenes, later reads of it no
                // longer read this result.
                secondLive = secondLive && !use.writesSecond && !use.calls;
                read = read || use.readsFirst;
                return use.writesFirst || use.calls ? ResultStep::kEnd : ResultStep::kGoOn;
            }, reached);
            // If the walk stopped on kUnsafe or did not reach an end, or the result is never read,
            // the statement is left as it is.
            if (!ended || !read)
                continue;
            Location *location = proc.NewTempLocation();
            // The temporary takes the whole 8-byte value, with kLocFloat marking a double (kind
            // 2).
            location->size = 8;
            if (kind == 2)
                location->flags |= kLocFloat;
            // The destination becomes the temporary, and then each statement the walk reached has
            // its reads of the first register replaced.
            root->left = ResultTempNode(proc, location);
            for (Statement *next : reached)
                if (ExprNode *tree = RootOf(next))
                    ReplaceResultReads(proc, tree, first, location);
            ++rewritten;
        }
    }
    return rewritten;
}
