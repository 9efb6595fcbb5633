// Evaluation of expression trees for tests.
#include "ExprTreeEvaluator.h"

#include "ir/ExprNode.h"
#include "ircore/Location.h"

// Recurses over the left and right children. Leaves and the unary and select cases return early;
// every other kind computes both children first and then dispatches on its kind. Arithmetic is
// 64-bit unsigned and wraps.
bool EvaluateExprTree(const ExprNode *node, const std::map<std::string, uint64_t> &variables,
                      uint64_t &value)
{
    if (!node)
        return false;
    switch (node->kind) {
    case kExprConstant:
        // The payload is reinterpreted as unsigned, so -1 becomes all ones.
        value = static_cast<uint64_t>(node->payload.value);
        return true;
    case kExprLocation: {
        const Location *loc = node->GetLocation();
        if (!loc)
            return false;
        if (loc->kind == kLocConstant) {
            value = static_cast<uint64_t>(loc->value);
            return true;
        }
        // Only name locations are looked up; a location of any other kind, such as a register or
        // temporary, fails.
        auto it = loc->kind == kLocName ? variables.find(loc->name.Text()) : variables.end();
        if (it == variables.end())
            return false;
        value = it->second;
        return true;
    }
    case kExprLogicalNot:
    case kExprNot: {
        uint64_t a;
        if (!EvaluateExprTree(node->left, variables, a))
            return false;
        // ! gives 0 or 1, while ~ flips all 64 bits.
        value = node->kind == kExprLogicalNot ? !a : ~a;
        return true;
    }
    case kExprSelect: {
        uint64_t c, v;
        // The right child holds both values: its left for a nonzero condition, its right
        // otherwise. Only the chosen one is computed, so the other may be missing or unknown
        // without failing.
        const ExprNode *values = node->right;
        if (!values || !EvaluateExprTree(node->left, variables, c) ||
            !EvaluateExprTree(c ? values->left : values->right, variables, v))
            return false;
        value = v;
        return true;
    }
    default:
        break;
    }
    uint64_t a, b;
    // A kind that is not in the switch below still has its children computed before it fails at
    // default.
    if (!EvaluateExprTree(node->left, variables, a) || !EvaluateExprTree(node->right, variables, b))
        return false;
    switch (node->kind) {
    case kExprAdd: value = a + b; return true;
    case kExprSub:
    // The compare node gives the wrapping difference: 3 against 5 gives 2^64 - 2.
    case kExprCompare: value = a - b; return true;
    case kExprMul: value = a * b; return true;
    // Division and remainder by zero give 0, as in the C-expression reader.
    case kExprDiv: value = b ? a / b : 0; return true;
    case kExprRem: value = b ? a % b : 0; return true;
    case kExprAnd: value = a & b; return true;
    case kExprOr: value = a | b; return true;
    case kExprXor: value = a ^ b; return true;
    case kExprShl:
    // Shift counts use their low six bits; both left-shift kinds give the same result.
    case kExprShl2: value = a << (b & 63); return true;
    case kExprSar:
    // The arithmetic shift also brings in zeros here, because the value is unsigned.
    case kExprShr: value = a >> (b & 63); return true;
    // The signed comparison kinds compare the same unsigned values as the unsigned kinds, so Gt
    // and UGt always agree here.
    case kExprEq: value = a == b; return true;
    case kExprNe: value = a != b; return true;
    case kExprGt: value = a > b; return true;
    case kExprLt: value = a < b; return true;
    case kExprGe: value = a >= b; return true;
    case kExprLe: value = a <= b; return true;
    case kExprUGt: value = static_cast<uint64_t>(a) > static_cast<uint64_t>(b); return true;
    case kExprULt: value = static_cast<uint64_t>(a) < static_cast<uint64_t>(b); return true;
    case kExprUGe: value = static_cast<uint64_t>(a) >= static_cast<uint64_t>(b); return true;
    case kExprULe: value = static_cast<uint64_t>(a) <= static_cast<uint64_t>(b); return true;
    // Both operands were already computed, so a failing right side fails the whole node even when
    // the left alone would decide it.
    case kExprLogicalAnd: value = a && b; return true;
    case kExprLogicalOr: value = a || b; return true;
    default: return false;
    }
}

namespace {

// Keeps the low 8 * bytes bits and copies the top one of them upward. For one byte, 0x80 is
// shifted to the top by 56 and back arithmetically, giving -128.
int64_t SignExtend(uint64_t value, int bytes)
{
    if (bytes >= 8)
        return static_cast<int64_t>(value);
    int shift = 64 - 8 * bytes;
    return static_cast<int64_t>(value << shift) >> shift;
}

} // namespace

