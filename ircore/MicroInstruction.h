// MicroInstruction: one three-address operation of an instruction's
// intermediate code, made by a processor's translator from the node pool
// of the current GenerateCode call.
#pragma once

#include <cstdint>

class Location;

// The flag-mask bit of an operation that sets the extend bit (m68k's X, a
// copy of the carry) along with the condition flags. Operations that set
// the condition flags without it leave the extend bit as it was.
constexpr uint16_t kSetsExtend = 0x10;
// The comparison kind of a carry test (an unsigned relation of the flags
// register with 0) that reads the extend bit rather than the carry: the
// carry of the nearest operation before it whose mask holds kSetsExtend.
constexpr uint8_t kReadsExtend = 0xFE;

// op a, b, c: op is an expression-node kind (ircore/ExprNodeKind.h); a
// conditional goto (kExprCondGoto) carries its comparison kind as the value
// of a.
class MicroInstruction {
public:
    MicroInstruction() = default;
    MicroInstruction(uint32_t op, uint8_t value) : value(value), op(op) {}

    uint8_t value = 0;        // given at creation
    uint8_t compareKind = 0;  // comparison kind of a select; on a compare
                              // (kExprCompare) an unsigned kind when it
                              // orders its operands as unsigned numbers,
                              // kExprFloatConstant when they are
                              // floating-point values; on a conversion
                              // (kExprCast) kExprFloatConstant when the
                              // result is a floating-point value of
                              // `value` bytes, an unsigned kind when it
                              // is an unsigned integer of them, else an
                              // integer of them; on an assignment
                              // (kExprAssign) from or to memory
                              // kExprFloatConstant when a floating-point
                              // register is the other side; on
                              // arithmetic (add, sub, mul, div)
                              // kExprFloatConstant when an operand in
                              // memory is a floating-point value;
                              // on an intrinsic (kExprIntrinsic) which
                              // one; kReadsExtend on a carry test that
                              // reads the extend bit
    uint16_t flagsMask = 0;   // 15 when the operation also sets the condition flags;
                              // with kSetsExtend when it sets the extend bit too
    bool floatValue = false;  // with compareKind kExprFloatConstant on an
                              // assignment or arithmetic: the operand in
                              // memory is a floating-point value of its
                              // own width (4 bytes a float), never an
                              // integer's bits on their way to a
                              // conversion (m68k's fmove.s)
    bool onPrevious = false;  // on a select: its condition compares the
                              // temporary the micro-instruction before it
                              // (a compare) writes with 0, not the flags
    Location *a = nullptr;    // usually the destination
    Location *b = nullptr;
    Location *c = nullptr;    // optional
    uint32_t op = 0;          // ExprNodeKind
};
