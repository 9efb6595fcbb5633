// DwarfEvalEntry: one entry of the symbolic evaluation stack of location
// expressions, and the result of an evaluation.
#pragma once

#include <cstdint>

// What an evaluated location value is.
enum DwarfEvalKind : int32_t {
    kEvalUndetermined = 0,  // value: a DW_OP_piece size
    kEvalRegister = 1,      // value: DWARF register number
    kEvalConstant = 2,      // value: the number or address
    kEvalRegOffset = 3,     // value: register, offset: the offset
    kEvalFrameOffset = 4,   // value: offset from the frame base
    kEvalLocList = 5,       // value: .debug_loc offset, or frame-base register with offset
    kEvalCallFrameCfa = 6,  // a frame base that is the canonical frame address itself
};

struct DwarfEvalEntry {
    int32_t kind;
    uint64_t value;
    int64_t offset;
};
