// m68k line 15: the 68881/68882 floating-point instructions and the 68030
// memory-management instructions, with floating-point immediates.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "processors/m68k/M68kDecodeState.h"
#include "processors/m68k/M68kNameTables.h"

namespace {

// Processor model: floating-point unit enabled (0x2000), 68030 class (32).
constexpr unsigned kModel = 0x2020;
// Tested against kModel in m68k_decode_fline: 0x2020 has bit 0x2000 set, so the floating-point
// unit is enabled.
constexpr unsigned kModelFpu = 0x2000 | 0x4000;
// kModel lacks this bit, so the memory-management branch of m68k_decode_fline depends on
// Is68030Class alone.
constexpr unsigned kModel68851 = 0x8000;
// The low six bits of kModel give the class: 0x2020 & 0x3f is 32, above 15, so this answers true.
constexpr bool Is68030Class() { return (kModel & 0x3f) > 15; }

// Source/destination data formats of the floating-point general instructions.
const M68kSize kFormatSize[8] = {kSizeLong, kSizeSingle, kSizeExtended, kSizePacked,
                                 kSizeWord, kSizeDouble, kSizeByte,     kSizePacked};
// Indexed by the same 3-bit format field as kFormatSize. Formats 3 and 7 are both packed; on a
// fmove out, 3 adds a static k-factor and 7 a data register.
const unsigned kFormatFlags[8] = {kEmitLong, kEmitSingle, kEmitExtended, kEmitPacked,
                                  kEmitWord, kEmitDouble, kEmitByte,     kEmitPacked};

// Formats wider than a data register.
bool NeedsMemory(int format) { return format == 2 || format == 3 || format == 5 || format == 7; }

// Writes "e+12" as "e12" and "e-05" as "e-5".
void AddExponentStyle(M68kText &out, const char *g)
{
    // Without an exponent the text passes unchanged.
    const char *e = strchr(g, 'e');
    if (!e) {
        out.Add("%s", g);
        return;
    }
    // The mantissa is copied up to the 'e'. For example, "1.5e+12" gives "1.5", then the '+' is
    // dropped and "e12" follows.
    out.Add("%.*s", static_cast<int>(e - g), g);
    const char *p = e + 1;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // Leading zeros are skipped, but the p[1] test always keeps the last digit, so "e+00" becomes
    // "e0" and "e-05" becomes "e-5".
    while (*p == '0' && p[1])
        ++p;
    out.Add("e%s%s", negative ? "-" : "", p);
}

// Floating-point list "fp0-fp7" or "fp0/fp2"; bit 7 is fp0 unless `reversed`.
void FpRegisterList(M68kText &out, uint8_t mask, bool reversed)
{
    // set[i] means fp i. Normally bit 7 is fp0 (0x80 >> i); reversed, bit 0 is fp0, which is the
    // order of the predecrement list.
    bool set[8];
    for (int i = 0; i < 8; ++i)
        set[i] = mask & (reversed ? (1u << i) : (0x80u >> i));
    bool first = true;
    // Runs of adjacent registers collapse into ranges: mask 0xE0 gives "fp0-fp2" and 0xA0 gives
    // "fp0/fp2". An empty mask writes nothing.
    for (int i = 0; i < 8;) {
        if (!set[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < 8 && set[j + 1])
            ++j;
        out.Add("%sfp%d", first ? "" : "/", i);
        if (j > i)
            out.Add("-fp%d", j);
        first = false;
        i = j + 1;
    }
}

// Function-code operand of the memory-management instructions.
bool FunctionCode(M68kText &out, uint16_t ext)
{
    // The 5-bit field selects: 0 sfc, 1 dfc, 8..15 data register d(fc&7), and 16..31 an immediate
    // with the low four bits ("fc5" for 0x15). Values 2..7 answer false.
    unsigned fc = ext & 31;
    if (fc == 0)
        out.Add("sfc");
    else if (fc == 1)
        out.Add("dfc");
    else if (fc >= 8 && fc <= 15)
        out.Add("d%u", fc & 7);
    else if (fc >= 16)
        out.Add("fc%u", fc & 15);
    else
        return false;
    return true;
}

// Class 0 and 2 of the floating-point general instruction: an operation.
void FpOperation(M68kDecodeState &s, uint16_t op, uint16_t ext, bool registerSource)
{
    // An opmode with no name in the table emits nothing.
    unsigned opmode = ext & 0x7f;
    const char *name = kM68kFpOperationNames[opmode];
    if (!name)
        return;
    // src is a floating-point register for a register source, otherwise the data format that
    // indexes kFormatSize/kFormatFlags.
    int src = (ext >> 10) & 7, dst = (ext >> 7) & 7;
    M68kText a, b;
    unsigned flags = kEmitExtended;
    if (registerSource) {
        a.Add("fp%d", src);
    } else {
        // Formats wider than 32 bits cannot come from a data register, so Dn is removed from the
        // allowed modes.
        unsigned allowed = kEaData & ~(NeedsMemory(src) ? kEaDn : 0u);
        if (!m68k_ea(s, (op >> 3) & 7, op & 7, kFormatSize[src], allowed, a))
            return;
        flags = kFormatFlags[src];
    }
    // Opmode 0x3a takes the source alone, with no destination.
    if (opmode == 0x3a) {
        m68k_emit1(s, flags, name, a.c_str());
    } else if ((opmode & 0x78) == 0x30) {
        b.Add("fp%u:fp%d", opmode & 7, dst);
        m68k_emit2(s, flags, name, a.c_str(), b.c_str());
    } else if (registerSource && opmode < 0x20 && src == dst) {
        m68k_emit1(s, flags, name, a.c_str());
    } else {
        b.Add("fp%d", dst);
        m68k_emit2(s, flags, name, a.c_str(), b.c_str());
    }
}

// Floating-point general instruction: the classes of its extension word.
void FpGeneral(M68kDecodeState &s, uint16_t op)
{
    // The extension word is read before any effective-address extension words, because those
    // follow it in the stream.
    uint16_t ext = s.ReadWord();
    int mode = (op >> 3) & 7, reg = op & 7;
    M68kText a, b;
    // The top three bits of the extension word choose the class: 0 register source, 2 memory
    // source or fmovecr, 3 fmove out, 4/5 control registers, 6/7 fmovem.
    switch (ext >> 13) {
    case 0: FpOperation(s, op, ext, true); return;
    case 2:
        if (((ext >> 10) & 7) == 7) {
            // fmovecr: constant ROM offset.
            if (op & 0x3f)
                return;
            unsigned offset = ext & 0x7f;
            // The ROM offset is written as a number, followed by "!name" when the constant table
            // has a name for it.
            m68k_small_number(a, offset);
            if (kM68kFpConstantNames[offset])
                a.Add("!%s", kM68kFpConstantNames[offset]);
            b.Add("fp%d", (ext >> 7) & 7);
            m68k_emit2(s, 0, "FMOVECR", a.c_str(), b.c_str());
            return;
        }
        FpOperation(s, op, ext, false);
        return;
    case 3: {
        // fmove out: register to memory or data register.
        int format = (ext >> 10) & 7;
        unsigned allowed = kEaDataAlt & ~(NeedsMemory(format) ? kEaDn : 0u);
        a.Add("fp%d", (ext >> 7) & 7);
        if (!m68k_ea(s, mode, reg, kFormatSize[format], allowed, b))
            return;
        if (format == 3) {
            // The 7-bit k-factor is sign-extended: 0x7e becomes 126 - 128 = -2, giving "{#-2}".
            int k = ext & 0x7f;
            if (k & 0x40)
                k -= 0x80;
            b.Add("{#%d}", k);
        } else if (format == 7) {
            // Format 7 takes its k-factor from data register bits 4..6 and requires the low four
            // bits to be zero.
            if (ext & 0x0f)
                return;
            b.Add("{d%d}", (ext >> 4) & 7);
        } else if (ext & 0x7f) {
            return;
        }
        m68k_emit2(s, kFormatFlags[format], "FMOVE", a.c_str(), b.c_str());
        return;
    }
    case 4:
    case 5: {
        // Control registers fpcr, fpsr, fpiar.
        unsigned list = (ext >> 10) & 7;
        // Bits 10..12 select fpcr, fpsr and fpiar, in that order from the top bit. An empty list,
        // or any low bit set, is rejected.
        if (!list || (ext & 0x3ff))
            return;
        // Exactly one bit set means a single register, which uses FMOVE; an address register is
        // allowed only for fpiar, list 1.
        bool single = list == 4 || list == 2 || list == 1;
        bool toRegisters = (ext >> 13) == 4;
        unsigned allowed;
        if (single)
            allowed = (toRegisters ? kEaAll : kEaAlterable) & ~(list == 1 ? 0u : kEaAn);
        else
            allowed = toRegisters ? kEaMemory : kEaMemAlt;
        M68kText regs;
        static const char *const kNames[3] = {"fpcr", "fpsr", "fpiar"};
        // The names are joined in fixed order: list 6 gives "fpcr/fpsr".
        for (int i = 0; i < 3; ++i) {
            if (!(list & (4u >> i)))
                continue;
            regs.Add("%s%s", regs.len ? "/" : "", kNames[i]);
        }
        // Moving several registers from an immediate reads one long immediate per selected
        // register, joined by "/".
        if (!single && mode == 7 && reg == 4) {
            // One immediate long per register.
            for (int i = 0; i < 3; ++i) {
                if (!(list & (4u >> i)))
                    continue;
                if (a.len)
                    a.Add("/");
                if (!m68k_ea(s, 7, 4, kSizeLong, kEaImm, a))
                    return;
            }
        } else if (!m68k_ea(s, mode, reg, kSizeLong, allowed, a)) {
            return;
        }
        const char *mnemonic = single ? "FMOVE" : "FMOVEM";
        if (toRegisters)
            m68k_emit2(s, kEmitLong, mnemonic, a.c_str(), regs.c_str());
        else
            m68k_emit2(s, kEmitLong, mnemonic, regs.c_str(), a.c_str());
        return;
    }
    default: {
        // fmovem.x of the data registers.
        if (ext & 0x0700)
            return;
        bool toMemory = (ext >> 13) == 7;
        bool predecrement = mode == 4;
        // The predecrement mode must have bit 12 clear and every other mode must have it set; a
        // mismatch is rejected.
        if (predecrement != !(ext & 0x1000))
            return;
        unsigned allowed = toMemory ? (kEaControlAlt | kEaPreDec) : (kEaControl | kEaPostInc);
        if (!m68k_ea(s, mode, reg, kSizeExtended, allowed, a))
            return;
        // With bit 11 set, the register list is dynamic and is read from the data register named
        // in bits 4..6.
        if (ext & 0x800) {
            b.Add("d%d", (ext >> 4) & 7);
        } else {
            // An empty static list is rejected.
            if (!(ext & 0xff))
                return;
            FpRegisterList(b, static_cast<uint8_t>(ext & 0xff), predecrement);
        }
        if (toMemory)
            m68k_emit2(s, kEmitExtended, "FMOVEM", b.c_str(), a.c_str());
        else
            m68k_emit2(s, kEmitExtended, "FMOVEM", a.c_str(), b.c_str());
        return;
    }
    }
}

// Type 1: fscc, fdbcc, ftrapcc.
void FpConditional(M68kDecodeState &s, uint16_t op)
{
    // The condition is in the low five bits; every higher bit must be zero.
    uint16_t ext = s.ReadWord();
    if (ext & 0xffe0)
        return;
    const char *cond = kM68kFpConditionNames[ext & 31];
    int mode = (op >> 3) & 7, reg = op & 7;
    M68kText m, a, b;
    // Address-register mode in the opcode marks FDBcc, with its counter in d(reg).
    if (mode == 1) {
        // The displacement counts from its own address.
        uint32_t base = s.Pc();
        int16_t d = static_cast<int16_t>(s.ReadWord());
        m.Add("FDB%s", cond);
        a.Add("d%d", reg);
        b.Add("%x", base + static_cast<uint32_t>(static_cast<int32_t>(d)));
        m68k_emit2(s, 0, m.c_str(), a.c_str(), b.c_str());
        return;
    }
    if (mode == 7 && reg >= 2 && reg <= 4) {
        m.Add("FTRAP%s", cond);
        if (reg == 2) {
            a.Add("%u", s.ReadWord());
            // Flag 0x100 is bit 7 + 1 of the emit flags, which puts "#" before the operand.
            m68k_emit1(s, kEmitWord | 0x100, m.c_str(), a.c_str());
        } else if (reg == 3) {
            a.Add("%u", s.ReadLong());
            m68k_emit1(s, kEmitLong | 0x100, m.c_str(), a.c_str());
        } else {
            // reg 4 is the form with no operand.
            m68k_emit0(s, 0, m.c_str());
        }
        return;
    }
    // Any other mode is FScc on a byte-sized data-alterable destination.
    if (!m68k_ea(s, mode, reg, kSizeByte, kEaDataAlt, a))
        return;
    m.Add("FS%s", cond);
    m68k_emit1(s, 0, m.c_str(), a.c_str());
}

// Types 2 and 3: fbcc with a 16- or 32-bit displacement.
void FpBranch(M68kDecodeState &s, uint16_t op, bool longDisp)
{
    // The condition field has only five bits; bit 5 must be clear.
    if (op & 0x20)
        return;
    // base is the address just after the opcode, before the displacement. The target is written as
    // bare hex: with base 0x2002 and d 0x10 it is "2012".
    uint32_t base = s.Pc();
    int32_t d = longDisp ? static_cast<int32_t>(s.ReadLong()) : static_cast<int16_t>(s.ReadWord());
    unsigned c = op & 31;
    // The never-taken condition with a zero 16-bit displacement is written as FNOP.
    if (!longDisp && c == 0 && d == 0) {
        m68k_emit0(s, 0, "FNOP");
        return;
    }
    M68kText m, a;
    m.Add("FB%s", kM68kFpConditionNames[c]);
    a.Add("%x", base + static_cast<uint32_t>(d));
    m68k_emit1(s, 0, m.c_str(), a.c_str());
}

// Memory-management general instruction of the 68030.
void MmuGeneral(M68kDecodeState &s, uint16_t op)
{
    uint16_t ext = s.ReadWord();
    int mode = (op >> 3) & 7, reg = op & 7;
    unsigned sel = (ext >> 10) & 7;
    M68kText a, b, c, d;
    switch (ext >> 13) {
    case 0:
    case 2:
    case 3: {
        const char *name = nullptr;
        unsigned cls = ext >> 13;
        // The pmove classes require the low eight bits to be zero; the class and sel then pick the
        // register name.
        if (ext & 0xff)
            return;
        if (cls == 0 && (sel == 2 || sel == 3))
            name = sel == 2 ? "tt0" : "tt1";
        if (cls == 2 && sel == 0)
            name = "tc";
        if (cls == 2 && sel == 2)
            name = "srp";
        if (cls == 2 && sel == 3)
            name = "crp";
        // mmusr is taken only without bit 8, the bit that otherwise selects PMOVEFD.
        if (cls == 3 && sel == 0 && !(ext & 0x100))
            name = "mmusr";
        if (!name)
            return;
        if (!m68k_ea(s, mode, reg, kSizeLong, kEaControlAlt, a))
            return;
        const char *mnemonic = (ext & 0x100) ? "PMOVEFD" : "PMOVE";
        // With bit 9 set the register is written first, as the source.
        if (ext & 0x200)
            m68k_emit2(s, 0, mnemonic, name, a.c_str());
        else
            m68k_emit2(s, 0, mnemonic, a.c_str(), name);
        return;
    }
    case 1:
        if (sel == 0) {
            // pload requires bits 5..8 to be zero; bit 9 selects R or W.
            if (ext & 0x1e0)
                return;
            if (!FunctionCode(a, ext))
                return;
            if (!m68k_ea(s, mode, reg, kSizeLong, kEaControlAlt, b))
                return;
            m68k_emit2(s, 0, (ext & 0x200) ? "PLOADR" : "PLOADW", a.c_str(), b.c_str());
            return;
        }
        if (sel == 1) {
            // pflusha is accepted only as exactly 0x2400 with no effective address.
            if (ext != 0x2400 || (op & 0x3f))
                return;
            m68k_emit0(s, 0, "PFLUSHA");
            return;
        }
        // The mask in bits 5..7 becomes "#n". sel 4 flushes by function code alone; sel 6 also
        // takes an effective address.
        if (sel == 4 || sel == 6) {
            if (ext & 0x300)
                return;
            if (!FunctionCode(a, ext))
                return;
            b.Add("#%d", (ext >> 5) & 7);
            if (sel == 4) {
                if (op & 0x3f)
                    return;
                m68k_emit2(s, 0, "PFLUSH", a.c_str(), b.c_str());
                return;
            }
            if (!m68k_ea(s, mode, reg, kSizeLong, kEaControlAlt, c))
                return;
            m68k_emit3(s, 0, "PFLUSH", a.c_str(), b.c_str(), c.c_str());
            return;
        }
        return; // pvalid, pflushs: 68851 only
    // ptest writes sel as the level "#n". Bit 8 adds an address register from bits 5..7; without
    // it those bits must be zero.
    case 4: {
        if (!FunctionCode(a, ext))
            return;
        if (!m68k_ea(s, mode, reg, kSizeLong, kEaControlAlt, b))
            return;
        c.Add("#%u", sel);
        const char *mnemonic = (ext & 0x200) ? "PTESTR" : "PTESTW";
        if (ext & 0x100) {
            d.Add("a%d", (ext >> 5) & 7);
            m68k_emit4(s, 0, mnemonic, a.c_str(), b.c_str(), c.c_str(), d.c_str());
        } else {
            if (ext & 0xe0)
                return;
            m68k_emit3(s, 0, mnemonic, a.c_str(), b.c_str(), c.c_str());
        }
        return;
    }
    default: return; // pflushr: 68851 only
    }
}

} // namespace

// Single, double and extended values are read into value and sign flags, and the infinity, NaN and
// zero-exponent cases are handled after the switch. Packed values are written directly from their
// decimal digits.
bool m68k_fp_immediate(M68kDecodeState &s, M68kSize size, M68kText &out)
{
    bool negative = false, allOnes = false, zeroExp = false, zeroFrac = false;
    long double value = 0;
    switch (size) {
    case kSizeSingle: {
        uint32_t v = s.ReadLong();
        negative = v >> 31;
        unsigned e = (v >> 23) & 0xff;
        uint32_t f = v & 0x7fffff;
        allOnes = e == 0xff, zeroExp = e == 0, zeroFrac = f == 0;
        // For example, 0x3fc00000 has e = 127 and f = 0x400000, so value = 1.5 * 2^0 and the
        // result is "#1.5".
        value = ldexpl(1.0L + f / 8388608.0L, static_cast<int>(e) - 127);
        break;
    }
    case kSizeDouble: {
        uint64_t v = static_cast<uint64_t>(s.ReadLong()) << 32;
        v |= s.ReadLong();
        negative = v >> 63;
        unsigned e = (v >> 52) & 0x7ff;
        uint64_t f = v & 0xfffffffffffffull;
        allOnes = e == 0x7ff, zeroExp = e == 0, zeroFrac = f == 0;
        value = ldexpl(1.0L + f / 4503599627370496.0L, static_cast<int>(e) - 1023);
        break;
    }
    case kSizeExtended: {
        uint16_t w = s.ReadWord();
        // The second word of an extended value is skipped.
        s.ReadWord();
        uint64_t m = static_cast<uint64_t>(s.ReadLong()) << 32;
        m |= s.ReadLong();
        negative = w >> 15;
        unsigned e = w & 0x7fff;
        allOnes = e == 0x7fff, zeroExp = e == 0;
        // For infinity and NaN, the explicit integer bit 63 is left out of the fraction test.
        zeroFrac = (allOnes ? (m & 0x7fffffffffffffffull) : m) == 0;
        // The mantissa holds its integer bit, hence the extra -63: w = 0x3fff with m =
        // 0x8000000000000000 gives 2^63 * 2^-63 = 1.
        value = ldexpl(static_cast<long double>(m), static_cast<int>(e) - 16383 - 63);
        break;
    }
    case kSizePacked: {
        uint8_t b[12];
        // Twelve bytes come from six big-endian words.
        for (int i = 0; i < 12; i += 2) {
            uint16_t w = s.ReadWord();
            b[i] = static_cast<uint8_t>(w >> 8);
            b[i + 1] = static_cast<uint8_t>(w);
        }
        // Exponent digits: b[0] low nibble, b[1] both nibbles; mantissa: b[3] low
        // nibble, then b[4..11].
        char digits[18];
        int n = 0;
        // Each nibble is reduced modulo 10, so every digit written is 0..9.
        digits[n++] = static_cast<char>('0' + (b[3] & 15) % 10);
        for (int i = 4; i < 12; ++i) {
            digits[n++] = static_cast<char>('0' + (b[i] >> 4) % 10);
            digits[n++] = static_cast<char>('0' + (b[i] & 15) % 10);
        }
        digits[n] = '\0';
        bool allZero = true;
        for (int i = 0; i < n; ++i)
            allZero = allZero && digits[i] == '0';
        // An all-zero mantissa gives "#0", whatever the exponent and signs are.
        if (allZero) {
            out.Add("#0");
            return true;
        }
        int exponent = (b[0] & 15) % 10 * 100 + (b[1] >> 4) % 10 * 10 + (b[1] & 15) % 10;
        int last = n - 1;
        // Trailing zeros are trimmed, but digits[1] is always kept: "1500..." gives "1.5" and
        // "1000..." gives "1.0".
        while (last > 1 && digits[last] == '0')
            --last;
        // Bit 7 of the first byte is the mantissa sign and bit 6 the exponent sign, giving for
        // example "#-1.5e-3".
        out.Add("#%s%c", (b[0] & 0x80) ? "-" : "", digits[0]);
        if (last >= 1)
            out.Add(".%.*s", last, digits + 1);
        out.Add("e%s%d", (b[0] & 0x40) ? "-" : "", exponent);
        return true;
    }
    default: return false;
    }
    if (allOnes) {
        out.Add(zeroFrac ? (negative ? "#-INF" : "#INF") : "#NaN");
        return true;
    }
    // A zero exponent gives "#0" when the fraction is zero; denormal values are not computed.
    if (zeroExp) {
        out.Add(zeroFrac ? "#0" : "#Denormalized");
        return true;
    }
    char g[64];
    // %Lg gives six significant digits, and AddExponentStyle then trims the exponent.
    snprintf(g, sizeof g, "%Lg", negative ? -value : value);
    out.Add("#");
    AddExponentStyle(out, g);
    return true;
}

void m68k_decode_fline(M68kDecodeState &s, uint16_t op)
{
    // Bits 9..11 hold the coprocessor id and bits 6..8 the instruction type.
    unsigned id = (op >> 9) & 7, type = (op >> 6) & 7;
    if (id == 1) {
        if (!(kModel & kModelFpu))
            return;
        switch (type) {
        case 0: FpGeneral(s, op); return;
        case 1: FpConditional(s, op); return;
        case 2: FpBranch(s, op, false); return;
        case 3: FpBranch(s, op, true); return;
        case 4: {
            M68kText a;
            if (!m68k_ea(s, (op >> 3) & 7, op & 7, kSizeNone, kEaControlAlt | kEaPreDec, a))
                return;
            m68k_emit1(s, 0, "FSAVE", a.c_str());
            return;
        }
        case 5: {
            M68kText a;
            if (!m68k_ea(s, (op >> 3) & 7, op & 7, kSizeNone, kEaControl | kEaPostInc, a))
                return;
            m68k_emit1(s, 0, "FRESTORE", a.c_str());
            return;
        }
        default: return;
        }
    }
    // For id 0, only the general type is decoded; every other id or type emits nothing.
    if (id == 0 && ((kModel & kModel68851) || Is68030Class()) && type == 0)
        MmuGeneral(s, op);
    // Anything else would be an F-line trap name; none are known.
}
