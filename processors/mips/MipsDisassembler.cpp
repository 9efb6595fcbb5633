// The MIPS disassembler: row lookup by primary opcode, operand formatting.
#include "processors/mips/MipsDisassembler.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "processors/mips/MipsFloat.h"
#include "processors/mips/MipsOpcode.h"
#include "processors/mips/MipsRegisterTable.h"

// Every kind compares fixed bits of the word against value and second. O checks only the primary
// opcode. OL compares the low 11 bits, OH the low 16 and OJR the low 21. OZ compares bits 21-31
// (opcode plus rs) in one go. OJALR masks 0x1F07FF, pinning the rt field and the low 11 bits while
// leaving rs and rd free. W needs the whole word to equal value.
bool MipsOpcodeMatches(const MipsOpcode& row, uint32_t w)
{
    switch (row.match) {
    case MipsMatch::O: return MipsOp(w) == row.value;
    case MipsMatch::OT: return MipsOp(w) == row.value && MipsRt(w) == row.second;
    case MipsMatch::OL: return MipsOp(w) == row.value && (w & 0x7FF) == row.second;
    case MipsMatch::OF: return MipsOp(w) == row.value && MipsFunct(w) == row.second;
    case MipsMatch::OH: return MipsOp(w) == row.value && (w & 0xFFFF) == row.second;
    case MipsMatch::OZ: return (w >> 21) == row.value && MipsFunct(w) == row.second;
    case MipsMatch::OJR: return MipsOp(w) == row.value && (w & 0x1FFFFF) == row.second;
    case MipsMatch::OJALR: return MipsOp(w) == row.value && (w & 0x1F07FF) == row.second;
    case MipsMatch::W: return w == row.value;
    }
    // Reached only for a match value outside the listed kinds, which then accepts no word.
    return false;
}

namespace {

// Row indices grouped by the primary opcode their predicate requires, each
// group in table order, so a lookup scans only the rows of one opcode and
// still finds the first row of the table that matches.
struct OpcodeIndex {
    // Each entry is a table index that must fit in a byte. Entries past the 128th are not stored,
    // so their rows are never found.
    uint8_t rows[128];
    // Group op occupies rows[start[op]] up to rows[start[op+1]]; the 65th slot closes group 63.
    uint8_t start[65];

    OpcodeIndex()
    {
        size_t n = 0;
        // Looping over opcodes outside and table rows inside keeps each group in table order, so
        // the first match inside a group is also the first match in the whole table.
        for (uint32_t op = 0; op < 64; op++) {
            start[op] = uint8_t(n);
            for (size_t i = 0; i < kMipsOpcodeCount; i++) {
                const MipsOpcode& row = kMipsOpcodes[i];
                // Every predicate fixes bits 26-31: O..OJALR through value,
                // OZ through bits 21-31 and W through the whole word.
                uint32_t rowOp = row.match == MipsMatch::OZ  ? row.value >> 5
                                 : row.match == MipsMatch::W ? row.value >> 26
                                                             : row.value;
                // n < sizeof(rows) stops writing once 128 indices are stored.
                if (rowOp == op && n < sizeof(rows))
                    rows[n++] = uint8_t(i);
            }
        }
        // This sentinel lets the lookup read start[op + 1] for op 63 without a special case.
        start[64] = uint8_t(n);
    }
};

const OpcodeIndex& Index()
{
    // The index is built once, on the first lookup, with thread-safe static initialisation.
    static const OpcodeIndex index;
    return index;
}

}  // namespace

int MipsFindOpcodeIndex(uint32_t word)
{
    const OpcodeIndex& index = Index();
    uint32_t op = MipsOp(word);
    // MipsOp yields 0-63, so op + 1 stays within start. Only rows grouped under this opcode are
    // tested, and the first one accepted wins, so earlier table rows take precedence over later
    // ones.
    for (unsigned k = index.start[op]; k < index.start[op + 1]; k++)
        if (MipsOpcodeMatches(kMipsOpcodes[index.rows[k]], word))
            return index.rows[k];
    return -1;
}

const MipsOpcode* MipsFindOpcode(uint32_t word)
{
    int i = MipsFindOpcodeIndex(word);
    return i < 0 ? nullptr : &kMipsOpcodes[i];
}

