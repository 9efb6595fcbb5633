// The constant-expression parser and the constant folder.
#include "ir/ExprParser.h"

#include <new>
#include <vector>

#include "foundation/PoolAllocator.h"
#include "ir/ExprNode.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"

namespace {

// One binary operator of a grammar level.
struct BinaryOp {
    const char *text;  // matched at the cursor, without skipping blanks
    char notFollowedBy; // the operator does not match before this character (0: any)
    uint32_t kind;
    bool skipsBlanks;  // blanks after the operator are skipped here
};

// One grammar level: up to four operators, loosest level first.
struct BinaryLevel {
    BinaryOp ops[4];
    int count;
};

// Level i is parsed by ParseBinary(i), which takes its operands from level i + 1, so later rows
// bind tighter and "1+2*3" becomes Add(1, Mul(2, 3)). Within a row the first operator that matches
// wins, which is why "<=" and ">=" come before "<" and ">".
const BinaryLevel kLevels[] = {
    {{{"||", 0, kExprLogicalOr, true}}, 1},
    {{{"&&", 0, kExprLogicalAnd, true}}, 1},
    {{{"|", '|', kExprOr, true}}, 1},
    {{{"^", 0, kExprXor, true}}, 1},
    {{{"&", '&', kExprAnd, true}}, 1},
    {{{"==", 0, kExprEq, false}, {"!=", 0, kExprNe, false}}, 2},
    // "<<" and ">>" belong to the shift level below.
    {{{"<=", 0, kExprLe, false}, {">=", 0, kExprGe, false}, {"<", '<', kExprLt, false}, {">", '>', kExprGt, false}}, 4},
    {{{"<<", 0, kExprShl2, false}, {">>", 0, kExprShr, false}}, 2},
    {{{"+", 0, kExprAdd, false}, {"-", 0, kExprSub, false}}, 2},
    {{{"*", 0, kExprMul, false}, {"/", 0, kExprDiv, false}, {"%", 0, kExprRem, false}}, 3},
};
constexpr int kLevelCount = sizeof(kLevels) / sizeof(kLevels[0]);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length of the operator at `p`, or 0 when it does not match there.
int Match(const BinaryOp &op, const char *p)
{
    int n = 0;
    while (op.text[n]) {
        if (p[n] != op.text[n])
            return 0;
        ++n;
    }
    // This keeps a tighter level from taking the first character of a looser operator. At "||" the
    // "|" row matches one character, sees '|' next and answers 0, so the "||" row gets it.
    if (op.notFollowedBy && p[n] == op.notFollowedBy)
        return 0;
    return n;
}

} // namespace

// With a null pool, NewNode takes its nodes from the current procedure context instead.
ExprParser::ExprParser(PoolAllocator *pool) : pool_(pool) {}

ExprNode *ExprParser::NewNode(uint32_t kind)
{
    if (!pool_)
        return CurrentProcContext().NewNode(kind);
    // The node is placed in the pool, and Init then gives it its kind.
    ExprNode *node = new (*pool_) ExprNode;
    node->Init(kind);
    return node;
}

ExprNode *ExprParser::NewConstant(int64_t value)
{
    ExprNode *node = NewNode(kExprConstant);
    node->payload.value = value;
    return node;
}

void ExprParser::SkipBlanks()
{
    while (IsBlank(*p_))
        ++p_;
}

void ExprParser::StoreToken(const char *begin, const char *end)
{
    int n = 0;
    // At most kTokenSize - 2 characters are kept and the token is always terminated. A longer name
    // or number is cut short in token_, but the parse goes on as before.
    for (const char *q = begin; q < end && n < kTokenSize - 2; ++q)
        token_[n++] = *q;
    token_[n] = '\0';
}

ExprNode *ExprParser::ParseExpression(const char *&cursor)
{
    if (!cursor)
        return nullptr;
    // Each call starts over at the given cursor with no open parentheses.
    p_ = cursor;
    nesting_ = 0;
    ExprNode *list = ParseList();
    if (list && *p_ == ';')
        ++p_;
    // Anything left after the list and one optional ';' makes the whole parse fail, e.g. "1;2" or
    // a trailing blank.
    if (list && *p_ != '\0')
        list = nullptr;
    // The cursor is moved to where parsing stopped whether or not the parse succeeded.
    cursor = p_;
    return list;
}

