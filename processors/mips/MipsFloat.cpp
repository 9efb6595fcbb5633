// Text of the MIPS floating-point instructions.
#include "processors/mips/MipsFloat.h"

#include <cinttypes>
#include <cstdio>

#include "processors/mips/MipsOpcode.h"
#include "processors/mips/MipsRegisterTable.h"

namespace {

// The format letter of a COP1 fmt field (16 s, 17 d, 20 w, 21 l).
char FormatLetter(uint32_t fmt)
{
    // Any other fmt value gives 0, which MipsFormatFloat treats as not a floating-point
    // instruction.
    switch (fmt) {
    case 16: return 's';
    case 17: return 'd';
    case 20: return 'w';
    case 21: return 'l';
    default: return 0;
    }
}

// The names of the arithmetic functions (funct 0-15) of the s and d formats.
const char* const kArithmetic[16] = {"add", "sub", "mul", "div", "sqrt", "abs", "mov", "neg",
                                     "round.l", "trunc.l", "ceil.l", "floor.l",
                                     "round.w", "trunc.w", "ceil.w", "floor.w"};

// The conditions of c.cond.fmt (funct 0x30-0x3F).
const char* const kConditions[16] = {"f", "un", "eq", "ueq", "olt", "ult", "ole", "ule",
                                     "sf", "ngle", "seq", "ngl", "lt", "nge", "le", "ngt"};

// Any non-negative snprintf result counts as success, even when the text was cut. Only an encoding
// error empties the buffer and reports failure.
bool Write(char* out, size_t outSize, int n)
{
    if (n < 0 && out && outSize)
        out[0] = '\0';
    return n >= 0;
}

}  // namespace

