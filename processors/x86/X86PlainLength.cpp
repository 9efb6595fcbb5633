// X86PlainLength: instruction lengths and raw fields from a table of
// opcode forms.
#include "processors/x86/X86PlainLength.h"

#include <vector>

// Copies the decoder's raw displacement and both raw immediates into the walk's form; the
// immediate is taken as its unsigned 64-bit value, so any sign extension the decoder applied is
// kept.
X86RawParts X86RawPartsOf(const ZydisDecodedInstruction &in)
{
    X86RawParts parts;
    parts.dispSize = in.raw.disp.size;
    parts.disp = in.raw.disp.value;
    for (int i = 0; i < 2; ++i) {
        parts.imm[i].size = in.raw.imm[i].size;
        parts.imm[i].relative = in.raw.imm[i].is_relative;
        parts.imm[i].value = in.raw.imm[i].value.u;
    }
    // Only the default opcode map counts, because bytes D0 and D1 in another map name other
    // instructions; their implicit count of 1 later stands in for a missing immediate.
    parts.shiftByOne = in.opcode_map == ZYDIS_OPCODE_MAP_DEFAULT && (in.opcode == 0xD0 || in.opcode == 0xD1);
    return parts;
}

int32_t X86Signed32(const uint8_t *b)
{
    // Bytes are joined least significant first, then reinterpreted: FC FF FF FF gives 0xFFFFFFFC,
    // which is -4.
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

namespace {

// How the bytes after an opcode read: a ModRM operand, an immediate of 8
// bits or of the operand size (32 bits, 64 for B8-BF with REX.W).
enum PlainForm : uint8_t {
    // Zero, so every row that `set` never fills rejects its opcode.
    kNotPlain = 0,
    kNoOperandBytes,
    kModRM,
    kModRMImm8,
    kModRMImmZ,
    kImm8,
    kImmZ,
};

struct PlainRow {
    uint8_t form = kNotPlain;
    bool signedImm = true;    // the decoder keeps the immediate sign-extended
    // Bit n admits ModRM reg field n: 0x43 admits fields 0, 1 and 6, and 0x01 admits only field 0.
    uint8_t regs = 0xFF;      // ModRM reg fields the opcode accepts (bit per field)
    bool memoryOnly = false;  // the register form (mod 3) is another instruction
};

// The one-byte opcodes (and the 0F ones at 0x100 + the second byte) whose
// length the bytes tell without the decoder: none of them calls, jumps or
// returns, and each decodes in modes 32 and 64 alike without a prefix.
std::vector<PlainRow> MakePlainRows()
{
    // Rows 0x000-0x0FF are one-byte opcodes; rows 0x100-0x1FF are 0F followed by that second byte.
    std::vector<PlainRow> rows(0x200);
    auto set = [&rows](int opcode, uint8_t form, bool signedImm = true, uint8_t regs = 0xFF, bool memoryOnly = false) {
        rows[static_cast<size_t>(opcode)] = PlainRow{form, signedImm, regs, memoryOnly};
    };
    // Each of the 8 groups fills opcodes +0 to +3 with ModRM, +4 with an 8-bit immediate and +5
    // with a full one; for group 1 that is 08-0B, 0C and 0D. The +6 and +7 rows stay not plain.
    for (int alu = 0; alu < 8; ++alu) {
        for (int k = 0; k < 4; ++k)
            set(alu * 8 + k, kModRM);
        set(alu * 8 + 4, kImm8);
        set(alu * 8 + 5, kImmZ, true);
    }
    for (int op = 0x50; op <= 0x5F; ++op)
        set(op, kNoOperandBytes);
    set(0x68, kImmZ, true);
    set(0x6A, kImm8, true);
    set(0x69, kModRMImmZ, true);
    set(0x6B, kModRMImm8, true);
    set(0x80, kModRMImm8);
    set(0x81, kModRMImmZ, true);
    set(0x83, kModRMImm8, true);
    for (int op = 0x84; op <= 0x8B; ++op)
        set(op, kModRM);
    set(0x8D, kModRM, false, 0xFF, true);
    set(0x90, kNoOperandBytes);
    set(0x98, kNoOperandBytes);
    set(0x99, kNoOperandBytes);
    set(0xA8, kImm8);
    set(0xA9, kImmZ, true);
    for (int op = 0xB0; op <= 0xB7; ++op)
        set(op, kImm8);
    for (int op = 0xB8; op <= 0xBF; ++op)
        set(op, kImmZ, true);
    set(0xC0, kModRMImm8, false);
    set(0xC1, kModRMImm8, false);
    set(0xC6, kModRMImm8, true, 0x01);
    set(0xC7, kModRMImmZ, true, 0x01);
    set(0xC9, kNoOperandBytes);
    // D0-D3 shift by one or by CL, so no immediate follows the ModRM byte.
    for (int op = 0xD0; op <= 0xD3; ++op)
        set(op, kModRM);
    set(0xFE, kModRM, false, 0x03);
    set(0xFF, kModRM, false, 0x43);
    // The 0F 40-4F rows. The one-byte 40-4F rows stay empty, so in mode 32, where those bytes are
    // not REX, the lookup rejects them.
    for (int op = 0x40; op <= 0x4F; ++op)
        set(0x100 + op, kModRM);
    for (int op = 0x90; op <= 0x9F; ++op)
        set(0x100 + op, kModRM);
    set(0x100 + 0x1F, kModRM);
    set(0x100 + 0xAF, kModRM);
    set(0x100 + 0xB6, kModRM);
    set(0x100 + 0xB7, kModRM);
    set(0x100 + 0xBE, kModRM);
    set(0x100 + 0xBF, kModRM);
    return rows;
}

} // namespace

bool X86PlainLength(const uint8_t *bytes, int mode, int &length, X86RawParts &parts)
{
    // Built once, at the first call.
    static const std::vector<PlainRow> rows = MakePlainRows();
    const uint8_t *b = bytes;
    bool rexW = false;
    // A REX byte is taken only in mode 64, and only its W bit matters afterwards.
    if (mode == 64 && (b[0] & 0xF0) == 0x40) {
        rexW = (b[0] & 0x08) != 0;
        ++b;
    }
    int opcode = b[0];
    ++b;
    if (opcode == 0x0F) {
        opcode = 0x100 + b[0];
        ++b;
    }
    const PlainRow &row = rows[static_cast<size_t>(opcode)];
    if (row.form == kNotPlain)
        return false;
    if (row.form == kModRM || row.form == kModRMImm8 || row.form == kModRMImmZ) {
        const uint8_t modrm = *b++;
        const unsigned mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
        // The reg field must be admitted by the row, and a memory-only opcode rejects mod 3.
        if (!(row.regs & (1u << reg)) || (row.memoryOnly && mod == 3))
            return false;
        if (mod != 3) {
            unsigned base = rm;
            // r/m 4 means a SIB byte follows, and its low three bits are the base that the mod 0
            // test below checks.
            if (rm == 4)
                base = *b++ & 7;
            // An 8-bit displacement is sign-extended: F8 becomes -8.
            if (mod == 1) {
                parts.dispSize = 8;
                parts.disp = static_cast<int8_t>(b[0]);
                b += 1;
            } else if (mod == 2 || (mod == 0 && base == 5)) {
                parts.dispSize = 32;
                parts.disp = X86Signed32(b);
                b += 4;
            }
        }
    }
    unsigned immSize = 0;
    if (row.form == kModRMImm8 || row.form == kImm8)
        immSize = 8;
    else if (row.form == kModRMImmZ || row.form == kImmZ)
        immSize = rexW && opcode >= 0xB8 && opcode <= 0xBF ? 64 : 32;
    if (immSize) {
        uint64_t value = 0;
        for (unsigned i = 0; i < immSize / 8; ++i)
            value |= uint64_t(b[i]) << (8 * i);
        // A signed immediate is widened from its sign: 83 with FF keeps 0xFFFFFFFFFFFFFFFF, while
        // C1 with FF keeps 0xFF.
        if (row.signedImm && immSize < 64)
            value = static_cast<uint64_t>(immSize == 8 ? int64_t(int8_t(value)) : int64_t(int32_t(value)));
        parts.imm[0].size = immSize;
        parts.imm[0].value = value;
        b += immSize / 8;
    }
    parts.shiftByOne = opcode == 0xD0 || opcode == 0xD1;
    // The length counts every byte consumed, REX included: 48 83 C4 08 is 4.
    length = static_cast<int>(b - bytes);
    return true;
}

