// JoinWordPairStores: the two word stores of one 8-byte value joined.
#include "decompiler/WordPairStores.h"

#include "binfile/BinaryFile.h"
#include "binfile/SymbolTable.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "processors/Processor.h"

namespace {

ExprNode *Child(const ExprNode *node, ExprNode *child) { return child == node ? nullptr : child; }

const ExprNode *WithoutCasts(const ExprNode *node)
{
    for (int depth = 0; node && node->kind == kExprCast && depth < 16; ++depth)
        node = Child(node, node->left);
    return node;
}

// The 4-byte store "*(A) = x" of a statement: its root; none for any
// other statement.
ExprNode *WordStore(Statement *s, const Processor &cpu)
{
    ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
    if (!root || root->kind != kExprAssign || !Child(root, root->left) || !Child(root, root->right))
        return nullptr;
    const ExprNode *place = root->left;
    if (place->kind != kExprDeref || cpu.AccessBytes(place->size) != 4 || !Child(place, place->left))
        return nullptr;
    return root;
}

// Whether `high` is "v >> 32" (v unsigned, or cast so) of the value `low`.
bool HighWordOf(const ExprNode *high, const ExprNode *low)
{
    if (!high || high->kind != kExprShr || !Child(high, high->right) || !ExprNode::IsConstantValue(high->right) ||
        ExprNode::ConstantValue(high->right) != 32)
        return false;
    return ExprNode::SameTree(WithoutCasts(Child(high, high->left)), WithoutCasts(low));
}

} // namespace

int JoinWordPairStores(Proc &proc)
{
    BinaryFile *file = proc.file;
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu || cpu->pointerSize != 4)
        return 0;
    int joined = 0;
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (int i = block->statements.Count() - 2; i >= 0; --i) {
            ExprNode *first = WordStore(block->statements.At(i), *cpu);
            ExprNode *second = WordStore(block->statements.At(i + 1), *cpu);
            if (!first || !second)
                continue;
            // The second address is the first one plus 4.
            const ExprNode *at = WithoutCasts(first->left->left);
            const ExprNode *next = WithoutCasts(second->left->left);
            if (!at || !next || next->kind != kExprAdd || !Child(next, next->right) ||
                !ExprNode::IsConstantValue(next->right) || ExprNode::ConstantValue(next->right) != 4 ||
                !ExprNode::SameTree(WithoutCasts(Child(next, next->left)), at))
                continue;
            // The low word's store may take the value through its cast to
            // a word: the 8-byte value is what is stored whole.
            ExprNode *low = const_cast<ExprNode *>(WithoutCasts(file->bigEndian ? second->right : first->right));
            const ExprNode *high = file->bigEndian ? first->right : second->right;
            if (!low || low->size != 8 || !HighWordOf(high, low) || !ExprTree::OnlyReads(low))
                continue;
            // One store of the 8 bytes where the first word went.
            first->right = low;
            first->size = 8;
            first->left->size = 8;
            if (first->left->left->kind == kExprCast)
                first->left->left->type = file->symbols.PointerType(8, 4);
            block->statements.RemoveAt(i + 1);
            ++joined;
        }
    }
    return joined;
}
