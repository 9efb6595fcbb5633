// ExprNodeKind: the kind numbers of expression nodes. Translators use them
// as micro-instruction ops, and the decompiler builds and tests nodes by
// them; the numbers are fixed.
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
    kExprKindCount = 59,
};
