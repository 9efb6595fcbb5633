// Motorola-syntax operand parsing of the m68k processor: turns one operand text
// of the decoder into a register, constant, indexed address or named value for
// the translation into micro-instructions.
#pragma once

#include <cstdint>

// What an operand text names.
enum class M68kOperandKind {
    Register, // `reg`; (aN), (aN)+, -(aN) with `memory` set
    Constant, // `value`: #n, $hex, a PC-relative address
    Indexed,  // `value` + `reg` + `indexReg` * `scale`: (d,aN), (d,aN,xN.s*k),
              // (bd,xN.s*k) without base (`reg` -1), ([bd,aN],xN.s*k,od)
    Named,    // anything else; `name` holds the text
};

// One parsed operand.
struct M68kOperand {
    M68kOperandKind kind = M68kOperandKind::Named;
    int reg = -1;        // register, or the base register of an indexed form
    int64_t value = 0;   // constant, or the displacement of an indexed form
    int size = 0;        // size in bits, as the caller asked
    bool memory = false; // a memory reference (memory flag and a memory form)
    bool postIncrement = false;
    bool preDecrement = false;
    int indexReg = -1;   // index register of an indexed form, -1 without index
    int indexSize = 0;   // 16 (.w) or 32 (.l)
    int scale = 1;       // index scale 1, 2, 4 or 8
    // Memory indirect forms of the full extension word: the address is
    // the long at `value` + `reg` (+ the index when pre-indexed), plus the
    // index when post-indexed, plus `outer`. `reg` is -1 when the base is
    // suppressed.
    bool indirect = false;
    bool postIndexed = false;
    int64_t outer = 0;
    char name[128] = {}; // the text of a named operand
};

// The parsing steps of the m68k processor.
class M68kOperandParser {
public:
    // Register number of a name: d0-d7 0-7, a0-a7 8-15, fp 14, sp 15, pc 16,
    // sr 17 (one leading "%" skipped, either case for a/d); -1 otherwise.
    // Only the first two characters are examined.
    static int RegisterNumber(const char *text);
    // Parses one operand text; `memory` marks an operand read as a memory
    // reference. Never fails: an unknown form becomes a named operand.
    static M68kOperand ParseOperand(const char *text, int size, bool memory);
};
