// JoinWordPairStores: the two word stores of one 8-byte value joined.
// JoinWordPairCopies: the two word copies of one 8-byte value joined.
#include "decompiler/ExpressionWalk.h"
#include "decompiler/WordPairStores.h"

#include <unordered_map>

#include "binfile/BinaryFile.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "binfile/VariablePlaces.h"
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

// The frame variable a word access "*(T *)(&v)" reads or writes: v, for
// a 4-byte access through the address of a variable on the frame; else
// none.
Variable *FrameWordOf(const ExprNode *access, const Processor &cpu)
{
    if (!access || access->kind != kExprDeref || cpu.AccessBytes(access->size) != 4)
        return nullptr;
    const ExprNode *address = WithoutCasts(Child(access, access->left));
    const ExprNode *named = address && address->kind == kExprAddressOf ? Child(address, address->left) : nullptr;
    if (!named || named->kind != kExprSymbol || !named->payload.symbol || named->payload.symbol->kind != kSymVariable)
        return nullptr;
    Variable *variable = static_cast<Variable *>(named->payload.symbol);
    const Location *place = FirstLocation(variable);
    return place && place->kind == kLocFrame ? variable : nullptr;
}

// One word copied from a frame variable to another, "*(&to) = *(&from)".
struct WordCopy {
    ExprNode *root = nullptr;
    Variable *from = nullptr;
    Variable *to = nullptr;
};

bool AsWordCopy(Statement *s, const Processor &cpu, WordCopy &out)
{
    ExprNode *root = WordStore(s, cpu);
    if (!root)
        return false;
    out.root = root;
    out.to = FrameWordOf(root->left, cpu);
    out.from = FrameWordOf(root->right, cpu);
    return out.to && out.from && out.to != out.from;
}

int64_t FrameOffset(const Variable *variable) { return FirstLocation(variable)->value; }

// What the procedure's code does with its variables: how many nodes name
// each, and the pointer type of an 8-byte read "*(T *)(&v)" of each where
// T is an 8-byte number (a double, a long long).
struct VariableUses {
    std::unordered_map<const Variable *, int> names;
    std::unordered_map<const Variable *, Type *> wholeReads;
};

bool IsEightByteNumber(const Type *type)
{
    type = Type::ResolveAlias(type);
    return type && type->size == 8 && (type->kind == kTypeInteger || type->kind == kTypeFloat);
}

void NoteUses(ExprNode *root, VariableUses &uses)
{
    ExprNode::VisitPreOrder(root, [&](ExprNode *node) {
        if (node->kind == kExprSymbol && node->payload.symbol && node->payload.symbol->kind == kSymVariable)
            ++uses.names[static_cast<const Variable *>(node->payload.symbol)];
        if (node->kind != kExprDeref || node->size != 8 || !Child(node, node->left) || node->left->kind != kExprCast)
            return ExprNode::Walk::kDescend;
        const ExprNode *cast = node->left;
        const ExprNode *address = WithoutCasts(cast);
        const ExprNode *named = address && address->kind == kExprAddressOf ? Child(address, address->left) : nullptr;
        const Type *pointer = Type::ResolveAlias(cast->type);
        if (named && named->kind == kExprSymbol && named->payload.symbol &&
            named->payload.symbol->kind == kSymVariable && pointer && pointer->kind == kTypePointer &&
            IsEightByteNumber(pointer->target))
            uses.wholeReads[static_cast<const Variable *>(named->payload.symbol)] = cast->type;
        return ExprNode::Walk::kDescend;
    });
}

// Whether the tree names a frame variable that shares a byte with the 8
// bytes at either frame offset.
bool NamesFrameBytes(ExprNode *root, int64_t first, int64_t second)
{
    bool found = false;
    ExprNode::VisitPreOrder(root, [&](ExprNode *node) {
        if (found)
            return ExprNode::Walk::kSkip;
        if (node->kind == kExprSymbol && node->payload.symbol && node->payload.symbol->kind == kSymVariable) {
            const Location *place = FirstLocation(static_cast<const Variable *>(node->payload.symbol));
            if (place && place->kind == kLocFrame) {
                const int64_t size = place->size > 0 ? place->size : 4;
                for (int64_t at : {first, second})
                    found = found || (place->value < at + 8 && place->value + size > at);
            }
        }
        return found ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return found;
}

// A word access made the access of 8 bytes through a pointer of type
// `pointer`: "*(intOrPtr *)(&v)" becomes "*(double *)(&v)".
void WidenAccess(Proc &proc, ExprNode *access, Type *pointer)
{
    access->size = 8;
    ExprNode *cast = access->left;
    if (cast->kind != kExprCast) {
        ExprNode *made = proc.NewExprNode(kExprCast);
        if (!made)
            return;
        made->left = cast;
        made->size = cast->size;
        access->left = cast = made;
    }
    cast->type = pointer;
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

int JoinWordPairCopies(Proc &proc)
{
    BinaryFile *file = proc.file;
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu || cpu->pointerSize != 4)
        return 0;
    VariableUses uses;
    ForEachExpression(proc, [&](ExprNode *root) {
        NoteUses(root, uses);
        return root;
    });
    if (uses.wholeReads.empty())
        return 0;
    // The frame variable at each offset of the frame.
    std::unordered_map<int64_t, Variable *> atOffset;
    for (const GrowableArray<Variable *> *list : {&proc.Params(), &proc.Locals()})
        for (Variable *v : *list)
            if (const Location *place = FirstLocation(v))
                if (place->kind == kLocFrame)
                    atOffset.emplace(place->value, v);
    auto wordAfter = [&](const Variable *v) {
        auto it = atOffset.find(FrameOffset(v) + 4);
        return it == atOffset.end() ? nullptr : it->second;
    };
    int joined = 0;
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            WordCopy low;
            if (!AsWordCopy(block->statements.At(i), *cpu, low))
                continue;
            Variable *fromHigh = wordAfter(low.from);
            Variable *toHigh = wordAfter(low.to);
            if (!fromHigh || !toHigh || fromHigh == low.to || toHigh == low.from)
                continue;
            // The 8 bytes are read whole as a number somewhere, and the
            // high word of the copy is read nowhere on its own.
            auto read = uses.wholeReads.find(low.to);
            if (read == uses.wholeReads.end())
                read = uses.wholeReads.find(low.from);
            if (read == uses.wholeReads.end() || uses.names[toHigh] != 1)
                continue;
            // The copy of the high word is the next statement naming any
            // of the 16 bytes (an instruction without intermediate code
            // may write any of them).
            int j = i + 1;
            for (; j < block->statements.Count(); ++j) {
                Statement *s = block->statements.At(j);
                if (s && s->kind == kStmtAssembly)
                    break;
                if (s && s->expr && s->expr->root &&
                    NamesFrameBytes(s->expr->root, FrameOffset(low.from), FrameOffset(low.to)))
                    break;
            }
            WordCopy high;
            if (j >= block->statements.Count() || !AsWordCopy(block->statements.At(j), *cpu, high) ||
                high.from != fromHigh || high.to != toHigh)
                continue;
            low.root->size = 8;
            WidenAccess(proc, low.root->left, read->second);
            WidenAccess(proc, low.root->right, read->second);
            block->statements.RemoveAt(j);
            uses.names[toHigh] = 0;
            ++joined;
        }
    }
    return joined;
}
