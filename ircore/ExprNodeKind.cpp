// The table of expression-node kinds, indexed by kind number.
#include "ircore/ExprNodeKind.h"

namespace {

// The one-letter aliases stand for the flag constants so that each table row fits on one line;
// rows combine them with |, as in I | R for a relation.
constexpr uint16_t I = kKindInfix;
constexpr uint16_t P = kKindPrefix;
constexpr uint16_t R = kKindRelation;
constexpr uint16_t L = kKindLogical;
constexpr uint16_t T = kKindPrimary;
constexpr uint16_t X = kKindPostfix;
constexpr uint16_t C = kKindLocation;
constexpr uint16_t U = kKindUnsigned;
// A is kLevelAfterAll (21), one past kLevelStatement, so a kind at this level ranks after every
// listed level, statements included.
constexpr uint8_t A = kLevelAfterAll;

// Levels, in the printer's terms: 1 primary; 2 member; 3 increment and
// decrement; 4 call; 5 unary; 6 multiplicative; 7 additive; 8 shift;
// 9 relational and compare; 10 equality; 11 &; 12 ^; 13 |; 14 &&; 15 ||;
// 16 select; 20 statements (assignment, sequence, gotos, returns, braces).
// The unsigned comparisons follow the kinds of the original numbering.
const ExprKindInfo kKinds[kExprKindCount] = {
    /*  0 */ {"none", " ?_? ", 1, 2, 0, -1},
    /*  1 */ {"assign", " = ", 20, 2, I, -1},
    /*  2 */ {"add", " + ", 7, 2, I, -1},
    /*  3 */ {"sub", " - ", 7, 2, I, -1},
    /*  4 */ {"mul", " * ", 6, 2, I, -1},
    /*  5 */ {"div", " / ", 6, 2, I, -1},
    /*  6 */ {"rem", " % ", 6, 2, I, -1},
    /*  7 */ {"and", " & ", 11, 2, I, -1},
    /*  8 */ {"or", " | ", 13, 2, I, -1},
    /*  9 */ {"xor", " ^ ", 12, 2, I, -1},
    /* 10 */ {"logicalnot", " !", 5, 1, P, -1},
    /* 11 */ {"not", " ~", 5, 1, P, -1},
    /* 12 */ {"shl", " << ", 8, 2, I, -1},
    /* 13 */ {"sar", " >> ", 8, 2, I, -1},
    /* 14 */ {"shl2", " << ", 8, 2, I, -1},
    /* 15 */ {"shr", " >> ", 8, 2, I, -1},
    /* 16 */ {"shift16", " ?_? ", 8, 2, 0, -1},
    /* 17 */ {"shift17", " ?_? ", 8, 2, 0, -1},
    /* 18 */ {"addressof", " &", 5, 1, P, -1},
    /* 19 */ {"deref", " *", 5, 1, P, -1},
    /* 20 */ {"preinc", " ++", 3, 1, P, -1},
    /* 21 */ {"predec", " --", 3, 1, P, -1},
    /* 22 */ {"postinc", "++", 3, 1, X, -1},
    /* 23 */ {"postdec", "--", 3, 1, X, -1},
    /* 24 */ {"ptrmember", "->", 2, 2, X, -1},
    /* 25 */ {"member", ".", 2, 2, X, -1},
    /* 26 */ {"compare", " - ", 9, 2, I, -1},
    /* 27 */ {"eq", " == ", 10, 2, I | R, 28},
    /* 28 */ {"ne", " != ", 10, 2, I | R, 27},
    /* 29 */ {"gt", " > ", 9, 2, I | R, 32},
    /* 30 */ {"lt", " < ", 9, 2, I | R, 31},
    /* 31 */ {"ge", " >= ", 9, 2, I | R, 30},
    /* 32 */ {"le", " <= ", 9, 2, I | R, 29},
    /* 33 */ {"logicaland", " && ", 14, 2, I | L, 34},
    /* 34 */ {"logicalor", " || ", 15, 2, I | L, 33},
    /* 35 */ {"condgoto", "if (", 20, 2, 0, -1},
    /* 36 */ {"goto", "goto ", 20, 2, P, -1},
    /* 37 */ {"call", "(", 4, 2, X, -1},
    /* 38 */ {"return", "return", 20, 2, 0, -1},
    /* 39 */ {"select", " ? ", 16, 2, 0, -1},
    /* 40 */ {"sequence", ", ", 20, 2, 0, -1},
    /* 41 */ {"blockopen", "{", 20, 0, 0, -1},
    /* 42 */ {"push", "_push(", 20, 1, 0, -1},
    /* 43 */ {"pop", "_pop(", 20, 1, 0, -1},
    /* 44 */ {"blockclose", "}", 20, 0, 0, -1},
    /* 45 */ {"constant", "", 1, 0, T, -1},
    /* 46 */ {"label", "L", 1, 0, T, -1},
    /* 47 */ {"temp", "_t", 1, 0, T, -1},
    /* 48 */ {"paramlocation", "", 1, 0, T | C, -1},
    /* 49 */ {"location", "", 1, 0, T | C, -1},
    /* 50 */ {"string", "", 1, 0, T, -1},
    /* 51 */ {"symbol", "", 1, 0, T, -1},
    /* 52 */ {"arrayelement", "[", 2, 2, X, -1},
    /* 53 */ {"floatconstant", "", A, 0, T, -1},
    /* 54 */ {"fsave", "#fsave(", A, 1, X, -1},
    /* 55 */ {"frestore", "#frestore(", A, 1, X, -1},
    /* 56 */ {"cast", "(", A, 1, 0, -1},
    /* 57 */ {"assembly", " ?_? ", A, 0, 0, -1},
    /* 58 */ {"merge", " := ", A, 2, I, -1},
    /* 59 */ {"ugt", " > ", 9, 2, I | R | U, 62},
    /* 60 */ {"ult", " < ", 9, 2, I | R | U, 61},
    /* 61 */ {"uge", " >= ", 9, 2, I | R | U, 60},
    /* 62 */ {"ule", " <= ", 9, 2, I | R | U, 59},
    /* 63 */ {"intrinsic", "(", 4, 2, X, -1},
};

// The row returned for every kind at or above kExprKindCount: two operands, no flags and no
// negated kind. It prints as " ?_? " like kinds 0, 16, 17 and 57.
const ExprKindInfo kUnknownKind = {"?", " ?_? ", A, 2, 0, -1};

} // namespace