bool EvaluateExprTreeInWidth(const ExprNode *node, const std::map<std::string, uint64_t> &variables,
                             int bytes, int64_t &value)
{
    if (!node)
        return false;
    // cut brings any 64-bit result back into the width as a signed number.
    auto cut = [bytes](uint64_t v) { return SignExtend(v, bytes); };
    switch (node->kind) {
    case kExprConstant:
    case kExprLocation: {
        uint64_t leaf;
        // Leaves reuse the unsigned evaluator and are then cut, so a name holding 0xFF reads as -1
        // in one byte.
        if (!EvaluateExprTree(node, variables, leaf))
            return false;
        value = cut(leaf);
        return true;
    }
    case kExprLogicalNot:
    case kExprNot: {
        int64_t a;
        if (!EvaluateExprTreeInWidth(node->left, variables, bytes, a))
            return false;
        // ! works on the signed value, while ~ is cut back to the width: in one byte ~5 is -6.
        value = node->kind == kExprLogicalNot ? !a : cut(~static_cast<uint64_t>(a));
        return true;
    }
    case kExprSelect: {
        int64_t c, v;
        const ExprNode *values = node->right;
        if (!values || !EvaluateExprTreeInWidth(node->left, variables, bytes, c) ||
            !EvaluateExprTreeInWidth(c ? values->left : values->right, variables, bytes, v))
            return false;
        value = v;
        return true;
    }
    default:
        break;
    }
    int64_t a, b;
    if (!EvaluateExprTreeInWidth(node->left, variables, bytes, a) ||
        !EvaluateExprTreeInWidth(node->right, variables, bytes, b))
        return false;
    uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    // The most negative value of the width: for two bytes, 1 << 15 cuts to -32768, and for eight
    // bytes it is INT64_MIN.
    int64_t smallest = cut(uint64_t(1) << (8 * (bytes >= 8 ? 8 : bytes) - 1));
    switch (node->kind) {
    case kExprAdd: value = cut(ua + ub); return true;
    case kExprSub:
    case kExprCompare: value = cut(ua - ub); return true;
    case kExprMul: value = cut(ua * ub); return true;
    case kExprDiv:
    case kExprRem:
        // Unlike EvaluateExprTree, a zero divisor fails here.
        if (b == 0)
            return false;
        // At eight bytes the smallest value over -1 would overflow a signed division, so the
        // result is given directly: the quotient wraps to the value itself and the remainder is 0.
        // In one byte, -128 / -1 is -128.
        if (a == smallest && b == -1)
            value = node->kind == kExprDiv ? a : 0;
        else
            value = cut(static_cast<uint64_t>(node->kind == kExprDiv ? a / b : a % b));
        return true;
    case kExprAnd: value = cut(ua & ub); return true;
    case kExprOr: value = cut(ua | ub); return true;
    case kExprXor: value = cut(ua ^ ub); return true;
    case kExprShl:
    case kExprShl2:
    case kExprShr:
    case kExprSar: {
        // Shifts in the width: a logical shift right brings in zeros above
        // the width's top bit, an arithmetic one copies it.
        const uint64_t bits = bytes >= 8 || bytes <= 0 ? 64 : static_cast<uint64_t>(8 * bytes);
        // ones masks the width's bits, e.g. 0xFF for one byte; bits is 64 for eight bytes or for
        // any size outside 1 to 7.
        const uint64_t ones = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
        // A count at or beyond the width gives 0, and so does a negative count read as unsigned;
        // an arithmetic shift of a negative value gives -1 instead.
        if (ub >= bits)
            value = node->kind == kExprSar && a < 0 ? -1 : 0;
        else if (node->kind == kExprShr)
            value = cut((ua & ones) >> ub);
        else if (node->kind == kExprSar)
            value = a >> ub;
        else
            value = cut(ua << ub);
        return true;
    }
    // These compare the sign-extended values, so they are signed in the width.
    case kExprEq: value = a == b; return true;
    case kExprNe: value = a != b; return true;
    case kExprGt: value = a > b; return true;
    case kExprLt: value = a < b; return true;
    case kExprGe: value = a >= b; return true;
    case kExprLe: value = a <= b; return true;
    // Sign extension keeps the order of the width's unsigned values, so in one byte -1 (0xFF) is
    // above 1.
    case kExprUGt: value = static_cast<uint64_t>(a) > static_cast<uint64_t>(b); return true;
    case kExprULt: value = static_cast<uint64_t>(a) < static_cast<uint64_t>(b); return true;
    case kExprUGe: value = static_cast<uint64_t>(a) >= static_cast<uint64_t>(b); return true;
    case kExprULe: value = static_cast<uint64_t>(a) <= static_cast<uint64_t>(b); return true;
    // The logical operators test the signed values and give 0 or 1.
    case kExprLogicalAnd: value = a && b; return true;
    case kExprLogicalOr: value = a || b; return true;
    default: return false;
    }
}
