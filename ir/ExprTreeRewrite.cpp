// ExprTree: the local rewrites of the pipeline. Each walks the tree with
// RewritePostOrderWith (the walk of ExprNode::RewritePostOrder: a node
// after its operands, a shared node once, a replaced node's replacement
// linked into every parent met afterwards).
//
// Select idiom:
//   a * (c != 0) | b * (c == 0)      => c != 0 ? a : b
// Identities:
//   x + 0, x - 0, x | 0, x cmp 0     => x        (not an unsigned compare)
//   (x cmp y) REL 0                  => x REL y   (REL unsigned for an unsigned compare)
//   x * 1, x / 1                     => x
//   (x REL y) != 0                   => x REL y
//   (x REL y) == 0                   => x !REL y   (a negated copy of the relation)
//   x >u 0, x <=u 0                  => x != 0, x == 0   (x not the flags register)
// Conditions as values (b, b1, b2 boolean: a relation, && || or !):
//   c ? p : (!c ? q : r)             => c ? p : q        likewise c ? (c ? p : r) : q
//   c ? 1 : 0, c ? 0 : 1             => c, !c
//   c ? 1 : b, c ? 0 : b             => c || b, !c && b
//   c ? b : 0, c ? b : 1             => c && b, !c || b
//   b1 | b2, b1 & b2                 => b1 || b2, b1 && b2   (b2 without side effects;
//                                       x >> (bits - 1), unsigned, counts as x < 0)
//   b & 255, b ^ 1                   => b, !b
//   b != 0, b == 0                   => b, !b
// Constant folding (+ - * / % & | ^, signed, wrapping, in the width of
// the operation's size when that is 1, 2 or 4 bytes, else 64 bits):
//   c1 OP c2                         => c        (/ and % by 0, and the smallest
//                                                 value / -1, stay)
//   (x + c1) + c2                    => x + (c1 + c2), likewise & | ^
//   (x - c1) - c2                    => x - (c1 + c2)
//   (x - c) + c, (x + c) - c         => x
//   0 - (0 - x)                      => x
// Conversions:
//   (int)(double)(int)x              => (int)x   (an integer of up to four bytes is
//                                                 exactly a double: m68k's fintrz
//                                                 then fmove.l)
// Dereference of an address (ExprNode::FoldDerefOfAddress):
//   *&x                              => x
// Self-operations:
//   x = x, x - x, x ^ x              => 0
//   x & x, x | x                     => x cmp 0
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "binfile/Type.h"
#include "ir/ExprNode.h"
#include "ir/ExprNodeRewrite.h"
#include "ir/ExprTree.h"
#include "ir/ProcContext.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// An operand worth looking at: present and not the node itself.
ExprNode *Operand(const ExprNode *node, ExprNode *child)
{
    return child && child != node ? child : nullptr;
}

bool IsConstantOf(const ExprNode *node, int64_t value)
{
    return ExprNode::IsConstant(node) && ExprNode::ConstantValue(node) == value;
}

bool IsRelation(uint32_t kind)
{
    return IsRelationKind(kind);
}

// The processor's flags register: what it holds is the operands of the
// compare that set it, not a number of its own.
bool IsFlagsRegister(const ExprNode *node)
{
    // A temporary the flags register was renamed into holds the same.
    if (node && node->kind == kExprLocation && node->payload.location &&
        node->payload.location->kind == kLocTemp && (node->payload.location->flags & kLocFlagsValue))
        return true;
    if (!ExprNode::IsRegister(node))
        return false;
    Processor *processor = CurrentProcContext().GetProcessor();
    Register *reg = processor ? processor->GetRegister(ExprNode::RegisterNumber(node)) : nullptr;
    return reg && (reg->flags & kRegFlags);
}