bool MipsFormatFloat(uint64_t address, uint32_t w, char* out, size_t outSize)
{
    // Without a buffer nothing can be written, so the word is reported as unformatted.
    if (!out || outSize == 0)
        return false;
    const uint32_t op = MipsOp(w), rs = MipsRs(w), rt = MipsRt(w);
    // COP1 reuses the integer fields: fs sits in the rd bits, fd in the sa bits, and ft in rt.
    const unsigned fs = MipsRd(w), fd = MipsSa(w), ft = rt;
    const int64_t offset = MipsSimm(w);
    switch (op) {
    case 0x31: case 0x35: case 0x39: case 0x3D: {  // lwc1, ldc1, swc1, sdc1
        static const char* const kNames[4] = {"lwc1", "ldc1", "swc1", "sdc1"};
        // Bit 2 of the opcode selects the 64-bit form and op >= 0x39 the store: 0x3D gives 1 + 2,
        // so sdc1, and 0x31 gives lwc1.
        const char* name = kNames[(op == 0x35 || op == 0x3D ? 1 : 0) + (op >= 0x39 ? 2 : 0)];
        return Write(out, outSize,
                     std::snprintf(out, outSize, "%s f%u,%" PRId64 "(%s)", name, ft, offset, MipsRegisterName(rs)));
    }
    case 0:  // movf, movt rd,rs,cc
        // Only funct 1 with bit 17 and sa both zero is accepted. Bit 16 then picks movt over movf,
        // and bits 18-20 give the condition code.
        if ((w & 0x3F) != 1 || ((w >> 17) & 1) || MipsSa(w) != 0)
            return false;
        return Write(out, outSize,
                     std::snprintf(out, outSize, "%s %s,%s,fcc%u", ((w >> 16) & 1) ? "movt" : "movf",
                                   MipsRegisterName(MipsRd(w)), MipsRegisterName(rs), unsigned((w >> 18) & 7)));
    case 0x13: {  // COP1X: madd, msub, nmadd, nmsub.fmt fd,fr,fs,ft
        static const char* const kNames[4] = {"madd", "msub", "nmadd", "nmsub"};
        const uint32_t funct = w & 0x3F, fmt = funct & 7;
        // Only funct 0x20-0x3F with fmt 0 (s) or 1 (d) is accepted. funct >> 3 runs 4-7, so 0x28
        // gives index 1, msub.s.
        if (funct < 0x20 || (fmt != 0 && fmt != 1))
            return false;
        return Write(out, outSize, std::snprintf(out, outSize, "%s.%c f%u,f%u,f%u,f%u", kNames[(funct >> 3) - 4],
                                                 fmt ? 'd' : 's', fd, rs, fs, ft));
    }
    case 0x11:
        break;
    default:
        return false;
    }
    // Moves between the register files (mfhc1 and mthc1 the high half of a
    // 64-bit register).
    if (rs <= 7 && rs != 1 && rs != 5) {
        if ((w & 0x7FF) != 0)
            return false;
        static const char* const kMoves[8] = {"mfc1", nullptr, "cfc1", "mfhc1", "mtc1", nullptr, "ctc1", "mthc1"};
        return Write(out, outSize, std::snprintf(out, outSize, "%s %s,f%u", kMoves[rs], MipsRegisterName(rt), fs));
    }
    // Bit 16 of rt picks true over false and bit 17 the likely form. A nonzero cc from bits 18-20
    // is printed before the target.
    if (rs == 8) {  // bc1f, bc1t and their "likely" forms
        static const char* const kBranches[4] = {"bc1f", "bc1t", "bc1fl", "bc1tl"};
        const unsigned cc = (w >> 18) & 7;
        const uint64_t target = address + 4 + (uint64_t(offset) << 2);
        if (cc)
            return Write(out, outSize, std::snprintf(out, outSize, "%s fcc%u,0x%" PRIx64, kBranches[rt & 3], cc, target));
        return Write(out, outSize, std::snprintf(out, outSize, "%s 0x%" PRIx64, kBranches[rt & 3], target));
    }
    // Past this point rs must be one of the fmt codes 16, 17, 20 or 21.
    const char letter = FormatLetter(rs);
    if (!letter)
        return false;
    const uint32_t funct = w & 0x3F;
    // Compares exist only for s and d. Bits 6-7 must be zero, and bits 8-10 give the condition
    // code: funct 0x32 on d with cc 0 prints c.eq.d fs,ft.
    if (funct >= 0x30 && (letter == 's' || letter == 'd')) {  // c.cond.fmt [cc,]fs,ft
        if ((w >> 6) & 3)
            return false;
        const unsigned cc = (w >> 8) & 7;
        if (cc)
            return Write(out, outSize, std::snprintf(out, outSize, "c.%s.%c fcc%u,f%u,f%u", kConditions[funct & 15],
                                                     letter, cc, fs, ft));
        return Write(out, outSize,
                     std::snprintf(out, outSize, "c.%s.%c f%u,f%u", kConditions[funct & 15], letter, fs, ft));
    }
    if (funct >= 0x20 && funct <= 0x25) {  // cvt.s, cvt.d, cvt.w, cvt.l
        // funct 0x22 and 0x23 have no target format.
        static const char kTargets[6] = {'s', 'd', 0, 0, 'w', 'l'};
        const char to = kTargets[funct - 0x20];
        // A conversion to the format the value already has, or with a nonzero ft, is rejected.
        if (!to || to == letter || ft != 0)
            return false;
        return Write(out, outSize, std::snprintf(out, outSize, "cvt.%c.%c f%u,f%u", to, letter, fd, fs));
    }
    if (funct < 16 && (letter == 's' || letter == 'd')) {
        // funct 0-3 take three registers. funct 4-15 take two and need ft to be zero, so funct 5
        // on d prints abs.d fd,fs.
        if (funct <= 3)
            return Write(out, outSize,
                         std::snprintf(out, outSize, "%s.%c f%u,f%u,f%u", kArithmetic[funct], letter, fd, fs, ft));
        if (ft != 0)
            return false;
        return Write(out, outSize, std::snprintf(out, outSize, "%s.%c f%u,f%u", kArithmetic[funct], letter, fd, fs));
    }
    // This covers arithmetic on the w and l formats, and every funct not handled above.
    return false;
}