ExprNode *ExprParser::ParseList()
{
    // Commas bind loosest and chain to the left: "1,2,3" becomes Sequence(Sequence(1, 2), 3). One
    // bad element fails the whole list.
    ExprNode *list = ParseBinary(0);
    while (list && *p_ == ',') {
        ++p_;
        ExprNode *element = ParseBinary(0);
        if (!element)
            return nullptr;
        ExprNode *link = NewNode(kExprSequence);
        link->left = list;
        link->right = element;
        list = link;
    }
    return list;
}

ExprNode *ExprParser::ParseBinary(int level)
{
    if (level >= kLevelCount)
        return ParseUnary();
    const BinaryLevel &row = kLevels[level];
    ExprNode *left = ParseBinary(level + 1);
    // The loop keeps the operators of one level left-associative: "8-3-2" becomes Sub(Sub(8, 3),
    // 2), which folds to 3.
    while (left) {
        const BinaryOp *found = nullptr;
        int length = 0;
        for (int i = 0; i < row.count && !found; ++i) {
            length = Match(row.ops[i], p_);
            if (length)
                found = &row.ops[i];
        }
        if (!found)
            break;
        // Blanks before an operator are not skipped; Match looks at the character right after the
        // left operand.
        p_ += length;
        if (found->skipsBlanks)
            SkipBlanks();
        ExprNode *right = ParseBinary(level + 1);
        // A missing right operand fails the parse even though the operator was already consumed.
        if (!right)
            return nullptr;
        ExprNode *node = NewNode(found->kind);
        node->left = left;
        node->right = right;
        left = node;
    }
    return left;
}

ExprNode *ExprParser::ParseUnary()
{
    SkipBlanks();
    uint32_t kind;
    // The two-character "++" and "--" are tested first, so "--5" is one pre-decrement, not two
    // negations.
    if ((p_[0] == '+' && p_[1] == '+') || (p_[0] == '-' && p_[1] == '-')) {
        kind = p_[0] == '+' ? kExprPreInc : kExprPreDec;
        p_ += 2;
    } else if (*p_ == '!' || *p_ == '~') {
        kind = *p_ == '!' ? kExprLogicalNot : kExprNot;
        ++p_;
    } else if (*p_ == '+' || *p_ == '-') {
        // +x and -x are 0 + x and 0 - x.
        kind = *p_ == '+' ? kExprAdd : kExprSub;
        ++p_;
        // The operand is a primary, not another unary, so "- -1" fails while "-(-1)" parses as
        // Sub(0, Sub(0, 1)).
        ExprNode *operand = ParsePrimary();
        if (!operand)
            return nullptr;
        ExprNode *node = NewNode(kind);
        node->left = NewConstant(0);
        node->right = operand;
        return node;
    } else {
        return ParsePrimary();
    }
    ExprNode *operand = ParsePrimary();
    if (!operand)
        return nullptr;
    ExprNode *node = NewNode(kind);
    // One-operand nodes keep their operand in left and leave right empty.
    node->left = operand;
    return node;
}

ExprNode *ExprParser::ParsePrimary()
{
    SkipBlanks();
    char c = *p_;
    if (IsDigit(c))
        return ParseNumber();
    if (c == '(') {
        // Parentheses deeper than kMaxNesting fail the parse instead of recursing further;
        // nesting_ counts the ones currently open.
        if (nesting_ >= kMaxNesting)
            return nullptr;
        ++p_;
        ++nesting_;
        // A parenthesised group is a full list, so "(1,2)" is accepted here.
        ExprNode *inner = ParseList();
        --nesting_;
        if (!inner || *p_ != ')')
            return nullptr;
        ++p_;
        return inner;
    }
    if (IsLetter(c)) {
        // Names are read but stand for nothing.
        const char *begin = p_;
        while (IsLetter(*p_) || IsDigit(*p_))
            ++p_;
        StoreToken(begin, p_);
        // The name is kept in token_, but the null result makes the whole expression fail.
        return nullptr;
    }
    return nullptr;
}