// left OP right in signed 64 bits, wrapping; false where the quotient does
// not exist (division by 0, the smallest value divided by -1).
bool Fold(uint32_t kind, int64_t left, int64_t right, int64_t &result)
{
    uint64_t a = static_cast<uint64_t>(left), b = static_cast<uint64_t>(right);
    switch (kind) {
    case kExprAdd: result = static_cast<int64_t>(a + b); return true;
    case kExprSub: result = static_cast<int64_t>(a - b); return true;
    case kExprMul: result = static_cast<int64_t>(a * b); return true;
    case kExprAnd: result = static_cast<int64_t>(a & b); return true;
    case kExprOr: result = static_cast<int64_t>(a | b); return true;
    case kExprXor: result = static_cast<int64_t>(a ^ b); return true;
    case kExprDiv:
    case kExprRem:
        if (right == 0 || (left == std::numeric_limits<int64_t>::min() && right == -1))
            return false;
        result = kind == kExprDiv ? left / right : left % right;
        return true;
    default:
        return false;
    }
}

// The value as an operation of `size` bytes holds it: the low bytes taken
// with their sign; sizes other than 1, 2 and 4 keep all 64 bits.
int64_t InWidth(int64_t value, int size)
{
    switch (size) {
    case 1: return static_cast<int8_t>(static_cast<uint8_t>(value));
    case 2: return static_cast<int16_t>(static_cast<uint16_t>(value));
    case 4: return static_cast<int32_t>(static_cast<uint32_t>(value));
    default: return value;
    }
}

// The width a size folds in: 1, 2 or 4 bytes, else 8.
int InWidthSize(int size)
{
    return size == 1 || size == 2 || size == 4 ? size : 8;
}

// A condition whose value is 0 or 1: a relation, a logical and, or, not.
bool IsBoolean(const ExprNode *node)
{
    return node && (IsRelation(node->kind) || node->kind == kExprLogicalAnd || node->kind == kExprLogicalOr ||
                    node->kind == kExprLogicalNot);
}

// A value of 0 or 1: a condition, zero-extended or anded with anything.
bool IsZeroOrOne(const ExprNode *node, int depth = 0)
{
    if (!node || depth > 8)
        return false;
    if (IsBoolean(node))
        return true;
    if (node->kind == kExprCast && (node->flags & ExprNode::kZeroExtensionCast))
        return IsZeroOrOne(Operand(node, node->left), depth + 1);
    return node->kind == kExprAnd &&
           (IsZeroOrOne(Operand(node, node->left), depth + 1) || IsZeroOrOne(Operand(node, node->right), depth + 1));
}

// Whether a mask of `mask` keeps every bit that `shift`, a logical shift
// right by a constant, can leave set: x >> 31 in 4 bytes is 0 or 1, and
// (x & 255) >> 4 below 16, so & 255 (a byte the compiler zero-extends)
// changes nothing.
bool ShiftKeepsMask(const ExprNode *shift, int64_t mask)
{
    if (!shift || shift->kind != kExprShr || !ExprNode::IsConstantValue(Operand(shift, shift->right)))
        return false;
    const ExprNode *value = Operand(shift, shift->left);
    const int size = shift->size;
    if (!value || (size != 1 && size != 2 && size != 4 && size != 8) || (value->size != 0 && value->size != size))
        return false;
    const int64_t amount = ExprNode::ConstantValue(shift->right);
    int bits = 8 * size;
    // A value masked before the shift has no bits above its mask's.
    if (value->kind == kExprAnd && ExprNode::IsConstantValue(Operand(value, value->right))) {
        const int64_t before = ExprNode::ConstantValue(value->right);
        if (before >= 0) {
            int used = 0;
            while (used < 63 && (static_cast<uint64_t>(before) >> used) != 0)
                ++used;
            bits = std::min(bits, used);
        }
    }
    if (amount <= 0 || amount >= bits)
        return false;
    const uint64_t left = (uint64_t(1) << (bits - amount)) - 1;
    return (static_cast<uint64_t>(mask) & left) == left;
}

