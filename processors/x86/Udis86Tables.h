// udis86 1.6's names and printing choices for Zydis instructions: mnemonic and
// register spellings, which operands print, with which size word and number.
#pragma once

#include <cstddef>
#include <cstdint>

#include <Zydis/Zydis.h>

// How udis86 1.6 prints one decoded instruction.
struct Udis86InsnInfo
{
    const char* mnemonic = "";
    bool isString = false;     // string instruction: no operands, keeps rep words
    bool isNear = false;       // size word of a memory branch target is followed by "near"
    bool isFar = false;        // ... by "far"
    uint8_t skip = 0;          // bit i: visible operand i is not printed
    uint8_t cast = 0;          // bit i: operand i gets a size word
    bool printO16 = false;     // 66 is printed as the word "o16"
    bool printAdr = false;     // 67 is printed as "a16" (mode 32) or "a32" (mode 64)
    bool st0First = false;     // x87 register form printed as "st0, sti"
    uint8_t immDecimal = 0;    // bit i: immediate i printed in decimal (udis86 constants)
    uint16_t castBits[ZYDIS_MAX_OPERAND_COUNT_VISIBLE] = {};  // size of the size word
    uint64_t immValue[ZYDIS_MAX_OPERAND_COUNT_VISIBLE] = {};   // immediate numbers as printed
    ZydisRegister reg[ZYDIS_MAX_OPERAND_COUNT_VISIBLE] = {};    // register printed instead, if not NONE
};

Udis86InsnInfo Udis86Describe(const ZydisDecodedInstruction& in, const ZydisDecodedOperand* ops, int mode);

// The opcode key the printing table is indexed by: encoding, opcode map, opcode,
// ModRM reg field (8 without ModRM), register or memory form, mandatory prefix.
uint32_t Udis86OpcodeKey(const ZydisDecodedInstruction& in);

// Where udis86 1.6's opcode table differs from the general rules of Udis86Describe.
enum : uint8_t
{
    kSameCast = 0xff,  // cast: the general rule holds
    kKeep = 0,         // prefix word: the general rule holds
    kPrint = 1,        // prefix word printed
    kOmit = 2,         // prefix word not printed
};
struct Udis86OpcodeRow
{
    uint8_t mode;      // 32 or 64, 0 for both
    uint32_t key;      // Udis86OpcodeKey
    uint8_t cast;      // bit i: operand i gets a size word, or kSameCast
    uint8_t o16;       // kKeep, kPrint or kOmit
    uint8_t adr;       // kKeep, kPrint or kOmit
};
extern const Udis86OpcodeRow kUdis86OpcodeRows[];
extern const size_t kUdis86OpcodeRowCount;
// The row of that key in `mode` (32 or 64) that Udis86Describe applies;
// none when the general rules hold.
const Udis86OpcodeRow* Udis86FindOpcodeRow(uint32_t key, int mode);

// What the legacy prefixes of an instruction were, in udis86's terms.
struct Udis86Prefixes
{
    bool lock = false;
    bool rep = false;         // F3 present
    bool repne = false;       // F2 present
    uint8_t segment = 0;      // last segment prefix byte, 0 if none
};
Udis86Prefixes Udis86ReadPrefixes(const ZydisDecodedInstruction& in);

// udis86's name of a mnemonic before the opcode habits of Udis86Describe
// (which rename a few: "sal", "retf", "movqa", "movd", "prefetch"); "" for
// none.
const char* Udis86MnemonicName(ZydisMnemonic mnemonic);

// udis86's name of a register ("" for none).
const char* Udis86RegisterName(ZydisRegister reg);
