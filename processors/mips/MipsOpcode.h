// One row of the MIPS decoder table: how a 32-bit instruction word is
// recognised and how its operands are written. The rows live in
// MipsOpcodeTable.cpp; MipsDisassembler.cpp searches them.
#pragma once

#include <cstddef>
#include <cstdint>

// How a row recognises a word (op = bits 26-31, rs = 21-25, rt = 16-20,
// rd = 11-15, sa = 6-10, funct = 0-5).
enum class MipsMatch : uint8_t {
    O,      // op == value
    OT,     // op == value && rt == second
    OL,     // op == value && bits 0-10 == second (sa is 0)
    OF,     // op == value && funct == second
    OH,     // op == value && bits 0-15 == second
    OZ,     // bits 21-31 == value && funct == second
    OJR,    // op == value && bits 0-20 == second
    OJALR,  // op == value && bits 0-10 and 16-20 (one mask) == second
    W,      // whole word == value
};

// How one operand of a row is written.
enum class MipsOperand : uint8_t {
    None,
    Rd,       // register name of rd
    Rs,       // register name of rs
    Rt,       // register name of rt
    Simm,     // "#0x%lx" of the 16-bit immediate sign-extended to 64 bits
    Uimm,     // "#0x%lx" of the zero-extended 16-bit immediate
    Hi,       // "#0x%lx" of the immediate shifted left by 16
    Sa,       // "#%ld" of bits 6-10
    Code,     // "#%ld" of bits 6-15
    Mem,      // "%ld(%s)": signed 16-bit offset and the rs name
    BTarget,  // "0x%lx": address + 4 + sign-extended immediate * 4
    JTarget,  // "0x%lx": upper bits of address + 4 joined with index * 4
    ExtSize,  // "#%ld" of rd + 1: the field size of ext
    InsSize,  // "#%ld" of rd - sa + 1: the field size of ins
    HwReg,    // "$%ld" of rd: the hardware register of rdhwr
};

// A decoder row: {mnemonic, value, second value, match predicate, up to four operands}.
struct MipsOpcode {
    const char* mnemonic;
    uint32_t value;
    uint32_t second;
    MipsMatch match;
    MipsOperand operands[4];
};

// The decoder rows in search order (first match wins).
extern const MipsOpcode kMipsOpcodes[];
extern const size_t kMipsOpcodeCount;

// Instruction word fields.
inline uint32_t MipsOp(uint32_t w) { return w >> 26; }
inline uint32_t MipsRs(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t MipsRt(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t MipsRd(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t MipsSa(uint32_t w) { return (w >> 6) & 31; }
inline uint32_t MipsFunct(uint32_t w) { return w & 63; }
inline uint32_t MipsUimm(uint32_t w) { return w & 0xFFFF; }
inline int32_t MipsSimm(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }
inline uint32_t MipsIndex(uint32_t w) { return w & 0x03FFFFFF; }

// True when the row's predicate accepts the word.
bool MipsOpcodeMatches(const MipsOpcode& row, uint32_t word);