// Whether `x` stands for itself in an operation of `n`'s width: it is of
// that width, or a condition (0 or 1 in any width).
bool SameWidthOrBoolean(const ExprNode *x, const ExprNode *n)
{
    return x && (IsBoolean(x) || InWidthSize(x->size) == InWidthSize(n->size));
}

// Whether `b` is the negation of `a`: relations of negated kinds over the
// same operands, or one the logical not of the other.
bool IsNegationOf(const ExprNode *a, const ExprNode *b)
{
    if (!a || !b)
        return false;
    if (a->kind == kExprLogicalNot && Operand(a, a->left))
        return ExprNode::SameTree(a->left, b);
    if (b->kind == kExprLogicalNot && Operand(b, b->left))
        return ExprNode::SameTree(b->left, a);
    // x && y and !x || !y (either way round).
    if ((a->kind == kExprLogicalAnd && b->kind == kExprLogicalOr) ||
        (a->kind == kExprLogicalOr && b->kind == kExprLogicalAnd))
        return IsNegationOf(Operand(a, a->left), Operand(b, b->left)) &&
               IsNegationOf(Operand(a, a->right), Operand(b, b->right));
    return IsRelation(a->kind) && GetExprKindInfo(a->kind).negated == static_cast<int8_t>(b->kind) &&
           ExprNode::SameTree(Operand(a, a->left), Operand(b, b->left)) &&
           ExprNode::SameTree(Operand(a, a->right), Operand(b, b->right));
}

// A conversion (a cast with a type, not a zero extension) to a type of
// `kind`: integer or floating point.
bool IsConversionTo(const ExprNode *node, uint32_t kind)
{
    if (!node || node->kind != kExprCast || (node->flags & ExprNode::kZeroExtensionCast))
        return false;
    const Type *type = Type::ResolveAlias(node->type);
    return type && type->kind == kind;
}

// (int)(double)(int)x: the outer conversion gives back the inner one's
// value, an integer of up to four bytes that the double holds exactly;
// the inner conversion then.
ExprNode *ExactRoundTrip(ExprNode *node)
{
    ExprNode *middle = Operand(node, node->left);
    ExprNode *inner = middle ? Operand(middle, middle->left) : nullptr;
    if (!IsConversionTo(node, kTypeInteger) || !IsConversionTo(middle, kTypeFloat) ||
        !IsConversionTo(inner, kTypeInteger))
        return nullptr;
    const Type *outer = Type::ResolveAlias(node->type);
    const Type *within = Type::ResolveAlias(inner->type);
    const Type *floating = Type::ResolveAlias(middle->type);
    if (outer != within || floating->size < 8 || node->size != inner->size || node->size <= 0 || node->size > 4)
        return nullptr;
    return inner;
}

} // namespace

bool ExprTree::OnlyReads(const ExprNode *tree)
{
    bool reads = true;
    ExprNode::VisitPreOrder(tree, [&reads](const ExprNode *n) {
        switch (n->kind) {
        case kExprAssign:
        case kExprPreInc:
        case kExprPreDec:
        case kExprPostInc:
        case kExprPostDec:
        case kExprCall:
        case kExprPush:
        case kExprPop:
        case kExprAssembly:
            reads = false;
            break;
        default:
            break;
        }
        return reads ? ExprNode::Walk::kDescend : ExprNode::Walk::kSkip;
    });
    return reads;
}

// The negation of a condition as a node of its own (the condition may be
// shared): a relation of the negated kind, the operand of a logical not,
// else a logical not of it.
ExprNode *ExprTree::NegatedCopy(ExprNode *condition)
{
    if (condition->kind == kExprLogicalNot && Operand(condition, condition->left))
        return condition->left;
    if (IsRelation(condition->kind)) {
        ExprNode *negated = NewNode(static_cast<uint32_t>(GetExprKindInfo(condition->kind).negated));
        negated->left = Operand(condition, condition->left);
        negated->right = Operand(condition, condition->right);
        negated->size = condition->size;
        negated->flags = condition->flags;
        negated->type = condition->type;
        return negated;
    }
    ExprNode *negated = NewNode(kExprLogicalNot);
    negated->left = condition;
    negated->size = condition->size;
    return negated;
}

