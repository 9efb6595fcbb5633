// m68k integer instruction decoder: the bounded word reader, effective
// addresses, register lists and the handlers of opcode lines 0 to 14.
#include "processors/m68k/M68kDecoder.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "processors/m68k/M68kDecodeState.h"
#include "processors/m68k/M68kNameTables.h"

// Appends printf-style text to the fixed buffer `buf`, keeping `len` as the count of characters
// written and the buffer NUL-terminated; output beyond the buffer is cut off rather than failing.
void M68kText::Add(const char *fmt, ...)
{
    // Once only the terminator slot is left, nothing more can be added, so later calls return
    // without formatting anything.
    if (len + 1 >= sizeof buf)
        return;
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf writes at most the remaining space but returns the full length the text would have
    // needed.
    int n = vsnprintf(buf + len, sizeof buf - len, fmt, ap);
    va_end(ap);
    // A negative result means a formatting error; re-terminating at the old length drops any
    // partial output.
    if (n < 0) {
        buf[len] = '\0';
        return;
    }
    // Because `n` is the untruncated length, `len` can pass the buffer end here and is pulled back
    // on the next line. For example, with 3 bytes free and a 10-character result, `len` is clamped
    // to the last index.
    len += static_cast<size_t>(n);
    if (len >= sizeof buf)
        len = sizeof buf - 1;
}

// Returns the next 16-bit word from the reader, or 0 once the reader reports a short read. Callers
// keep decoding on those zeros, and the failure is detected later through ShortRead in m68k_emit
// and m68k_decode.
uint16_t M68kDecodeState::ReadWord()
{
    uint16_t w = 0;
    if (!reader.ShortRead())
        reader.Read16(w);
    return w;
}

// Builds a 32-bit value from two consecutive words, high word first. For example, words 0x1234 and
// 0x5678 give 0x12345678.
uint32_t M68kDecodeState::ReadLong()
{
    // The high word is read in its own statement because the order in which operands of `|` are
    // evaluated is unspecified. Putting both ReadWord calls in one expression could swap the
    // halves.
    uint32_t hi = ReadWord();
    return (hi << 16) | ReadWord();
}

// Writes values from -9 to 9 in plain decimal. Larger magnitudes are written as decimal followed
// by "!" and the hex form: 300 gives "300!$12c" and -16 gives "-16!-$10".
void m68k_small_number(M68kText &out, int64_t v)
{
    if (v >= -9 && v <= 9) {
        out.Add("%lld", static_cast<long long>(v));
        return;
    }
    // The magnitude is negated in unsigned arithmetic, so the most negative int64_t still gives
    // its correct positive magnitude.
    unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    out.Add("%lld!%s%llx", static_cast<long long>(v), v < 0 ? "-$" : "$", mag);
}

// Maps a mode/register pair to one effective-address class bit. Callers AND this bit with an
// allowed mask to test whether an addressing mode is legal for an instruction.
unsigned m68k_ea_class(int mode, int reg)
{
    // Modes 0-6 are their own bit: mode 3 gives 1u << 3. Only mode 7 looks at the register field
    // to pick a sub-mode.
    if (mode < 7)
        return 1u << mode;
    switch (reg) {
    case 0: return kEaAbsW;
    case 1: return kEaAbsL;
    case 2: return kEaPcDisp;
    case 3: return kEaPcIndex;
    case 4: return kEaImm;
    // Mode 7 with register 5, 6 or 7 has no class, so every allowed mask rejects it.
    default: return 0;
    }
}

// Index register text of an extension word: "d0.w", "a7.l*4".
static void IndexText(M68kText &out, uint16_t ext)
{
    static const char *const kScale[4] = {"", "*2", "*4", "*8"};
    // Bit 15 selects an address or data register, bits 12-14 give its number, bit 11 selects long
    // over word and bits 9-10 give the scale. For example, 0xa800 gives "a2.l".
    out.Add("%c%d.%c%s", (ext & 0x8000) ? 'a' : 'd', (ext >> 12) & 7, (ext & 0x800) ? 'l' : 'w',
            kScale[(ext >> 9) & 3]);
}

// Joins the non-empty parts with ","; an all-empty list is written "0".
static void JoinParts(M68kText &out, const char *const *parts, int n)
{
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (!parts[i][0])
            continue;
        out.Add("%s%s", any ? "," : "", parts[i]);
        any = true;
    }
    if (!any)
        out.Add("0");
}

// Indexed modes 6 and 7.3 (brief or full extension word); `base` is "a0".."a7" or "pc".
static bool IndexedEa(M68kDecodeState &s, const char *base, bool pcBase, M68kText &out)
{
    uint16_t ext = s.ReadWord();
    M68kText index;
    IndexText(index, ext);
    // Bit 8 clear marks the brief format, whose signed 8-bit displacement is in the low byte. For
    // example, ext 0x30fc with base "a0" gives "(-4,a0,d3.w)".
    if (!(ext & 0x100)) {
        out.Add("(");
        m68k_small_number(out, static_cast<int8_t>(ext & 0xff));
        out.Add(",%s,%s)", base, index.c_str());
        return true;
    }
    // Full extension word.
    bool baseSuppressed = ext & 0x80;
    // In the full format, bit 7 suppresses the base, bit 6 suppresses the index, bits 4-5 give the
    // base-displacement size and the low three bits (`iis`) select the memory-indirect form.
    bool indexSuppressed = ext & 0x40;
    int bdSize = (ext >> 4) & 3;
    int iis = ext & 7;
    // Bit 3 set or a base-displacement size of 0 is rejected; the decode then fails because
    // nothing is emitted.
    if ((ext & 8) || bdSize == 0)
        return false;
    // With the index suppressed, only `iis` 0-3 is accepted; with the index present, only `iis` 4
    // is refused.
    if (indexSuppressed ? iis > 3 : iis == 4)
        return false;
    M68kText bd, od, baseText;
    // The base displacement is read before the outer displacement because that is their order in
    // the instruction stream. Size 1 means no displacement, so `bd` stays empty.
    if (bdSize == 2)
        m68k_small_number(bd, static_cast<int16_t>(s.ReadWord()));
    if (bdSize == 3)
        m68k_small_number(bd, static_cast<int32_t>(s.ReadLong()));
    // The low two bits of `iis` give the outer displacement size: 2 is a word and 3 is a long.
    // Values 0 and 1 leave `od` empty.
    if ((iis & 3) == 2)
        m68k_small_number(od, static_cast<int16_t>(s.ReadWord()));
    if ((iis & 3) == 3)
        m68k_small_number(od, static_cast<int32_t>(s.ReadLong()));
    // A suppressed pc base is written as "zpc" so the text still shows a pc-relative form. A
    // suppressed address-register base is simply left out.
    if (!baseSuppressed)
        baseText.Add("%s", base);
    else if (pcBase)
        baseText.Add("zpc");
    if (indexSuppressed)
        index = M68kText();
    // `iis` 0 has no memory indirection, so the operand is a plain parenthesised list. If every
    // part is empty, JoinParts writes "(0)".
    if (iis == 0) {
        const char *parts[3] = {bd.c_str(), baseText.c_str(), index.c_str()};
        out.Add("(");
        JoinParts(out, parts, 3);
        out.Add(")");
        return true;
    }
    out.Add("([");
    // `iis` 1-3 with the index present is the pre-indexed form, with the index inside the
    // brackets. Everything else reaching here is post-indexed (index after the bracket) or has no
    // index.
    if (!indexSuppressed && iis < 4) {
        // Pre-indexed: the index lies inside the brackets.
        const char *parts[3] = {bd.c_str(), baseText.c_str(), index.c_str()};
        JoinParts(out, parts, 3);
        out.Add("]");
    } else {
        const char *parts[2] = {bd.c_str(), baseText.c_str()};
        JoinParts(out, parts, 2);
        out.Add("]");
        if (!indexSuppressed)
            out.Add(",%s", index.c_str());
    }
    // The outer displacement is written only when one was read.
    if (od.len)
        out.Add(",%s", od.c_str());
    out.Add(")");
    return true;
}