// The rows of kKinds follow the enumeration number by number, so a kind indexes its own row
// directly.
const ExprKindInfo &GetExprKindInfo(uint32_t kind)
{
    // The kind is unsigned, so one bound check covers every bad value: 30 gives the "lt" row,
    // while 64 (or a negative int converted to a large uint32_t) gives kUnknownKind.
    return kind < kExprKindCount ? kKinds[kind] : kUnknownKind;
}

// Swapping operands is not negation. Here gt maps to lt (a > b is b < a), while the table's
// negated field maps gt to le (!(a > b) is a <= b).
uint32_t SwappedRelationKind(uint32_t kind)
{
    // Each pair maps within its own signedness (ugt to ult, never to lt). The returned kind keeps
    // the unsigned flag and the same level 9 as its input.
    switch (kind) {
    case kExprGt: return kExprLt;
    case kExprLt: return kExprGt;
    case kExprGe: return kExprLe;
    case kExprLe: return kExprGe;
    case kExprUGt: return kExprULt;
    case kExprULt: return kExprUGt;
    case kExprUGe: return kExprULe;
    case kExprULe: return kExprUGe;
    // == and != read the same with their operands swapped, so they fall through here together with
    // every non-relation kind.
    default: return kind;
    }
}

// Only the four unsigned orders change. There are no unsigned kinds for == and !=, so eq and ne
// come back unchanged.
uint32_t SignedRelationKind(uint32_t kind)
{
    switch (kind) {
    case kExprUGt: return kExprGt;
    case kExprULt: return kExprLt;
    case kExprUGe: return kExprGe;
    case kExprULe: return kExprLe;
    default: return kind;
    }
}

// Applied to the result of this function, SignedRelationKind gives back the original kind: gt
// becomes ugt, which becomes gt again. The same holds the other way round for the four unsigned
// orders.
uint32_t UnsignedRelationKind(uint32_t kind)
{
    switch (kind) {
    case kExprGt: return kExprUGt;
    case kExprLt: return kExprULt;
    case kExprGe: return kExprUGe;
    case kExprLe: return kExprULe;
    default: return kind;
    }
}