ExprNode *ExprParser::ParseNumber()
{
    const char *begin = p_;
    uint64_t value = 0;
    if (p_[0] == '0' && (p_[1] == 'x' || p_[1] == 'X')) {
        p_ += 2;
        // "0x" with no hex digit after it fails, e.g. "0xg", and token_ holds the text read up to
        // there.
        if (HexDigit(*p_) < 0) {
            StoreToken(begin, p_);
            return nullptr;
        }
        for (; HexDigit(*p_) >= 0; ++p_)
            value = value * 16 + static_cast<uint64_t>(HexDigit(*p_));
    } else if (p_[0] == '0') {
        for (; *p_ >= '0' && *p_ <= '7'; ++p_)
            value = value * 8 + static_cast<uint64_t>(*p_ - '0');
    } else {
        for (; IsDigit(*p_); ++p_)
            value = value * 10 + static_cast<uint64_t>(*p_ - '0');
    }
    // Too many digits wrap modulo 2^64.
    StoreToken(begin, p_);
    // Values above INT64_MAX become negative on two's-complement targets, e.g. 0xFFFFFFFFFFFFFFFF
    // gives -1.
    return NewConstant(static_cast<int64_t>(value));
}

// ---------------------------------------------------------------------------
// Folding

namespace {

bool IsFoldedConstant(const ExprNode *node) { return node && node->kind == kExprConstant; }

// Operands a kind is folded from: 2 both, 1 the left, 0 none, -1 a kind
// that does not fold.
int FoldOperands(uint32_t kind)
{
    // The groups are ranges of kind values, so which kinds fold depends on the order of the kind
    // constants.
    if ((kind >= kExprAdd && kind <= kExprXor) || (kind >= kExprShl && kind <= kExprShr) ||
        (kind >= kExprEq && kind <= kExprLogicalOr) || kind == kExprSequence)
        return 2;
    if ((kind >= kExprPreInc && kind <= kExprPostDec) || kind == kExprLogicalNot || kind == kExprNot)
        return 1;
    if (kind == kExprConstant || kind == kExprFloatConstant || kind == kExprSymbol)
        return 0;
    return -1;
}

// The value of a binary kind over two constants; false where it has none.
bool FoldBinary(uint32_t kind, int64_t l, int64_t r, int64_t &out)
{
    uint64_t ul = static_cast<uint64_t>(l);
    uint64_t ur = static_cast<uint64_t>(r);
    // Shift counts use only their low six bits, so a shift by 65 acts as a shift by 1 and never
    // reaches the count of 64 where a C++ shift is undefined.
    unsigned count = static_cast<unsigned>(ur & 63);
    switch (kind) {
    // Add, subtract and multiply work on unsigned copies, so overflow wraps modulo 2^64 instead of
    // being signed overflow.
    case kExprAdd: out = static_cast<int64_t>(ul + ur); return true;
    case kExprSub: out = static_cast<int64_t>(ul - ur); return true;
    case kExprMul: out = static_cast<int64_t>(ul * ur); return true;
    case kExprDiv:
        // INT64_MIN / -1 would overflow, so it gets no value, just like division by zero.
        if (r == 0 || (l == INT64_MIN && r == -1))
            return false;
        out = l / r;
        return true;
    case kExprRem:
        if (r == 0)
            return false;
        // Any remainder by -1 is 0. Answering it directly avoids INT64_MIN % -1, which overflows.
        out = r == -1 ? 0 : l % r;
        return true;
    case kExprAnd: out = l & r; return true;
    case kExprOr: out = l | r; return true;
    case kExprXor: out = l ^ r; return true;
    case kExprShl:
    case kExprShl2: out = static_cast<int64_t>(ul << count); return true;
    case kExprSar:
        // Arithmetic shift without relying on the sign of a shifted value.
        out = l < 0 ? static_cast<int64_t>(~(~ul >> count)) : static_cast<int64_t>(ul >> count);
        return true;
    case kExprShr: out = static_cast<int64_t>(ul >> count); return true;
    case kExprEq: out = l == r; return true;
    case kExprNe: out = l != r; return true;
    case kExprGt: out = l > r; return true;
    case kExprLt: out = l < r; return true;
    case kExprGe: out = l >= r; return true;
    case kExprLe: out = l <= r; return true;
    case kExprLogicalAnd: out = l != 0 && r != 0; return true;
    case kExprLogicalOr: out = l != 0 || r != 0; return true;
    default: return false;
    }
}

// The value of a one-operand kind over a constant.
int64_t FoldUnary(uint32_t kind, int64_t v)
{
    uint64_t uv = static_cast<uint64_t>(v);
    switch (kind) {
    case kExprPreInc: return static_cast<int64_t>(uv + 1);
    case kExprPreDec: return static_cast<int64_t>(uv - 1);
    case kExprLogicalNot: return v == 0;
    case kExprNot: return static_cast<int64_t>(~uv);
    default: return v; // post-increment and post-decrement: the value before
    }
}

void BecomeConstant(ExprNode *node, int64_t value)
{
    // The node is changed in place, so every parent sharing it sees the constant; its old operands
    // are only unlinked from it.
    node->kind = kExprConstant;
    node->left = nullptr;
    node->right = nullptr;
    node->payload.value = value;
}

// Folds one node whose operands are settled; false when it has no value.
bool FoldNode(ExprNode *node, const NodeSet &done, const NodeSet &failed)
{
    auto settled = [&](const ExprNode *operand) {
        // An operand is settled only once it is in done and not in failed, and never when it is
        // the node itself.
        return operand && operand != node && done.Contains(operand) && !failed.Contains(operand);
    };
    switch (FoldOperands(node->kind)) {
    case 0:
        if (node->kind == kExprSymbol)
            node->kind = kExprConstant; // the payload stays
        return true;
    case 1:
        if (!settled(node->left) || !IsFoldedConstant(node->left))
            return false;
        BecomeConstant(node, FoldUnary(node->kind, node->left->payload.value));
        return true;
    case 2: {
        if (!settled(node->left) || !settled(node->right))
            return false;
        // A sequence counts as folded once both its elements settle, but it stays a Sequence node.
        // A parent such as Add over "(1,2)" therefore still fails its constant test.
        if (node->kind == kExprSequence)
            return true;
        if (!IsFoldedConstant(node->left) || !IsFoldedConstant(node->right))
            return false;
        int64_t value;
        if (!FoldBinary(node->kind, node->left->payload.value, node->right->payload.value, value))
            return false;
        BecomeConstant(node, value);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

ExprNode *ExprParser::EvaluateConstants(ExprNode *tree)
{
    if (!tree)
        return nullptr;
    // Post-order with an explicit stack, so long chains need no call stack.
    // `done` holds settled nodes (shared ones are folded once), `failed`
    // those without a value, `open` the nodes on the current path: reaching
    // one again is a cycle, and a cyclic tree has no value.
    struct Frame {
        ExprNode *node;
        bool expanded;
    };
    std::vector<Frame> stack;
    NodeSet done, failed, open;
    bool cycle = false;
    stack.push_back({tree, false});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        ExprNode *node = frame.node;
        if (!frame.expanded) {
            // This is set before any push, because push_back may reallocate and leave frame
            // dangling; that is also why node was copied out first.
            frame.expanded = true;
            open.Insert(node);
            int operands = FoldOperands(node->kind);
            // Only the operands FoldOperands counts are walked. A kind answering -1 has no
            // children walked, and FoldNode then fails it.
            ExprNode *children[2] = {operands >= 1 ? node->left : nullptr, operands == 2 ? node->right : nullptr};
            for (ExprNode *child : children) {
                if (!child || done.Contains(child))
                    continue;
                // A cycle is noted and the walk goes on, so the result is null once the stack
                // empties.
                if (child == node || open.Contains(child)) {
                    cycle = true;
                    continue;
                }
                stack.push_back({child, false});
            }
            continue;
        }
        stack.pop_back();
        open.Erase(node);
        // Done is checked when children are pushed, not when they are popped, so a node can sit on
        // the stack twice.
        if (done.Contains(node))
            continue; // a shared node reached twice before it was settled
        if (!FoldNode(node, done, failed))
            failed.Insert(node);
        done.Insert(node);
    }
    // Folding done below the root stays in the tree even when the result is null.
    if (cycle || failed.Contains(tree))
        return nullptr;
    return tree;
}
