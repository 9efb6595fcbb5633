// ExprNodeKind: the kind numbers of expression nodes and the one table that
// describes each kind (name, C text, precedence level, operand count, flags,
// negated kind). Translators use the numbers as micro-instruction ops; the
// decompiler builds and tests nodes by them; the printer and the condition
// negation read the table. The numbers are fixed.
#pragma once

#include <cstdint>

enum ExprNodeKind : uint32_t {
    kExprNone = 0,
    kExprAssign = 1,
    kExprAdd = 2,
    kExprSub = 3,
    kExprMul = 4,
    kExprDiv = 5,
    kExprRem = 6,
    kExprAnd = 7,
    kExprOr = 8,
    kExprXor = 9,
    kExprLogicalNot = 10,
    kExprNot = 11,             // bitwise complement
    kExprShl = 12,             // shift left
    kExprSar = 13,             // signed shift right
    kExprShl2 = 14,            // shift left, second variant
    kExprShr = 15,             // unsigned shift right
    kExprShift16 = 16,         // shift-level operators without a text of their own
    kExprShift17 = 17,
    kExprAddressOf = 18,
    kExprDeref = 19,
    kExprPreInc = 20,
    kExprPreDec = 21,
    kExprPostInc = 22,
    kExprPostDec = 23,
    kExprPtrMember = 24,       // left->member
    kExprMember = 25,          // left.member
    kExprCompare = 26,         // flag-setting compare: a difference
    kExprEq = 27,
    kExprNe = 28,
    kExprGt = 29,
    kExprLt = 30,
    kExprGe = 31,
    kExprLe = 32,
    kExprLogicalAnd = 33,
    kExprLogicalOr = 34,
    kExprCondGoto = 35,
    kExprGoto = 36,
    kExprCall = 37,
    kExprReturn = 38,
    kExprSelect = 39,
    kExprSequence = 40,        // sequence and list link
    kExprBlockOpen = 41,
    kExprPush = 42,
    kExprPop = 43,
    kExprBlockClose = 44,
    kExprConstant = 45,        // integer constant; also "no operation" as a micro-instruction op
    kExprLabel = 46,
    kExprTemp = 47,
    kExprParamLocation = 48,
    kExprLocation = 49,
    kExprString = 50,
    kExprSymbol = 51,
    kExprArrayElement = 52,
    kExprFloatConstant = 53,
    kExprFSave = 54,
    kExprFRestore = 55,
    kExprCast = 56,
    kExprAssembly = 57,
    kExprMerge = 58,
    kExprUGt = 59,             // unsigned >, <, >=, <=: the comparisons of
    kExprULt = 60,             // unsigned conditions (carry and borrow tests)
    kExprUGe = 61,
    kExprULe = 62,
    kExprIntrinsic = 63,       // a machine operation C has no operator for, printed as a
                               // call of its name (IntrinsicName of the payload value):
                               // left the first operand, right the second (none for one)
    kExprKindCount = 64,
};

// Precedence levels of the printer: a lower level binds tighter. The kinds
// kExprFloatConstant to kExprMerge (and any unknown kind) rank after every
// listed level; the unsigned comparisons rank with the signed ones.
enum : uint8_t {
    kLevelPrimary = 1,
    kLevelAdditive = 7,
    kLevelStatement = 20,
    kLevelAfterAll = 21,
};

// Flags of a node kind.
enum ExprKindFlags : uint16_t {
    kKindInfix = 0x01,      // printed "left TEXT right"
    kKindPrefix = 0x02,     // printed "TEXT operand"
    kKindRelation = 0x04,   // == != > < >= <=, signed or unsigned
    kKindLogical = 0x08,    // && ||: negated with both operands
    kKindPrimary = 0x10,    // a leaf printed as one token (constant, name, ...)
    kKindPostfix = 0x20,    // a postfix expression in C (call, member, [], x++)
    kKindLocation = 0x40,   // payload is a Location (kExprParamLocation, kExprLocation)
    kKindUnsigned = 0x80,   // a comparison of its operands as unsigned numbers
};

// One row of the kind table.
struct ExprKindInfo {
    const char *name;  // short name for dumps and test printers
    const char *text;  // the C text the printer writes for the kind ("" none)
    uint8_t level;     // precedence level (kLevelAfterAll when not listed)
    uint8_t operands;  // operands the kind takes (0, 1 or 2)
    uint16_t flags;    // ExprKindFlags
    int8_t negated;    // the kind of the negated condition; -1 none
};

// The comparison of a relation kind, signed or unsigned, with its operands
// swapped (a < b is b > a); the kind itself for == and != and for every
// other kind.
uint32_t SwappedRelationKind(uint32_t kind);
// The unsigned kind of a signed relation (kExprLt => kExprULt); the kind
// itself for every other kind.
uint32_t UnsignedRelationKind(uint32_t kind);
// The signed kind of an unsigned relation (kExprULt => kExprLt); the kind
// itself for every other kind.
uint32_t SignedRelationKind(uint32_t kind);

// The row of a kind; kinds above kExprIntrinsic share one row of their own
// (name "?", text " ?_? ", level kLevelAfterAll).
const ExprKindInfo &GetExprKindInfo(uint32_t kind);

// Whether the kind compares (== != and the signed and unsigned orders).
inline bool IsRelationKind(uint32_t kind) { return (GetExprKindInfo(kind).flags & kKindRelation) != 0; }