ExprNode *ExprTree::Logical(uint32_t kind, ExprNode *left, ExprNode *right, int16_t size)
{
    ExprNode *node = NewNode(kind);
    node->left = left;
    node->right = right;
    node->size = size;
    return node;
}

ExprNode *ExprTree::Select(ExprNode *condition, ExprNode *whenTrue, ExprNode *whenFalse, int16_t size)
{
    return Logical(kExprSelect, condition, Logical(kExprSelect, whenTrue, whenFalse, 0), size);
}

ExprNode *ExprTree::SignBitTest(ExprNode *node)
{
    if (!node || node->kind != kExprShr)
        return nullptr;
    ExprNode *x = Operand(node, node->left);
    const int size = node->size ? node->size : x ? x->size : 0;
    if (!x || (size != 1 && size != 2 && size != 4 && size != 8) || !IsConstantOf(Operand(node, node->right), size * 8 - 1))
        return nullptr;
    ExprNode *test = NewNode(kExprLt);
    test->left = x;
    test->right = NewConstant(0);
    test->right->size = x->size;
    test->size = node->size;
    return test;
}

ExprNode *ExprTree::FoldConditionValues(ExprNode *node)
{
    return RewritePostOrderWith(node, [this](ExprNode *n) -> ExprNode * {
        ExprNode *left = Operand(n, n->left), *right = Operand(n, n->right);
        if (!left || !right)
            return n;
        if (n->kind == kExprSelect) {
            ExprNode *values = right;
            if (values->kind != kExprSelect)
                return n;
            ExprNode *p = Operand(values, values->left), *q = Operand(values, values->right);
            if (!p || !q)
                return n;
            // An inner select on the same condition or on its negation
            // reads as one of its own values.
            if (q->kind == kExprSelect && q->right && q->right->kind == kExprSelect && q->right != q) {
                if (IsNegationOf(left, Operand(q, q->left)))
                    q = Operand(q->right, q->right->left);
                else if (ExprNode::SameTree(left, Operand(q, q->left)))
                    q = Operand(q->right, q->right->right);
            }
            if (p->kind == kExprSelect && p->right && p->right->kind == kExprSelect && p->right != p) {
                if (ExprNode::SameTree(left, Operand(p, p->left)))
                    p = Operand(p->right, p->right->left);
                else if (IsNegationOf(left, Operand(p, p->left)))
                    p = Operand(p->right, p->right->right);
            }
            if (!p || !q)
                return n;
            const int16_t size = n->size;
            if (IsConstantOf(p, 1) && IsConstantOf(q, 0))
                return left;
            if (IsConstantOf(p, 0) && IsConstantOf(q, 1))
                return NegatedCopy(left);
            if (IsConstantOf(p, 1) && IsBoolean(q))
                return Logical(kExprLogicalOr, left, q, size);
            if (IsConstantOf(p, 0) && IsBoolean(q))
                return Logical(kExprLogicalAnd, NegatedCopy(left), q, size);
            if (IsConstantOf(q, 0) && IsBoolean(p))
                return Logical(kExprLogicalAnd, left, p, size);
            if (IsConstantOf(q, 1) && IsBoolean(p))
                return Logical(kExprLogicalOr, NegatedCopy(left), p, size);
            // c ? p : !c is !c || p; c ? p : c is c && p (conditions both).
            if (IsBoolean(p) && IsBoolean(q) && IsNegationOf(left, q) && ExprTree::OnlyReads(left))
                return Logical(kExprLogicalOr, q, p, size);
            if (IsBoolean(p) && IsBoolean(q) && ExprNode::SameTree(left, q) && ExprTree::OnlyReads(left))
                return Logical(kExprLogicalAnd, q, p, size);
            if (p == values->left && q == values->right)
                return n;
            ExprNode *select = Select(left, p, q, n->size);
            select->type = n->type;
            return select;
        }
        switch (n->kind) {
        case kExprOr:
        case kExprAnd: {
            ExprNode *a = IsBoolean(left) ? left : SignBitTest(left);
            ExprNode *b = IsBoolean(right) ? right : SignBitTest(right);
            if (n->kind == kExprAnd && IsBoolean(left) && IsConstantOf(right, 255))
                return left;
            if (!a || !b || (!IsBoolean(left) && !IsBoolean(right)) || !ExprTree::OnlyReads(b))
                return n;
            return Logical(n->kind == kExprOr ? kExprLogicalOr : kExprLogicalAnd, a, b, n->size);
        }
        case kExprXor:
            return IsBoolean(left) && IsConstantOf(right, 1) ? NegatedCopy(left) : n;
        case kExprNe:
        case kExprEq:
            if (!IsBoolean(left) || !IsConstantOf(right, 0))
                return n;
            return n->kind == kExprNe ? left : NegatedCopy(left);
        default:
            return n;
        }
    });
}

