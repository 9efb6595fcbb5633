// Working state of one m68k decode, shared by the integer and the coprocessor
// parts of the decoder: the bounded word reader, the effective-address
// renderer and the output line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "processors/WordReader.h"

// Bounded text of one operand or line; appends past the end are cut off.
struct M68kText {
    char buf[160];
    size_t len = 0;

    M68kText() { buf[0] = '\0'; }
    // Appends printf-formatted text, truncating at the buffer's end.
    void Add(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    const char *c_str() const { return buf; }
};

// Operand size of an effective address, for immediates and the size suffix.
enum M68kSize {
    kSizeByte,
    kSizeWord,
    kSizeLong,
    kSizeSingle,
    kSizeDouble,
    kSizeExtended,
    kSizePacked,
    kSizeNone,
};

// Flags of m68k_emit: size suffix (bits 0-7), "#" before operand i (bit 7 + i),
// number of operands (bits 12-15).
enum : unsigned {
    kEmitByte = 0x80,
    kEmitWord = 0x01,
    kEmitLong = 0x02,
    kEmitDoubleLong = 0x04,
    kEmitSingle = 0x08,
    kEmitDouble = 0x10,
    kEmitExtended = 0x20,
    kEmitPacked = 0x40,
};

// Effective-address mode classes, one bit each, for the per-instruction checks.
enum : unsigned {
    kEaDn = 1u << 0,
    kEaAn = 1u << 1,
    kEaInd = 1u << 2,     // (aN)
    kEaPostInc = 1u << 3, // (aN)+
    kEaPreDec = 1u << 4,  // -(aN)
    kEaDisp = 1u << 5,    // (d,aN)
    kEaIndex = 1u << 6,   // indexed, brief or full extension
    kEaAbsW = 1u << 7,
    kEaAbsL = 1u << 8,
    kEaPcDisp = 1u << 9,
    kEaPcIndex = 1u << 10,
    kEaImm = 1u << 11,

    kEaAll = 0xfff,
    kEaData = kEaAll & ~kEaAn,
    kEaMemory = kEaData & ~kEaDn,
    kEaControl = kEaInd | kEaDisp | kEaIndex | kEaAbsW | kEaAbsL | kEaPcDisp | kEaPcIndex,
    kEaAlterable = kEaDn | kEaAn | kEaInd | kEaPostInc | kEaPreDec | kEaDisp | kEaIndex | kEaAbsW | kEaAbsL,
    kEaDataAlt = kEaAlterable & ~kEaAn,
    kEaMemAlt = kEaDataAlt & ~kEaDn,
    kEaControlAlt = kEaControl & ~(kEaPcDisp | kEaPcIndex),
};

// The state of one decode: input window, program counter and output line.
struct M68kDecodeState {
    // The caller's bytes (at most the word buffer's size), read big-endian.
    WordReader reader{nullptr, 0, ByteOrder::Big};
    uint32_t address = 0; // instruction address
    bool decoded = false; // a handler emitted a complete instruction
    M68kText out;

    // Address of the next word to read.
    uint32_t Pc() const { return address + static_cast<uint32_t>(reader.Position()); }
    // A read ran past the caller's bytes.
    bool ShortRead() const { return reader.ShortRead(); }
    // Reads the next word; past the end, and after any short read, answers 0.
    uint16_t ReadWord();
    uint32_t ReadLong();
};

// Class bit of the effective address with mode and register fields.
unsigned m68k_ea_class(int mode, int reg);

// Renders the effective address (mode, reg) of an operand of the given size,
// reading its extension words; false when the mode is not in `allowed` or an
// extension word is malformed.
bool m68k_ea(M68kDecodeState &s, int mode, int reg, M68kSize size, unsigned allowed, M68kText &out);

// Appends "v" or "v!$hex" (|v| > 9) for a displacement or immediate.
void m68k_small_number(M68kText &out, int64_t v);

// Appends one instruction line; `ops` holds `flags >> 12` operand texts.
void m68k_emit(M68kDecodeState &s, unsigned flags, const char *mnemonic, const char *const *ops);

// Convenience forms of m68k_emit for up to four operands.
void m68k_emit0(M68kDecodeState &s, unsigned sizeFlags, const char *mnemonic);
void m68k_emit1(M68kDecodeState &s, unsigned sizeFlags, const char *mnemonic, const char *a);
void m68k_emit2(M68kDecodeState &s, unsigned sizeFlags, const char *mnemonic, const char *a, const char *b);
void m68k_emit3(M68kDecodeState &s, unsigned sizeFlags, const char *mnemonic, const char *a, const char *b,
                const char *c);
void m68k_emit4(M68kDecodeState &s, unsigned sizeFlags, const char *mnemonic, const char *a, const char *b,
                const char *c, const char *d);

// Line 15: floating-point and memory-management instructions.
void m68k_decode_fline(M68kDecodeState &s, uint16_t op);

// Renders a floating-point immediate (single, double, extended or packed).
bool m68k_fp_immediate(M68kDecodeState &s, M68kSize size, M68kText &out);