namespace {

// Writes one operand; the buffer holds 32 characters.
void FormatOperand(MipsOperand form, uint64_t address, uint32_t w, char* buf, size_t size)
{
    // Starting empty means None, and any form that writes nothing, leaves "" for MipsFormatInsn to
    // skip.
    buf[0] = '\0';
    switch (form) {
    case MipsOperand::None: break;
    case MipsOperand::Rd: std::snprintf(buf, size, "%s", MipsRegisterName(MipsRd(w))); break;
    case MipsOperand::Rs: std::snprintf(buf, size, "%s", MipsRegisterName(MipsRs(w))); break;
    case MipsOperand::Rt: std::snprintf(buf, size, "%s", MipsRegisterName(MipsRt(w))); break;
    case MipsOperand::Simm:
        // The immediate is sign-extended to 64 bits before printing, so -32 shows as
        // #0xffffffffffffffe0.
        std::snprintf(buf, size, "#0x%" PRIx64, uint64_t(int64_t(MipsSimm(w))));
        break;
    case MipsOperand::Uimm: std::snprintf(buf, size, "#0x%" PRIx64, uint64_t(MipsUimm(w))); break;
    // The 16-bit immediate is shown in the upper half: 0x1234 prints as #0x12340000.
    case MipsOperand::Hi: std::snprintf(buf, size, "#0x%" PRIx64, uint64_t(MipsUimm(w)) << 16); break;
    case MipsOperand::Sa: std::snprintf(buf, size, "#%" PRId64, int64_t(MipsSa(w))); break;
    // Bits 6-15 of the word, printed in decimal.
    case MipsOperand::Code: std::snprintf(buf, size, "#%" PRId64, int64_t((w >> 6) & 0x3FF)); break;
    case MipsOperand::Mem:
        // The signed offset is printed in decimal before the base register, as in "-32752(gp)".
        std::snprintf(buf, size, "%" PRId64 "(%s)", int64_t(MipsSimm(w)), MipsRegisterName(MipsRs(w)));
        break;
    case MipsOperand::BTarget: {
        // Unsigned arithmetic: wraps instead of overflowing near address 0.
        uint64_t target = address + 4 + (uint64_t(int64_t(MipsSimm(w))) << 2);
        std::snprintf(buf, size, "0x%" PRIx64, target);
        break;
    }
    // The rd field holds the size minus one, so 7 prints #8.
    case MipsOperand::ExtSize: std::snprintf(buf, size, "#%" PRId64, int64_t(MipsRd(w)) + 1); break;
    case MipsOperand::InsSize:
        // The size is rd - sa + 1: rd 7 and sa 4 give #4.
        std::snprintf(buf, size, "#%" PRId64, int64_t(MipsRd(w)) - int64_t(MipsSa(w)) + 1);
        break;
    case MipsOperand::HwReg: std::snprintf(buf, size, "$%" PRId64, int64_t(MipsRd(w))); break;
    case MipsOperand::JTarget: {
        // The top four bits come from address + 4 and the low 28 from the index shifted left by 2.
        // At 0x80001000, index 0x100 gives 0x80000400.
        uint64_t target = ((address + 4) & ~uint64_t(0x0FFFFFFF)) | (uint64_t(MipsIndex(w)) << 2);
        std::snprintf(buf, size, "0x%" PRIx64, target);
        break;
    }
    }
}

}  // namespace

size_t MipsFormatInsn(uint64_t address, uint32_t word, char* out, size_t outSize)
{
    // Text is built here first and cut to outSize at the end, so the return value is the
    // untruncated length, as with snprintf.
    char text[128];
    const MipsOpcode* row = MipsFindOpcode(word);
    if (!row) {
        // The floating-point instructions have a decoder of their own.
        if (!MipsFormatFloat(address, word, text, sizeof(text)))
            std::snprintf(text, sizeof(text), "Unknown opcode 0x%08" PRIx32, word);
    } else {
        size_t len = std::strlen(row->mnemonic);
        // The mnemonic, with its NUL, must fit in the 128-byte buffer.
        std::memcpy(text, row->mnemonic, len + 1);
        int count = 0;
        for (MipsOperand form : row->operands) {
            char operand[32];
            FormatOperand(form, address, word, operand, sizeof(operand));
            if (!operand[0])
                continue;  // a formatter that writes nothing leaves no operand
            // The first operand follows a space and the rest follow commas, as in "lw
            // t9,-32752(gp)".
            int n = std::snprintf(text + len, sizeof(text) - len, "%s%s", count ? "," : " ", operand);
            if (n > 0)
                len += size_t(n) < sizeof(text) - len ? size_t(n) : sizeof(text) - len - 1;
            count++;
        }
    }
    size_t full = std::strlen(text);
    // A null out, or a zero outSize, only measures the text.
    if (out && outSize) {
        // The copy is cut to outSize - 1 characters so that there is always room for the NUL.
        size_t n = full < outSize - 1 ? full : outSize - 1;
        std::memcpy(out, text, n);
        out[n] = '\0';
    }
    return full;
}

const char* mips_disassemble(uint64_t address, uint32_t word)
{
    // A single shared buffer, so each call overwrites the text of the one before, on every thread.
    static char text[128];
    MipsFormatInsn(address, word, text, sizeof(text));
    return text;
}

int MipsDisassemble(const uint8_t* bytes, size_t size, uint64_t address, bool bigEndian,
                    char* text, int textSize)
{
    uint32_t word;
    // Word32 fails when fewer than four bytes remain.
    if (!WordReader::Word32(bytes, size, MipsByteOrder(bigEndian), word)) {
        if (text && textSize > 0)
            std::snprintf(text, size_t(textSize), "Unknown");
        // Four is returned even on failure, so a caller stepping by the return value always
        // advances.
        return 4;
    }
    // The text goes through mips_disassemble's static buffer, so this call shares that buffer's
    // overwriting.
    const char* t = mips_disassemble(address, word);
    if (text && textSize > 0) {
        size_t n = std::strlen(t);
        // Longer text is cut to textSize - 1 characters and then NUL-terminated.
        if (n > size_t(textSize) - 1)
            n = size_t(textSize) - 1;
        std::memcpy(text, t, n);
        text[n] = '\0';
    }
    return 4;
}
