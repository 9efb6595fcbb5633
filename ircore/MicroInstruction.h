// MicroInstruction: one three-address operation of an instruction's
// intermediate code, made by a processor's translator from the node pool
// of the current GenerateCode call.
#pragma once

#include <cstdint>

class Location;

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
                              // `value` bytes, else an integer of them
    uint16_t flagsMask = 0;   // 15 when the operation also sets the condition flags
    Location *a = nullptr;    // usually the destination
    Location *b = nullptr;
    Location *c = nullptr;    // optional
    uint32_t op = 0;          // ExprNodeKind
};
