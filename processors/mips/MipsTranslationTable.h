// How each MIPS decoder row is translated into micro-code: one row per
// decoder row, in the same order (looked up by the decoder row's index).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ircore/ExprNodeKind.h"

// The translation of a row; each form is described where MipsTranslator
// implements it.
enum class MipsTranslateForm : uint8_t {
    None,         // not translated
    Lui,          // rt = imm << 16
    Ori,          // rt = rs0 | uimm (rt = rs0 for 0)
    AddImm,       // rt = rs + imm, mask 15
    LogicImm,     // rt = rs0 op uimm, mask 12
    SetImm,       // rt = rs0 < imm
    SetImmU,      // rt = rs0 < imm, unsigned
    LoadSigned,   // rt = *(size *)(rs + imm)
    LoadZero,     // rt = *(size *)(rs + imm) & aux
    LoadWord,     // rt = *(rs + imm), or the GOT slot of lw t9,x(gp) in PIC code
    LoadLeft,     // lwl + lwr pair: rt = *(rs + imm)
    StoreLeft,    // swl + swr pair: *(rs + imm) = rt0
    Store,        // *(size *)(rs + imm) = rt0
    BranchCmp,    // beq, bne: compare rs0 with rt0, delay slot, conditional goto
    BranchZero,   // bltz, bgez, blez, bgtz: compare rs0 with 0, delay slot, conditional goto
    Jump,         // j, jal: delay slot, goto or call of the jump target
    JumpReg,      // jr: delay slot, return (ra) or goto through rs
    CallReg,      // jalr: delay slot, call through rs
    AddReg,       // rd = rs + rt, mask 15 (a move when either is zero)
    Reg3,         // rd = rs0 op rt0 (or: a move when either is zero)
    SetReg,       // rd = rs0 < rt0
    SetRegU,      // rd = rs0 < rt0, unsigned
    ShiftImm,     // rd = rt op sa (sll zero,zero,0 is a nop)
    ShiftVar,     // rd = rt op rs
    CondMove,     // movz, movn: rd = (rt cmp 0 ? rs0 : rd) as two products and an or
    MulHiLo,      // mult, multu: lo = rs0 * rt0; hi = the upper half of the 8-byte product
    MulAddHiLo,   // madd, msub (and their u forms): hi:lo = hi:lo op rs0 * rt0 in 8 bytes
    DivHiLo,      // div, divu: lo = rs0 / rt0; hi = rs0 % rt0
    FromHiLo,     // mfhi, mflo: rd = hi or lo (aux 0 or 1)
    ToHiLo,       // mthi, mtlo: hi or lo (aux 0 or 1) = rs0
    Nor,          // rd = ~(rs0 | rt0)
    CondTrap,     // teq, tne, ... of two registers: nothing (a trap the C text has no form for)
    SignExtend,   // seb, seh: rd = (rt << aux) >> aux, signed
    Link,         // bltzal, bgezal of register zero: ra = address + 8, delay slot, call unless never taken
    Extract,      // ext: rt = (rs >> pos) & field mask
    Insert,       // ins: rt = (rt & ~(mask << pos)) | (rs & mask) << pos
    RotateImm,    // ror (rotr): rd = rt >> sa | rt << (32 - sa)
    RotateVar,    // rorv (rotrv): rd = rt >> (rs & 31) | rt << (-rs & 31)
    SwapHalves,   // wsbh: the two bytes of each halfword of rt exchanged
    LeadingZeros, // clz: rd = __clz(rs)
    HardwareRead, // rdhwr rt,$29: rt = the thread pointer
};

// One row: the mnemonic (the decoder row's, for checking), the form, the
// operation (an expression-node kind; for branches the comparison kind),
// the memory access size and a form-specific constant.
struct MipsTranslation {
    const char* mnemonic;
    MipsTranslateForm form;
    ExprNodeKind op;
    uint8_t size;  // bytes accessed by loads and stores
    int64_t aux;   // LoadZero: the mask of the loaded value
};

extern const MipsTranslation kMipsTranslations[];
extern const size_t kMipsTranslationCount;  // equals kMipsOpcodeCount