void ExprTree::Simplify()
{
    if (!root)
        return;
    // a * (c != 0) | b * (c == 0)  =>  c != 0 ? a : b
    root = RewritePostOrderWith(root, [this](ExprNode *node) {
        if (node->kind != kExprOr)
            return node;
        ExprNode *first = Operand(node, node->left), *second = Operand(node, node->right);
        if (!first || !second || first->kind != kExprMul || second->kind != kExprMul)
            return node;
        ExprNode *a = Operand(first, first->left), *ne = Operand(first, first->right);
        ExprNode *b = Operand(second, second->left), *eq = Operand(second, second->right);
        if (!a || !b || !ne || !eq || ne->kind != kExprNe || eq->kind != kExprEq ||
            !IsConstantOf(Operand(ne, ne->right), 0) || !IsConstantOf(Operand(eq, eq->right), 0) ||
            !ExprNode::SameTree(Operand(ne, ne->left), Operand(eq, eq->left)))
            return node;
        ExprNode *values = NewNode(kExprSelect);
        values->left = a;
        values->right = b;
        node->kind = kExprSelect;
        node->left = ne;
        node->right = values;
        return node;
    });
    root = RewritePostOrderWith(root, [this](ExprNode *node) {
        uint32_t kind = node->kind;
        ExprNode *left = Operand(node, node->left), *right = Operand(node, node->right);
        // 0 | x, 0 + x and 0 ^ x are x where the operation keeps all of x
        // (a byte put into a register cleared before: 0 & ~0xff | c).
        if ((kind == kExprOr || kind == kExprAdd || kind == kExprXor) && right && ExprNode::IsConstantValue(left) &&
            ExprNode::ConstantValue(left) == 0 &&
            (IsBoolean(right) || InWidthSize(node->size) == 8 || InWidthSize(right->size) == InWidthSize(node->size)))
            return right;
        // c & (x & m | y) with c 0 or 1 and m clearing bit 0 is c & y:
        // the rest of a register that a byte was put into, anded with a
        // condition.
        if (kind == kExprAnd && left && right) {
            for (int side = 0; side < 2; ++side) {
                ExprNode *condition = side ? right : left;
                ExprNode *merged = side ? left : right;
                // Only bit 0 of the other operand matters: a cast over it
                // (the or in the register's width, the and in a narrower
                // one) keeps that bit.
                for (int depth = 0; merged && merged->kind == kExprCast && depth < 4; ++depth)
                    merged = Operand(merged, merged->left);
                if (!IsZeroOrOne(condition) || !merged || merged->kind != kExprOr)
                    continue;
                for (int part = 0; part < 2; ++part) {
                    ExprNode *rest = Operand(merged, part ? merged->right : merged->left);
                    ExprNode *other = Operand(merged, part ? merged->left : merged->right);
                    ExprNode *mask = rest && rest->kind == kExprAnd ? Operand(rest, rest->right) : nullptr;
                    if (other && ExprNode::IsConstantValue(mask) && (ExprNode::ConstantValue(mask) & 1) == 0 &&
                        ExprTree::OnlyReads(rest)) {
                        (side ? node->left : node->right) = other;
                        return node;
                    }
                }
            }
        }
        if (kind == kExprCast)
            if (ExprNode *same = ExactRoundTrip(node))
                return same;
        if (!left || !ExprNode::IsConstant(right))
            return node;
        int64_t value = ExprNode::ConstantValue(right);
        // The flags of one compare or another (ARM's "cmp a,#0; cmpgt
        // b,#0"): the condition of each, chosen as the compare was:
        //   (c ? compare(a, b) : compare(x, y)) K 0  =>  c ? a K b : x K y
        if (IsRelation(kind) && value == 0 && left->kind == kExprSelect) {
            ExprNode *values = Operand(left, left->right);
            ExprNode *c = Operand(left, left->left);
            ExprNode *p = values && values->kind == kExprSelect ? Operand(values, values->left) : nullptr;
            ExprNode *q = values && values->kind == kExprSelect ? Operand(values, values->right) : nullptr;
            // A compare with 0 may already read as its value alone: such
            // a value is taken when the choice folds into && or ||
            //   (c ? a : b) K 0  =>  !c || a K 0, where b K 0 is !c.
            if (c && p && q && (p->kind == kExprCompare || q->kind == kExprCompare || IsRelation(c->kind))) {
                auto relation = [&](ExprNode *compare) -> ExprNode * {
                    if (compare->kind != kExprCompare) {
                        ExprNode *r = NewNode(kind);
                        r->left = compare;
                        r->right = NewConstant(0);
                        r->right->size = compare->size;
                        r->size = node->size;
                        return r;
                    }
                    ExprNode *x = Operand(compare, compare->left), *y = Operand(compare, compare->right);
                    if (!x || !y)
                        return nullptr;
                    uint32_t k = kind;
                    if (compare->flags & ExprNode::kUnsignedCompare)
                        k = UnsignedRelationKind(k);
                    if (compare->flags & ExprNode::kFloatCompare)
                        k = SignedRelationKind(k);
                    ExprNode *r = NewNode(k);
                    r->left = x;
                    r->right = y;
                    r->size = node->size;
                    return r;
                };
                ExprNode *first = relation(p), *second = relation(q);
                const bool compares = p->kind == kExprCompare && q->kind == kExprCompare;
                if (first && second && !compares && ExprTree::OnlyReads(c)) {
                    if (IsNegationOf(c, second))
                        return Logical(kExprLogicalOr, second, first, node->size);
                    if (ExprNode::SameTree(c, second))
                        return Logical(kExprLogicalAnd, second, first, node->size);
                }
                if (first && second && compares) {
                    return Select(c, first, second, node->size);
                }
            }
        }
        if (IsRelation(kind) && value == 0 && left->kind == kExprCompare) {
            ExprNode *x = Operand(left, left->left), *y = Operand(left, left->right);
            if (!x || !y)
                return node;
            if (left->flags & ExprNode::kUnsignedCompare)
                node->kind = UnsignedRelationKind(kind);
            if (left->flags & ExprNode::kFloatCompare) {
                node->kind = SignedRelationKind(kind);
                node->flags |= ExprNode::kFloatCompare;
            }
            node->left = x;
            node->right = y;
            if (!ExprNode::IsConstant(y) || ExprNode::ConstantValue(y) != 0)
                return node;
            kind = node->kind;
            left = x;
            value = 0;
        }
        // x + 0 and x * 1 are x only where the operation keeps all of x:
        // one narrower than x takes x's low bytes with their sign.
        const bool keepsAll = IsBoolean(left) || InWidthSize(node->size) == 8 ||
                              InWidthSize(left->size) == InWidthSize(node->size);
        switch (kind) {
        case kExprAdd:
        case kExprSub:
        case kExprOr:
            return value == 0 && keepsAll ? left : node;
        case kExprCompare:
            // An unsigned compare stays for the relation that reads it.
            return value == 0 && !(node->flags & ExprNode::kUnsignedCompare) ? left : node;
        case kExprMul:
        case kExprDiv:
            return value == 1 && keepsAll ? left : node;
        case kExprAnd:
            return ShiftKeepsMask(left, value) ? left : node;
        case kExprEq:
        case kExprNe:
            if (value != 0 || !IsRelation(left->kind))
                return node;
            if (kind == kExprNe)
                return left;
            {
                // The relation may be shared: its negation is a new node.
                ExprNode *negated = NewNode(GetExprKindInfo(left->kind).negated);
                negated->left = Operand(left, left->left);
                negated->right = Operand(left, left->right);
                negated->size = left->size;
                negated->flags = left->flags;
                negated->type = left->type;
                return negated;
            }
        case kExprUGt:
        case kExprULe:
            // Above 0 as an unsigned number is not 0.
            if (value == 0 && !IsFlagsRegister(left))
                node->kind = kind == kExprUGt ? kExprNe : kExprEq;
            return node;
        default:
            return node;
        }
    });
    root = FoldConditionValues(root);
}