bool m68k_ea(M68kDecodeState &s, int mode, int reg, M68kSize size, unsigned allowed, M68kText &out)
{
    // The class is checked before any extension word is read, so a rejected mode consumes nothing
    // from the stream.
    if (!(m68k_ea_class(mode, reg) & allowed))
        return false;
    switch (mode) {
    case 0: out.Add("d%d", reg); return true;
    case 1: out.Add("a%d", reg); return true;
    case 2: out.Add("(a%d)", reg); return true;
    case 3: out.Add("(a%d)+", reg); return true;
    case 4: out.Add("-(a%d)", reg); return true;
    // Mode 5 reads a signed 16-bit displacement and prints it in decimal.
    case 5: out.Add("(%d,a%d)", static_cast<int16_t>(s.ReadWord()), reg); return true;
    case 6: {
        char base[4] = {'a', static_cast<char>('0' + reg), '\0', '\0'};
        return IndexedEa(s, base, false, out);
    }
    default: break;
    }
    switch (reg) {
    case 0: {
        // The absolute short address is sign-extended to 32 bits before printing. As a result,
        // 0xfffe is shown as "$fffffffe.w", while 0x1234 stays "$1234.w".
        uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(s.ReadWord())));
        out.Add("$%04x.w", a);
        return true;
    }
    case 1: out.Add("$%08x.l", s.ReadLong()); return true;
    case 2: {
        // The pc base is captured before the displacement is read, so the target is measured from
        // the displacement word's own position. The text shows both forms, as in "(8,pc)!$1008"
        // when Pc returns 0x1000.
        uint32_t base = s.Pc();
        int16_t d = static_cast<int16_t>(s.ReadWord());
        out.Add("(%d,pc)!$%x", d, base + static_cast<uint32_t>(static_cast<int32_t>(d)));
        return true;
    }
    case 3: return IndexedEa(s, "pc", true, out);
    case 4:
        switch (size) {
        case kSizeByte:
            out.Add("#");
            // A byte immediate takes a whole word in the stream; only its low 8 bits are used, as
            // a signed value.
            m68k_small_number(out, static_cast<int8_t>(s.ReadWord() & 0xff));
            return true;
        case kSizeWord:
            out.Add("#");
            m68k_small_number(out, static_cast<int16_t>(s.ReadWord()));
            return true;
        case kSizeLong:
            out.Add("#");
            m68k_small_number(out, static_cast<int32_t>(s.ReadLong()));
            return true;
        case kSizeNone: return false;
        // Sizes other than byte, word, long and none are passed to m68k_fp_immediate, which
        // produces the floating immediate text and result.
        default: return m68k_fp_immediate(s, size, out);
        }
    default: return false;
    }
}

void m68k_emit(M68kDecodeState &s, unsigned flags, const char *mnemonic, const char *const *ops)
{
    // If any read has run short, nothing is emitted and `s.decoded` keeps its earlier value, so
    // the instruction is reported as undecoded.
    if (s.ShortRead())
        return;
    static const struct {
        unsigned bit;
        const char *suffix;
    } kSuffixes[] = {{kEmitByte, ".b"},   {kEmitWord, ".w"},   {kEmitLong, ".l"},     {kEmitDoubleLong, ".dl"},
                     {kEmitSingle, ".s"}, {kEmitDouble, ".d"}, {kEmitExtended, ".x"}, {kEmitPacked, ".p"}};
    // The mnemonic is always lowercased, so handlers can pass mnemonics in capitals.
    M68kText line;
    for (const char *p = mnemonic; *p; ++p)
        line.Add("%c", static_cast<char>(tolower(static_cast<unsigned char>(*p))));
    // Only the first entry in kSuffixes whose bit is set in `flags` adds a suffix; the order of
    // that table decides when several bits are set.
    for (const auto &sfx : kSuffixes) {
        if (flags & sfx.bit) {
            line.Add("%s", sfx.suffix);
            break;
        }
    }
    // Bits 12-15 of `flags` give the operand count, which the m68k_emitN wrappers fill in. Bit 8+i
    // adds a "#" before operand i; for example, 0x400 marks the third operand.
    unsigned n = (flags >> 12) & 15;
    for (unsigned i = 0; i < n; ++i) {
        line.Add("%s", i == 0 ? "\t" : ",");
        if (flags & (1u << (8 + i)))
            line.Add("#");
        const char *op = ops[i];
        // An operand of "L" followed by a digit is treated as a label and keeps its case. Every
        // other operand is lowercased, which turns "SR" into "sr".
        bool label = op[0] == 'L' && isdigit(static_cast<unsigned char>(op[1]));
        for (const char *p = op; *p; ++p)
            line.Add("%c", label ? *p : static_cast<char>(tolower(static_cast<unsigned char>(*p))));
    }
    // The whole line is built in a local first, so `s.out` changes only when decoding succeeds.
    s.out = line;
    s.decoded = true;
}

void m68k_emit0(M68kDecodeState &s, unsigned sizeFlags, const char *mnemonic)
{
    // With a count of 0, m68k_emit never reads the operand array, so passing null is harmless.
    m68k_emit(s, sizeFlags, mnemonic, nullptr);
}
void m68k_emit1(M68kDecodeState &s, unsigned sizeFlags, const char *mnemonic, const char *a)
{
    const char *ops[1] = {a};
    // ORing in 0x1000 puts an operand count of 1 into bits 12-15. The other wrappers use 0x2000 to
    // 0x4000 in the same way.
    m68k_emit(s, sizeFlags | 0x1000, mnemonic, ops);
}
void m68k_emit2(M68kDecodeState &s, unsigned sizeFlags, const char *mnemonic, const char *a, const char *b)
{
    const char *ops[2] = {a, b};
    m68k_emit(s, sizeFlags | 0x2000, mnemonic, ops);
}
void m68k_emit3(M68kDecodeState &s, unsigned sizeFlags, const char *mnemonic, const char *a, const char *b,
                const char *c)
{
    const char *ops[3] = {a, b, c};
    m68k_emit(s, sizeFlags | 0x3000, mnemonic, ops);
}
void m68k_emit4(M68kDecodeState &s, unsigned sizeFlags, const char *mnemonic, const char *a, const char *b,
                const char *c, const char *d)
{
    const char *ops[4] = {a, b, c, d};
    m68k_emit(s, sizeFlags | 0x4000, mnemonic, ops);
}