ExprNode *ExprTree::FoldConstants(ExprNode *node)
{
    ExprNode *result = RewritePostOrderWith(node, [this](ExprNode *n) {
        uint32_t kind = n->kind;
        // The complement of 0 is -1 (a mask's complement, ~15, reads
        // better as it is).
        if (kind == kExprNot && !n->right && ExprNode::IsConstant(Operand(n, n->left)) &&
            InWidth(ExprNode::ConstantValue(Operand(n, n->left)), n->size) == 0) {
            ExprNode *constant = NewConstant(-1);
            constant->size = n->size;
            return constant;
        }
        ExprNode *right = Operand(n, n->right);
        // 0 - (0 - x) is x (m68k's scc then neg).
        if (kind == kExprSub && right && right->kind == kExprSub &&
            InWidthSize(right->size) == InWidthSize(n->size) && ExprNode::IsConstant(Operand(n, n->left)) &&
            InWidth(ExprNode::ConstantValue(Operand(n, n->left)), n->size) == 0 &&
            ExprNode::IsConstant(Operand(right, right->left)) &&
            InWidth(ExprNode::ConstantValue(Operand(right, right->left)), n->size) == 0 &&
            SameWidthOrBoolean(Operand(right, right->right), n))
            return right->right;
        if (kind < kExprAdd || kind > kExprXor || !ExprNode::IsConstant(right))
            return n;
        ExprNode *left = Operand(n, n->left);
        // The operation works in its own width (a 32-bit add of -1 and 2
        // is 1, whatever the constants' upper bits).
        const int width = n->size;
        int64_t c2 = InWidth(ExprNode::ConstantValue(right), width), folded;
        if (ExprNode::IsConstant(left)) {
            if (!Fold(kind, InWidth(ExprNode::ConstantValue(left), width), c2, folded))
                return n;
            ExprNode *constant = NewConstant(InWidth(folded, width));
            constant->size = n->size;
            return constant;
        }
        // (x - c) + c and (x + c) - c are x (PowerPC's subfe idiom leaves
        // the first); other mixes of + and - stay as they are.
        if ((kind == kExprAdd || kind == kExprSub) && left &&
            (left->kind == kExprAdd || left->kind == kExprSub) && left->kind != kind &&
            InWidthSize(left->size) == InWidthSize(n->size) && SameWidthOrBoolean(Operand(left, left->left), n) &&
            ExprNode::IsConstant(Operand(left, left->right)) &&
            InWidth(ExprNode::ConstantValue(Operand(left, left->right)), width) == c2)
            return Operand(left, left->left);
        // (x OP c1) OP c2 => x OP (c1 OP' c2): OP' is + for -, OP itself
        // for + & | ^.
        // Only within one width: (x + c1) of 4 bytes added to c2 in 8 bytes
        // is not x + (c1 + c2) in either.
        if (!left || left->kind != kind || InWidthSize(left->size) != InWidthSize(n->size) ||
            !(kind == kExprAdd || kind == kExprSub || kind == kExprAnd || kind == kExprOr || kind == kExprXor))
            return n;
        ExprNode *x = Operand(left, left->left), *c1 = Operand(left, left->right);
        if (!x || !ExprNode::IsConstant(c1))
            return n;
        Fold(kind == kExprSub ? uint32_t(kExprAdd) : kind, InWidth(ExprNode::ConstantValue(c1), width), c2, folded);
        n->left = x;
        n->right = NewConstant(InWidth(folded, width));
        n->right->size = right->size;
        return n;
    });
    if (node == root)
        root = result;
    return result;
}

ExprNode *ExprTree::SimplifySelfOps(ExprNode *node)
{
    ExprNode *result = RewritePostOrderWith(node, [this](ExprNode *n) {
        uint32_t kind = n->kind;
        if (kind > kExprXor)
            return n;
        ExprNode *left = Operand(n, n->left), *right = Operand(n, n->right);
        // "or r, -1" and "and r, 0" set r whatever it held: the value
        // reads nothing.
        if ((kind == kExprOr || kind == kExprAnd) && left && ExprNode::IsConstantValue(right)) {
            const uint64_t value = static_cast<uint64_t>(ExprNode::ConstantValue(right));
            const int size = n->size > 0 ? n->size : left->size;
            const uint64_t ones = size > 0 && size < 8 ? (uint64_t(1) << (8 * size)) - 1 : ~uint64_t(0);
            if (kind == kExprOr && (value == ~uint64_t(0) || (size > 0 && (value & ones) == ones)))
                return NewConstant(-1);
            if (kind == kExprAnd && value == 0)
                return NewConstant(0);
        }
        if (!ExprNode::SameTree(left, right))
            return n;
        switch (kind) {
        case kExprAssign:
        case kExprSub:
        case kExprXor:
            return NewConstant(0);
        case kExprAnd:
        case kExprOr:
            n->kind = kExprCompare;
            n->right = NewConstant(0);
            return n;
        default:
            return n;
        }
    });
    if (node == root)
        root = result;
    return result;
}

void ExprTree::SimplifySelfOps()
{
    if (root)
        SimplifySelfOps(root);
}

ExprNode *ExprNode::FoldDerefOfAddress(ExprNode *node)
{
    return RewritePostOrderWith(node, [](ExprNode *n) {
        ExprNode *address = Operand(n, n->left);
        if (n->kind == kExprDeref && address && address->kind == kExprAddressOf && Operand(address, address->left))
            return address->left;
        return n;
    });
}

void ExprNode::FoldDerefOfAddressIn(ExprNode *&slot) { slot = FoldDerefOfAddress(slot); }

Symbol *ExprNode::CalledSymbol(const ExprNode *call)
{
    const ExprNode *callee = call ? Operand(call, call->left) : nullptr;
    if (!callee || callee->kind == kExprLocation)
        return nullptr;
    if (callee->kind == kExprSymbol)
        return callee->payload.symbol;
    const ExprNode *inner = Operand(callee, callee->left);
    return inner && inner->kind == kExprSymbol ? inner->payload.symbol : nullptr;
}