namespace {

// Size field 0/1/2 as an operand size and an emit suffix.
const M68kSize kFieldSize[3] = {kSizeByte, kSizeWord, kSizeLong};
// Both tables have entries only for size fields 0-2, so every caller must rule out field value 3
// before indexing.
const unsigned kFieldFlags[3] = {kEmitByte, kEmitWord, kEmitLong};

// Effective address in the low six bits of `word`.
bool Ea(M68kDecodeState &s, uint16_t word, M68kSize size, unsigned allowed, M68kText &out)
{
    return m68k_ea(s, (word >> 3) & 7, word & 7, size, allowed, out);
}

// Data-register operand set excluding an address-register source for byte size.
unsigned SourceAll(int sizeField) { return sizeField == 0 ? kEaData : kEaAll; }

// Register list "d0-d7/a0-a6"; bit 0 is d0 unless `reversed` (pre-decrement form).
void RegisterList(M68kText &out, uint16_t mask, bool reversed)
{
    // In the pre-decrement form, bit i of the mask stands for register 15-i, so the mask is
    // mirrored into the normal order first. For example, 0x8000 becomes bit 0, which is "d0".
    if (reversed) {
        uint16_t r = 0;
        for (int i = 0; i < 16; ++i)
            if (mask & (1u << i))
                r = static_cast<uint16_t>(r | (1u << (15 - i)));
        mask = r;
    }
    // An empty mask is shown as "#0" rather than an empty operand.
    if (!mask) {
        out.Add("#0");
        return;
    }
    bool first = true;
    // Data and address registers are scanned separately, so a run never joins d7 to a0.
    for (int kind = 0; kind < 2; ++kind) {
        char prefix = kind ? 'a' : 'd';
        int i = 0;
        while (i < 8) {
            if (!(mask & (1u << (kind * 8 + i)))) {
                ++i;
                continue;
            }
            int j = i;
            // The search extends `j` to the end of the current run of set bits within this group
            // of eight.
            while (j + 1 < 8 && (mask & (1u << (kind * 8 + j + 1))))
                ++j;
            if (!first)
                out.Add("/");
            first = false;
            // Runs of three or more registers become a range, a run of two is written as "d0/d1"
            // and a single register stands alone. For example, mask 0x0107 gives "d0-d2/a0".
            if (j - i >= 2) {
                out.Add("%c%d-%c%d", prefix, i, prefix, j);
            } else {
                out.Add("%c%d", prefix, i);
                if (j > i)
                    out.Add("/%c%d", prefix, j);
            }
            i = j + 1;
        }
    }
}

// "d3" or "a3" from a 4-bit register field (bit 3 selects an address register).
void GeneralRegister(M68kText &out, unsigned r) { out.Add("%c%u", (r & 8) ? 'a' : 'd', r & 7); }

// ---- Line 0: immediates, bit operations, movep, cmp2/chk2, moves, cas2 ----
void Line0(M68kDecodeState &s, uint16_t op)
{
    // Bits 6-7 act as the size field, or as the operation index for bit instructions.
    int sizeField = (op >> 6) & 3;
    M68kText a, b;
    // Bit 8 set marks the dynamic bit operations and movep; the mode field tells them apart.
    if (op & 0x100) {
        int dn = (op >> 9) & 7;
        if (((op >> 3) & 7) == 1) {
            // movep
            int an = op & 7;
            int16_t d = static_cast<int16_t>(s.ReadWord());
            // Bit 6 selects long over word. Bit 7 set means register to memory, so the data
            // register is printed first.
            unsigned sz = (op & 0x40) ? kEmitLong : kEmitWord;
            a.Add("#%d(a%d)", d, an);
            b.Add("d%d", dn);
            if (op & 0x80)
                m68k_emit2(s, sz, "MOVEP", b.c_str(), a.c_str());
            else
                m68k_emit2(s, sz, "MOVEP", a.c_str(), b.c_str());
            return;
        }
        static const char *const kBitOps[4] = {"BTST", "BCHG", "BCLR", "BSET"};
        // Dynamic btst also accepts immediate and pc-relative sources; bchg, bclr and bset need a
        // data-alterable destination.
        unsigned allowed = sizeField == 0 ? kEaData : kEaDataAlt;
        a.Add("d%d", dn);
        if (!Ea(s, op, kSizeByte, allowed, b))
            return;
        // Bit operations on a data register act on 32 bits and are marked long; memory targets are
        // marked byte.
        m68k_emit2(s, ((op >> 3) & 7) == 0 ? kEmitLong : kEmitByte, kBitOps[sizeField], a.c_str(), b.c_str());
        return;
    }
    int kind = (op >> 9) & 7;
    // Only these two exact opcodes are cas2; word form and long form each read two extension
    // words.
    if (op == 0x0cfc || op == 0x0efc) {
        // cas2
        uint16_t e1 = s.ReadWord(), e2 = s.ReadWord();
        // Both extension words must have all bits of this mask clear, otherwise the handler
        // returns without emitting.
        if ((e1 & 0x0e38) || (e2 & 0x0e38))
            return;
        M68kText c;
        // The compare registers come from bits 0-2, the update registers from bits 6-8, and the
        // 4-bit pointer registers from bits 12-15 of each extension word.
        a.Add("d%d:d%d", e1 & 7, e2 & 7);
        b.Add("d%d:d%d", (e1 >> 6) & 7, (e2 >> 6) & 7);
        c.Add("(");
        GeneralRegister(c, e1 >> 12);
        c.Add("):(");
        GeneralRegister(c, e2 >> 12);
        c.Add(")");
        m68k_emit3(s, op == 0x0cfc ? kEmitWord : kEmitLong, "CAS2", a.c_str(), b.c_str(), c.c_str());
        return;
    }
    if (kind == 4) {
        // Static bit operations.
        static const char *const kBitOps[4] = {"BTST", "BCHG", "BCLR", "BSET"};
        unsigned allowed = sizeField == 0 ? (kEaData & ~kEaImm) : kEaDataAlt;
        // The bit-number word comes before any extension words of the effective address, so it
        // must be read first. Only its low byte is printed.
        uint16_t n = s.ReadWord();
        a.Add("#%u", n & 0xffu);
        if (!Ea(s, op, kSizeByte, allowed, b))
            return;
        m68k_emit2(s, ((op >> 3) & 7) == 0 ? kEmitLong : kEmitByte, kBitOps[sizeField], a.c_str(), b.c_str());
        return;
    }
    // Field 7 with size field 3 is returned without output; sizes 0-2 are moves.
    if (kind == 7) {
        if (sizeField == 3)
            return; // cas.l
        // moves
        uint16_t ext = s.ReadWord();
        // The low 11 bits of the moves extension word must be zero. Bit 11 then selects register
        // to memory, which puts the register first.
        if (ext & 0x7ff)
            return;
        GeneralRegister(a, ext >> 12);
        if (!Ea(s, op, kFieldSize[sizeField], kEaMemAlt, b))
            return;
        if (ext & 0x800)
            m68k_emit2(s, kFieldFlags[sizeField], "MOVES", a.c_str(), b.c_str());
        else
            m68k_emit2(s, kFieldFlags[sizeField], "MOVES", b.c_str(), a.c_str());
        return;
    }
    // With size field 3, bits 9-10 (`kind`) give the operand size. Only `kind` 0-2 is decoded, and
    // extension bit 11 picks chk2 over cmp2.
    if (sizeField == 3) {
        if (kind <= 2) {
            // cmp2, chk2 with the size in bits 9-10.
            uint16_t ext = s.ReadWord();
            if (ext & 0x7ff)
                return;
            GeneralRegister(b, ext >> 12);
            if (!Ea(s, op, kFieldSize[kind], kEaControl, a))
                return;
            m68k_emit2(s, kFieldFlags[kind], (ext & 0x800) ? "CHK2" : "CMP2", a.c_str(), b.c_str());
        }
        return; // callm/rtm and cas are not decoded
    }
    // The null entries cover `kind` 4, handled above as static bit operations, and `kind` 7,
    // handled as moves. Any other `kind` that reaches a null entry is not decoded.
    static const char *const kImmOps[8] = {"ORI", "ANDI", "SUBI", "ADDI", nullptr, "EORI", "CMPI", nullptr};
    if (!kImmOps[kind])
        return;
    // Effective address 0x3c (mode 7, register 4) is the immediate-to-ccr/sr form, accepted only
    // for ori, andi and eori. Byte size targets ccr, word size targets sr and long size is
    // refused.
    if ((op & 0x3f) == 0x3c) {
        // to ccr (byte) or sr (word)
        if (kind != 0 && kind != 1 && kind != 5)
            return;
        if (sizeField == 2)
            return;
        // The immediate is decoded by calling m68k_ea with mode 7 register 4 directly, so its size
        // follows the size field.
        if (!m68k_ea(s, 7, 4, kFieldSize[sizeField], kEaImm, a))
            return;
        m68k_emit2(s, kFieldFlags[sizeField], kImmOps[kind], a.c_str(), sizeField ? "SR" : "CCR");
        return;
    }
    // The immediate source is read before the destination's extension words, in stream order.
    if (!m68k_ea(s, 7, 4, kFieldSize[sizeField], kEaImm, a))
        return;
    // cmpi only reads its destination, so pc-relative modes are allowed; the other immediate
    // operations need a data-alterable destination.
    unsigned allowed = kind == 6 ? (kEaData & ~kEaImm) : kEaDataAlt;
    if (!Ea(s, op, kFieldSize[sizeField], allowed, b))
        return;
    m68k_emit2(s, kFieldFlags[sizeField], kImmOps[kind], a.c_str(), b.c_str());
}

// ---- Lines 1-3: move, movea ----
void LineMove(M68kDecodeState &s, uint16_t op)
{
    static const int kSizeOfLine[4] = {-1, 0, 2, 1};
    int sizeField = kSizeOfLine[op >> 12];
    int dstMode = (op >> 6) & 7, dstReg = (op >> 9) & 7;
    M68kText a, b;
    // The source effective address is decoded first, since its extension words come before the
    // destination's.
    if (!Ea(s, op, kFieldSize[sizeField], SourceAll(sizeField), a))
        return;
    // The destination uses bits 6-8 for the mode and 9-11 for the register, the reverse of the
    // source layout. Mode 1 is movea, which has no byte form.
    if (dstMode == 1) {
        if (sizeField == 0)
            return;
        b.Add("a%d", dstReg);
        m68k_emit2(s, kFieldFlags[sizeField], "MOVEA", a.c_str(), b.c_str());
        return;
    }
    if (!m68k_ea(s, dstMode, dstReg, kFieldSize[sizeField], kEaDataAlt, b))
        return;
    m68k_emit2(s, kFieldFlags[sizeField], "MOVE", a.c_str(), b.c_str());
}

// mulu.l/muls.l and divu.l/divs.l/divul.l/divsl.l.
void LongMulDiv(M68kDecodeState &s, uint16_t op, bool divide)
{
    uint16_t ext = s.ReadWord();
    // Any bit in mask 0x83f8 set in the extension word rejects the instruction, and nothing is
    // emitted.
    if ((ext & 0x83f8) != 0)
        return;
    M68kText a, b;
    if (!Ea(s, op, kSizeLong, kEaData, a))
        return;
    // Bit 11 selects the signed form and bit 10 the 64-bit form. `dl` comes from bits 12-14 and
    // `dh` from bits 0-2.
    bool sign = ext & 0x800, quad = ext & 0x400;
    int dl = (ext >> 12) & 7, dh = ext & 7;
    const char *mnemonic;
    if (divide) {
        // The 64-bit form, or a 32-bit form whose two registers are equal, keeps the plain
        // divs/divu name. Other 32-bit forms are divsl/divul, so ext 0x0801 gives "divsl.l" with
        // "d1:d0".
        if (quad || dl == dh)
            mnemonic = sign ? "DIVS" : "DIVU";
        else
            mnemonic = sign ? "DIVSL" : "DIVUL";
        // Only a 32-bit divide with equal registers prints one register; every other divide prints
        // the "dh:dl" pair.
        if (!quad && dl == dh)
            b.Add("d%d", dl);
        else
            b.Add("d%d:d%d", dh, dl);
    } else {
        // Multiply shows the register pair only for the 64-bit product.
        mnemonic = sign ? "MULS" : "MULU";
        if (quad)
            b.Add("d%d:d%d", dh, dl);
        else
            b.Add("d%d", dl);
    }
    m68k_emit2(s, kEmitLong, mnemonic, a.c_str(), b.c_str());
}

// movem in both directions.
void Movem(M68kDecodeState &s, uint16_t op)
{
    // The register mask word comes before any effective-address extension words, so it is read
    // first.
    uint16_t mask = s.ReadWord();
    unsigned size = (op & 0x40) ? kEmitLong : kEmitWord;
    M68kSize sz = (op & 0x40) ? kSizeLong : kSizeWord;
    M68kText list, ea;
    // Bit 10 set moves memory to registers, which allows post-increment but not pre-decrement. The
    // other direction allows pre-decrement but not post-increment.
    bool toRegisters = op & 0x400;
    if (toRegisters) {
        if (!Ea(s, op, sz, kEaControl | kEaPostInc, ea))
            return;
        RegisterList(list, mask, false);
        m68k_emit2(s, size, "MOVEM", ea.c_str(), list.c_str());
    } else {
        if (!Ea(s, op, sz, kEaControlAlt | kEaPreDec, ea))
            return;
        // Only pre-decrement (mode 4) stores the mask in reverse order.
        RegisterList(list, mask, ((op >> 3) & 7) == 4);
        m68k_emit2(s, size, "MOVEM", list.c_str(), ea.c_str());
    }
}

// 0x4e40-0x4e7f: trap, link, unlk, move usp, the no-operand group, movec.
void Line4Misc(M68kDecodeState &s, uint16_t op)
{
    M68kText a, b;
    int reg = op & 7;
    // The dispatch uses bits 3-5 of an opcode from 0x4e40-0x4e7f.
    switch ((op >> 3) & 7) {
    case 0:
    case 1:
        // Cases 0 and 1 together cover 16 trap vectors: the vector is bits 0-3, one bit more than
        // the register field.
        a.Add("%d", op & 15);
        m68k_emit1(s, 0x100, "TRAP", a.c_str());
        return;
    case 2:
        a.Add("a%d", reg);
        b.Add("%d", static_cast<int16_t>(s.ReadWord()));
        // The second operand flag (0x200) prints the word displacement as an immediate.
        m68k_emit2(s, 0x200, "LINK", a.c_str(), b.c_str());
        return;
    case 3:
        a.Add("a%d", reg);
        m68k_emit1(s, 0, "UNLK", a.c_str());
        return;
    case 4:
        a.Add("a%d", reg);
        m68k_emit2(s, kEmitLong, "MOVE", a.c_str(), "USP");
        return;
    case 5:
        a.Add("a%d", reg);
        m68k_emit2(s, kEmitLong, "MOVE", "USP", a.c_str());
        return;
    // Mode 6 selects one of eight no-operand or immediate-operand instructions by its register
    // field. stop's operand is printed unsigned and rtd's as a signed displacement.
    case 6:
        switch (reg) {
        case 0: m68k_emit0(s, 0, "RESET"); return;
        case 1: m68k_emit0(s, 0, "NOP"); return;
        case 2:
            a.Add("%u", s.ReadWord());
            m68k_emit1(s, 0x100, "STOP", a.c_str());
            return;
        case 3: m68k_emit0(s, 0, "RTE"); return;
        case 4:
            a.Add("%d", static_cast<int16_t>(s.ReadWord()));
            m68k_emit1(s, 0x100, "RTD", a.c_str());
            return;
        case 5: m68k_emit0(s, 0, "RTS"); return;
        case 6: m68k_emit0(s, 0, "TRAPV"); return;
        case 7: m68k_emit0(s, 0, "RTR"); return;
        }
        return;
    default: {
        // In mode 7, only registers 2 and 3 are movec; every other value is left undecoded.
        if (reg != 2 && reg != 3)
            return;
        uint16_t ext = s.ReadWord();
        // The control register is looked up from the low 12 bits of the extension word; an unknown
        // code gives no output.
        const char *rc = M68kControlRegisterName(ext & 0xfff);
        if (!rc)
            return;
        GeneralRegister(a, ext >> 12);
        // Register value 2 copies the control register to the general register, so the control
        // register is printed first.
        if (reg == 2)
            m68k_emit2(s, 0, "MOVEC", rc, a.c_str());
        else
            m68k_emit2(s, 0, "MOVEC", a.c_str(), rc);
        return;
    }
    }
}

// ---- Line 4: miscellaneous ----
void Line4(M68kDecodeState &s, uint16_t op)
{
    int mode = (op >> 3) & 7, reg = op & 7;
    int sizeField = (op >> 6) & 3;
    M68kText a, b;
    // Bit 8 set groups extb, lea and chk, with the target register in bits 9-11.
    if (op & 0x100) {
        int an = (op >> 9) & 7;
        switch (sizeField) {
        case 3:
            // A data-register operand under size field 3 is extb only when bits 9-11 equal 4. All
            // other modes decode as lea.
            if (mode == 0) {
                if (an != 4)
                    return;
                a.Add("d%d", reg);
                m68k_emit1(s, kEmitLong, "EXTB", a.c_str());
                return;
            }
            if (!Ea(s, op, kSizeLong, kEaControl, a))
                return;
            b.Add("a%d", an);
            m68k_emit2(s, 0, "LEA", a.c_str(), b.c_str());
            return;
        case 2:
        case 0:
            // Size field 2 is decoded as chk.w and size field 0 as chk.l; size field 1 falls to
            // the default and emits nothing.
            if (!Ea(s, op, sizeField == 2 ? kSizeWord : kSizeLong, kEaData, a))
                return;
            b.Add("d%d", an);
            m68k_emit2(s, 0, "CHK", a.c_str(), b.c_str());
            return;
        default: return;
        }
    }
    // With bit 8 clear, bits 8-11 pick the group; the cases listed are the even values 0, 2, 4, 6,
    // 8, 10, 12 and 14.
    switch ((op >> 8) & 0xf) {
    case 0x0:
    case 0x2:
    case 0x4:
    case 0x6: {
        // Bits 9-10 pick negx, clr, neg or not, or the matching move to or from sr/ccr when the
        // size field is 3.
        int which = (op >> 9) & 3;
        if (sizeField == 3) {
            switch (which) {
            case 0:
                if (!Ea(s, op, kSizeWord, kEaDataAlt, a))
                    return;
                m68k_emit2(s, kEmitWord, "MOVE", "SR", a.c_str());
                return;
            case 1:
                if (!Ea(s, op, kSizeWord, kEaDataAlt, a))
                    return;
                m68k_emit2(s, kEmitWord, "MOVE", "CCR", a.c_str());
                return;
            default:
                // Value 2 writes to ccr and value 3 to sr. Both take any data source, including an
                // immediate.
                if (!Ea(s, op, kSizeWord, kEaData, a))
                    return;
                m68k_emit2(s, kEmitWord, "MOVE", a.c_str(), which == 2 ? "CCR" : "SR");
                return;
            }
        }
        static const char *const kOps[4] = {"NEGX", "CLR", "NEG", "NOT"};
        if (!Ea(s, op, kFieldSize[sizeField], kEaDataAlt, a))
            return;
        m68k_emit1(s, kFieldFlags[sizeField], kOps[which], a.c_str());
        return;
    }
    case 0x8:
        switch (sizeField) {
        case 0:
            // Size field 0 with mode 1 is link with a 32-bit displacement read as a long.
            if (mode == 1) {
                a.Add("a%d", reg);
                b.Add("%d", static_cast<int32_t>(s.ReadLong()));
                m68k_emit2(s, 0x200, "LINK", a.c_str(), b.c_str());
                return;
            }
            if (!Ea(s, op, kSizeByte, kEaDataAlt, a))
                return;
            m68k_emit1(s, 0, "NBCD", a.c_str());
            return;
        case 1:
            if (mode == 0) {
                a.Add("d%d", reg);
                m68k_emit1(s, 0, "SWAP", a.c_str());
                return;
            }
            // Size field 1 uses the data-register and address-register mode values for swap and
            // bkpt; every other mode decodes as pea.
            if (mode == 1) {
                a.Add("%d", reg);
                m68k_emit1(s, 0x100, "BKPT", a.c_str());
                return;
            }
            if (!Ea(s, op, kSizeLong, kEaControl, a))
                return;
            m68k_emit1(s, 0, "PEA", a.c_str());
            return;
        default:
            // Size fields 2 and 3 with a data register are ext, as word and long; the other modes
            // are movem.
            if (mode == 0) {
                a.Add("d%d", reg);
                m68k_emit1(s, sizeField == 2 ? kEmitWord : kEmitLong, "EXT", a.c_str());
                return;
            }
            Movem(s, op);
            return;
        }
    case 0xa:
        // 0x4afc is checked first because it would otherwise decode as a tas operand.
        if (sizeField == 3) {
            if (op == 0x4afc) {
                m68k_emit0(s, 0, "ILLEGAL");
                return;
            }
            if (!Ea(s, op, kSizeByte, kEaDataAlt, a))
                return;
            m68k_emit1(s, 0, "TAS", a.c_str());
            return;
        }
        // tst allows address registers except for byte size; SourceAll decides that.
        if (!Ea(s, op, kFieldSize[sizeField], SourceAll(sizeField), a))
            return;
        m68k_emit1(s, kFieldFlags[sizeField], "TST", a.c_str());
        return;
    case 0xc:
        // Size field 0 is the long multiply and 1 the long divide; fields 2 and 3 are movem
        // loading registers from memory.
        if (sizeField == 0)
            LongMulDiv(s, op, false);
        else if (sizeField == 1)
            LongMulDiv(s, op, true);
        else
            Movem(s, op);
        return;
    case 0xe:
        switch (sizeField) {
        case 1: Line4Misc(s, op); return;
        case 2:
            if (!Ea(s, op, kSizeLong, kEaControl, a))
                return;
            m68k_emit1(s, 0, "JSR", a.c_str());
            return;
        case 3:
            if (!Ea(s, op, kSizeLong, kEaControl, a))
                return;
            m68k_emit1(s, 0, "JMP", a.c_str());
            return;
        default: return;
        }
    default: return;
    }
}

// ---- Line 5: addq, subq, Scc, DBcc, TRAPcc ----
void Line5(M68kDecodeState &s, uint16_t op)
{
    int sizeField = (op >> 6) & 3;
    int mode = (op >> 3) & 7, reg = op & 7;
    M68kText a, b, m;
    // The condition name comes from bits 8-11. It is looked up before branching because all three
    // condition forms use it.
    const char *cond = kM68kConditionNames[(op >> 8) & 15];
    if (sizeField == 3) {
        if (mode == 1) {
            // The pc base is captured before the displacement word is read, so the target is
            // relative to that word's position. If Pc returns 0x1002 and the displacement is -4,
            // the target is 0x0ffe.
            uint32_t base = s.Pc();
            int16_t d = static_cast<int16_t>(s.ReadWord());
            // Condition 1 is written as "dbra" instead of the table name.
            m.Add("DB%s", ((op >> 8) & 15) == 1 ? "RA" : cond);
            a.Add("d%d", reg);
            b.Add("%x", base + static_cast<uint32_t>(static_cast<int32_t>(d)));
            m68k_emit2(s, 0, m.c_str(), a.c_str(), b.c_str());
            return;
        }
        // Mode 7 with register 2, 3 or 4 is trapcc with a word operand, a long operand or no
        // operand. The operand is printed unsigned with a "#".
        if (mode == 7 && reg >= 2 && reg <= 4) {
            m.Add("TRAP%s", cond);
            if (reg == 2) {
                a.Add("%u", s.ReadWord());
                m68k_emit1(s, kEmitWord | 0x100, m.c_str(), a.c_str());
            } else if (reg == 3) {
                a.Add("%u", s.ReadLong());
                m68k_emit1(s, kEmitLong | 0x100, m.c_str(), a.c_str());
            } else {
                m68k_emit0(s, 0, m.c_str());
            }
            return;
        }
        // All other modes are Scc on a data-alterable byte.
        if (!Ea(s, op, kSizeByte, kEaDataAlt, a))
            return;
        m.Add("S%s", cond);
        m68k_emit1(s, 0, m.c_str(), a.c_str());
        return;
    }
    int q = (op >> 9) & 7;
    // A quick value of 0 means 8. For example, 0x5048 gives "addq" with "#8" and "a0".
    a.Add("%d", q ? q : 8);
    // Byte size may not target an address register, so it uses the narrower data-alterable set.
    if (!Ea(s, op, kFieldSize[sizeField], sizeField == 0 ? kEaDataAlt : kEaAlterable, b))
        return;
    m68k_emit2(s, kFieldFlags[sizeField] | 0x100, (op & 0x100) ? "SUBQ" : "ADDQ", a.c_str(), b.c_str());
}

// ---- Line 6: bra, bsr, Bcc ----
void Line6(M68kDecodeState &s, uint16_t op)
{
    // The base is the pc before any displacement word is read, which matches DBcc.
    uint32_t base = s.Pc();
    int32_t d = static_cast<int8_t>(op & 0xff);
    // A low byte of 0 means a 16-bit displacement word follows and 0xff means a 32-bit one. Any
    // other value is itself the signed 8-bit displacement: 0xfe gives -2.
    if ((op & 0xff) == 0)
        d = static_cast<int16_t>(s.ReadWord());
    else if ((op & 0xff) == 0xff)
        d = static_cast<int32_t>(s.ReadLong());
    int c = (op >> 8) & 15;
    M68kText m, a;
    if (c == 0)
        m.Add("BRA");
    else if (c == 1)
        m.Add("BSR");
    else
        m.Add("B%s", kM68kConditionNames[c]);
    // The target is added in unsigned 32-bit arithmetic, so it wraps at the address-space ends
    // rather than overflowing.
    a.Add("$%x", base + static_cast<uint32_t>(d));
    m68k_emit1(s, 0, m.c_str(), a.c_str());
}

// ---- Line 7: moveq ----
void Line7(M68kDecodeState &s, uint16_t op)
{
    // Bit 8 set does not form a moveq, so nothing is emitted.
    if (op & 0x100)
        return;
    M68kText a, b;
    a.Add("%d", static_cast<int8_t>(op & 0xff));
    b.Add("d%d", (op >> 9) & 7);
    // The 0x100 flag puts "#" on the sign-extended byte, so op 0x70ff gives operands "#-1" and
    // "d0".
    m68k_emit2(s, 0x100, "MOVEQ", a.c_str(), b.c_str());
}

// abcd/sbcd/addx/subx/pack/unpk register or pre-decrement pairs.
void RegisterPair(uint16_t op, M68kText &a, M68kText &b)
{
    // Bit 3 picks the pre-decrement pair over data registers. The source always comes from bits
    // 0-2 and the destination from bits 9-11.
    if (op & 8) {
        a.Add("-(a%d)", op & 7);
        b.Add("-(a%d)", (op >> 9) & 7);
    } else {
        a.Add("d%d", op & 7);
        b.Add("d%d", (op >> 9) & 7);
    }
}

// Lines 8 and 12 share or/and with the ea,dN and dN,ea forms.
void OrAnd(M68kDecodeState &s, uint16_t op, const char *mnemonic)
{
    int sizeField = (op >> 6) & 3;
    M68kText a, b;
    // Bit 8 set is dN,ea with a memory-alterable destination; clear is ea,dN with any data source.
    // The size field is never 3 here because callers send opmodes 3 and 7 to the word multiply or
    // divide first.
    if (op & 0x100) {
        a.Add("d%d", (op >> 9) & 7);
        if (!Ea(s, op, kFieldSize[sizeField], kEaMemAlt, b))
            return;
    } else {
        if (!Ea(s, op, kFieldSize[sizeField], kEaData, a))
            return;
        b.Add("d%d", (op >> 9) & 7);
    }
    m68k_emit2(s, kFieldFlags[sizeField], mnemonic, a.c_str(), b.c_str());
}

// Word multiply and divide: ea,dN.
void WordMulDiv(M68kDecodeState &s, uint16_t op, const char *mnemonic)
{
    M68kText a, b;
    if (!Ea(s, op, kSizeWord, kEaData, a))
        return;
    b.Add("d%d", (op >> 9) & 7);
    m68k_emit2(s, kEmitWord, mnemonic, a.c_str(), b.c_str());
}

// ---- Line 8: or, divu.w, divs.w, sbcd, pack, unpk ----
void Line8(M68kDecodeState &s, uint16_t op)
{
    int opmode = (op >> 6) & 7;
    M68kText a, b, c;
    // Opmodes 3 and 7 are the word unsigned and signed divides; they are checked first because
    // their size bits would otherwise look like field 3.
    if (opmode == 3)
        return WordMulDiv(s, op, "DIVU");
    if (opmode == 7)
        return WordMulDiv(s, op, "DIVS");
    // The mask covers bits 4-8, so both the data-register and the pre-decrement forms of sbcd,
    // pack and unpk match.
    if ((op & 0x1f0) == 0x100) {
        RegisterPair(op, a, b);
        m68k_emit2(s, 0, "SBCD", a.c_str(), b.c_str());
        return;
    }
    if ((op & 0x1f0) == 0x140 || (op & 0x1f0) == 0x180) {
        RegisterPair(op, a, b);
        // pack and unpk take their adjustment word after the register pair, and the 0x400 flag
        // prints it with "#".
        c.Add("%u", s.ReadWord());
        m68k_emit3(s, 0x400, (op & 0x1f0) == 0x140 ? "PACK" : "UNPK", a.c_str(), b.c_str(), c.c_str());
        return;
    }
    OrAnd(s, op, "OR");
}

// ---- Lines 9 and 13: sub, suba, subx, add, adda, addx ----
void LineAddSub(M68kDecodeState &s, uint16_t op, bool add)
{
    int opmode = (op >> 6) & 7, sizeField = opmode & 3;
    M68kText a, b, m;
    // Size field 3 is adda/suba, with bit 8 (opmode bit 2) selecting long. Any source mode is
    // allowed.
    if (sizeField == 3) {
        bool longSize = opmode & 4;
        if (!Ea(s, op, longSize ? kSizeLong : kSizeWord, kEaAll, a))
            return;
        b.Add("a%d", (op >> 9) & 7);
        m68k_emit2(s, longSize ? kEmitLong : kEmitWord, add ? "ADDA" : "SUBA", a.c_str(), b.c_str());
        return;
    }
    if (opmode & 4) {
        // With opmode bit 2 set, mode values 0 and 1 are addx/subx on data registers or
        // pre-decrement pairs. Other modes are the dN,ea form with a memory destination.
        if (((op >> 3) & 7) <= 1) {
            RegisterPair(op, a, b);
            m68k_emit2(s, kFieldFlags[sizeField], add ? "ADDX" : "SUBX", a.c_str(), b.c_str());
            return;
        }
        a.Add("d%d", (op >> 9) & 7);
        if (!Ea(s, op, kFieldSize[sizeField], kEaMemAlt, b))
            return;
    } else {
        // Byte sources may not be address registers; SourceAll selects the allowed set.
        if (!Ea(s, op, kFieldSize[sizeField], SourceAll(sizeField), a))
            return;
        b.Add("d%d", (op >> 9) & 7);
    }
    m68k_emit2(s, kFieldFlags[sizeField], add ? "ADD" : "SUB", a.c_str(), b.c_str());
}

// ---- Line 11: cmp, cmpa, cmpm, eor ----
void LineB(M68kDecodeState &s, uint16_t op)
{
    int opmode = (op >> 6) & 7, sizeField = opmode & 3;
    M68kText a, b;
    // Size field 3 is cmpa, using the same word/long choice as adda.
    if (sizeField == 3) {
        bool longSize = opmode & 4;
        if (!Ea(s, op, longSize ? kSizeLong : kSizeWord, kEaAll, a))
            return;
        b.Add("a%d", (op >> 9) & 7);
        m68k_emit2(s, longSize ? kEmitLong : kEmitWord, "CMPA", a.c_str(), b.c_str());
        return;
    }
    if (opmode & 4) {
        // With opmode bit 2 set, mode 1 is cmpm on two post-increment registers. Every other mode
        // is eor dN,ea to a data-alterable destination.
        if (((op >> 3) & 7) == 1) {
            a.Add("(a%d)+", op & 7);
            b.Add("(a%d)+", (op >> 9) & 7);
            m68k_emit2(s, kFieldFlags[sizeField], "CMPM", a.c_str(), b.c_str());
            return;
        }
        a.Add("d%d", (op >> 9) & 7);
        if (!Ea(s, op, kFieldSize[sizeField], kEaDataAlt, b))
            return;
        m68k_emit2(s, kFieldFlags[sizeField], "EOR", a.c_str(), b.c_str());
        return;
    }
    if (!Ea(s, op, kFieldSize[sizeField], SourceAll(sizeField), a))
        return;
    b.Add("d%d", (op >> 9) & 7);
    m68k_emit2(s, kFieldFlags[sizeField], "CMP", a.c_str(), b.c_str());
}

// ---- Line 12: and, mulu.w, muls.w, abcd, exg ----
void LineC(M68kDecodeState &s, uint16_t op)
{
    int opmode = (op >> 6) & 7;
    M68kText a, b;
    if (opmode == 3)
        return WordMulDiv(s, op, "MULU");
    if (opmode == 7)
        return WordMulDiv(s, op, "MULS");
    int rx = (op >> 9) & 7, ry = op & 7;
    // The mask includes the mode field, so abcd matches both its data-register form (0x100) and
    // its pre-decrement form (0x108).
    switch (op & 0x1f8) {
    case 0x100:
    case 0x108:
        RegisterPair(op, a, b);
        m68k_emit2(s, 0, "ABCD", a.c_str(), b.c_str());
        return;
    case 0x140:
        a.Add("d%d", rx);
        b.Add("d%d", ry);
        m68k_emit2(s, 0, "EXG", a.c_str(), b.c_str());
        return;
    case 0x148:
        a.Add("a%d", rx);
        b.Add("a%d", ry);
        m68k_emit2(s, 0, "EXG", a.c_str(), b.c_str());
        return;
    // The mixed exg form prints the data register from bits 9-11 before the address register from
    // bits 0-2.
    case 0x188:
        a.Add("d%d", rx);
        b.Add("a%d", ry);
        m68k_emit2(s, 0, "EXG", a.c_str(), b.c_str());
        return;
    default: OrAnd(s, op, "AND"); return;
    }
}

// ---- Line 14: shifts, rotates, bit fields ----
void LineE(M68kDecodeState &s, uint16_t op)
{
    static const char *const kShift[4] = {"AS", "LS", "ROX", "RO"};
    int sizeField = (op >> 6) & 3;
    M68kText a, b, m;
    // Size fields 0-2 are register shifts. Bits 3-4 pick the kind and bit 8 picks left over right.
    if (sizeField != 3) {
        m.Add("%s%c", kShift[(op >> 3) & 3], (op & 0x100) ? 'L' : 'R');
        int count = (op >> 9) & 7;
        unsigned flags = kFieldFlags[sizeField];
        // Bit 5 set takes the count from a data register. Otherwise bits 9-11 give an immediate
        // count, where 0 means 8. For example, 0xe548 gives "lsl" with "#2" and "d0".
        if (op & 0x20) {
            a.Add("d%d", count);
        } else {
            a.Add("%d", count ? count : 8);
            flags |= 0x100;
        }
        b.Add("d%d", op & 7);
        m68k_emit2(s, flags, m.c_str(), a.c_str(), b.c_str());
        return;
    }
    // Size field 3 with bit 11 clear is a one-bit memory shift of a word, with its kind in bits
    // 9-10. Bit 11 set is the bit-field group.
    if (!(op & 0x800)) {
        m.Add("%s%c", kShift[(op >> 9) & 3], (op & 0x100) ? 'L' : 'R');
        if (!Ea(s, op, kSizeWord, kEaMemAlt, a))
            return;
        m68k_emit1(s, 0, m.c_str(), a.c_str());
        return;
    }
    static const char *const kBitField[8] = {"BFTST", "BFEXTU", "BFCHG", "BFEXTS", "BFCLR", "BFFFO", "BFSET", "BFINS"};
    // Bits 8-10 pick the bit-field operation. The extension word is read before the effective
    // address's own extension words.
    int kind = (op >> 8) & 7;
    uint16_t ext = s.ReadWord();
    // Extension bit 15 must be clear for every bit-field operation.
    if (ext & 0x8000)
        return;
    bool hasRegister = kind & 1;
    // Operations with odd `kind` (bfextu, bfexts, bfffo, bfins) use a data register from bits
    // 12-14.
    if (!hasRegister && (ext & 0x7000))
        return; // register field unused: must be 0
    bool readOnly = kind == 0 || kind == 1 || kind == 3 || kind == 5;
    // Operations that only read the field accept control modes; the others need control-alterable
    // ones. All accept a data register.
    if (!Ea(s, op, kSizeNone, kEaDn | (readOnly ? kEaControl : kEaControlAlt), a))
        return;
    // Bit 11 takes the offset from a data register; otherwise bits 6-10 give an immediate offset
    // of 0-31.
    if (ext & 0x800)
        a.Add("{d%d:", (ext >> 6) & 7);
    else
        a.Add("{%d:", (ext >> 6) & 31);
    // Bit 5 takes the width from a data register; otherwise the low five bits give it, with 0
    // meaning 32. For example, ext 0x0148 gives "{5:8}".
    if (ext & 0x20)
        a.Add("d%d}", ext & 7);
    else
        a.Add("%d}", (ext & 31) ? (ext & 31) : 32);
    if (!hasRegister) {
        m68k_emit1(s, 0, kBitField[kind], a.c_str());
        return;
    }
    b.Add("d%d", (ext >> 12) & 7);
    m68k_emit2(s, 0, kBitField[kind], a.c_str(), b.c_str());
}

// Reads the first word and dispatches on its opcode line.
bool m68k_decode(M68kDecodeState &s)
{
    uint16_t op = s.ReadWord();
    // If the opcode word itself could not be read, the decode fails before any handler runs.
    if (s.ShortRead())
        return false;
    switch (op >> 12) {
    case 0x0: Line0(s, op); break;
    case 0x1:
    case 0x2:
    case 0x3: LineMove(s, op); break;
    case 0x4: Line4(s, op); break;
    case 0x5: Line5(s, op); break;
    case 0x6: Line6(s, op); break;
    case 0x7: Line7(s, op); break;
    case 0x8: Line8(s, op); break;
    case 0x9: LineAddSub(s, op, false); break;
    case 0xa: break; // A-line: no trap names are known
    case 0xb: LineB(s, op); break;
    case 0xc: LineC(s, op); break;
    case 0xd: LineAddSub(s, op, true); break;
    case 0xe: LineE(s, op); break;
    case 0xf: m68k_decode_fline(s, op); break;
    }
    // Success needs a handler to have emitted text and no extension read to have run short
    // afterwards.
    return s.decoded && !s.ShortRead();
}

} // namespace

int m68k_disassemble(const uint8_t *bytes, size_t count, uint32_t address, char *text, size_t textSize)
{
    M68kDecodeState s;
    // Only the first kM68kWordBufferSize bytes are offered to the reader, even when the caller
    // supplies more, and they are read big-endian.
    s.reader = WordReader(bytes, count < kM68kWordBufferSize ? count : kM68kWordBufferSize, ByteOrder::Big);
    s.address = address;
    bool ok = m68k_decode(s);
    // The text buffer is optional; when it is given, failure writes an empty string and long text
    // is truncated to fit with a terminator.
    if (text && textSize) {
        const char *src = ok ? s.out.c_str() : "";
        size_t n = strlen(src);
        if (n >= textSize)
            n = textSize - 1;
        memcpy(text, src, n);
        text[n] = '\0';
    }
    if (!ok)
        return kM68kUnknownLength;
    // On success, the result is the reader's position after decoding, the amount consumed by the
    // opcode and all its extension words.
    return static_cast<int>(s.reader.Position());
}
