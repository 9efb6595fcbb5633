// Table-driven ARM decoder: bits 24-27 choose a bucket of (mask, match, form)
// rows; the form picks the mnemonic, suffix letters and an operand template,
// and the template is expanded character by character into the text.
#include "processors/arm/ARMDisassembler.h"

#include "processors/arm/ARMConditionTable.h"
#include "processors/arm/ARMMnemonicTables.h"

#include <cstring>

namespace {

// Instruction forms the rows select.
enum class Form : uint8_t {
    // Undefined is the only form for which Choose answers false directly; each other form has its
    // own case there, which may still reject the word after looking at more bits.
    Undefined, Multiply, MultiplyLong, Swap, StatusToReg, RegToStatus, RegToStatusFlags,
    HalfTransfer, DataProc, SingleTransfer, BlockTransfer, Branch, CoprocTransfer, CoprocOp, Swi,
    CountZeros,
};

// One decoding row: the word matches when (word & mask) == match.
struct FormRow {
    // A row matches when the word's bits under `mask` equal `match`. A row with mask 0 therefore
    // matches every word.
    uint32_t mask;
    uint32_t match;
    Form form;
};

// Rows per value of bits 24-27, tried in order; the last row of each bucket matches everything.
const FormRow kOp0[] = {
    // MUL and MLA have bit 22 clear; with it set (later architectures' MLS
    // and UMAAL) the word is no instruction of this processor.
    {0x0FC000F0, 0x00000090, Form::Multiply},
    {0x0F8000F0, 0x00800090, Form::MultiplyLong},
    {0x00000090, 0x00000090, Form::HalfTransfer},
    {0, 0, Form::DataProc},
};
// Rows are tried in order, so the narrow rows must stay ahead of the HalfTransfer row. A SWP word
// also has bits 4 and 7 set, so with the HalfTransfer row first it would be read as a halfword
// transfer.
const FormRow kOp1[] = {
    {0x0FB00FF0, 0x01000090, Form::Swap},
    {0x0FBF0FFF, 0x010F0000, Form::StatusToReg},
    {0x0FBFFFF0, 0x0129F000, Form::RegToStatus},
    {0x0FBFFFF0, 0x0128F000, Form::RegToStatusFlags},
    {0x0FFF0FF0, 0x016F0F10, Form::CountZeros}, // CLZ of ARMv5
    {0x00000090, 0x00000090, Form::HalfTransfer},
    {0, 0, Form::DataProc},
};
// Bits 24-27 equal to 2 means bit 25 is set and bit 24 clear, so every word here is data
// processing with a rotated immediate.
const FormRow kOp2[] = {{0, 0, Form::DataProc}};
// Bucket 3 is the immediate counterpart of bucket 1. Only the flag-field MSR is told apart here;
// every other word falls to data processing.
const FormRow kOp3[] = {
    {0x0FBFF000, 0x0328F000, Form::RegToStatusFlags},
    {0, 0, Form::DataProc},
};
// Buckets 4 and 5 (bit 25 clear) hold immediate-offset transfers, which need no check of bit 4.
const FormRow kSingle[] = {{0, 0, Form::SingleTransfer}};
// A register-offset transfer with bit 4 set is not a transfer.
const FormRow kSingleReg[] = {
    {0x00000010, 0x00000010, Form::Undefined},
    {0, 0, Form::SingleTransfer},
};
// Block transfers, branches and the coprocessor groups each take a pair of buckets, except buckets
// 14 and 15. Bucket 14 (CoprocOp) also decodes MRC and MCR, and bucket 15 is SWI.
const FormRow kBlock[] = {{0, 0, Form::BlockTransfer}};
const FormRow kBranch[] = {{0, 0, Form::Branch}};
const FormRow kCoprocTransfer[] = {{0, 0, Form::CoprocTransfer}};
const FormRow kCoprocOp[] = {{0, 0, Form::CoprocOp}};
const FormRow kSwi[] = {{0, 0, Form::Swi}};

// A pointer and a count let Choose scan a bucket without a terminator row.
struct Bucket {
    const FormRow* rows;
    size_t count;
};
// The sizeof division counts entries only when given a real array, which every table here is.
#define ZAV_BUCKET(t) {t, sizeof(t) / sizeof(t[0])}
// Sixteen entries cover every value of the 4-bit field at bits 24-27, so the index in Choose
// always lands in the array.
const Bucket kBuckets[16] = {
    ZAV_BUCKET(kOp0),   ZAV_BUCKET(kOp1),       ZAV_BUCKET(kOp2),       ZAV_BUCKET(kOp3),
    ZAV_BUCKET(kSingle), ZAV_BUCKET(kSingle),   ZAV_BUCKET(kSingleReg), ZAV_BUCKET(kSingleReg),
    ZAV_BUCKET(kBlock), ZAV_BUCKET(kBlock),     ZAV_BUCKET(kBranch),    ZAV_BUCKET(kBranch),
    ZAV_BUCKET(kCoprocTransfer), ZAV_BUCKET(kCoprocTransfer), ZAV_BUCKET(kCoprocOp), ZAV_BUCKET(kSwi),
};
#undef ZAV_BUCKET

// How the "/" template character reads its offset.
enum class Xfer : uint8_t { Single, Half, Coproc };

// Mnemonic, suffix and template chosen for one word.
struct Choice {
    // Stays null until Choose fills it. It is put into the text only after Choose answers true.
    const char* mnemonic = nullptr;
    // Eight bytes hold at most seven letters and the NUL.
    char suffix[8] = {};          // letters written after the condition
    const char* tmpl = "";
    Xfer xfer = Xfer::Single;

    // Appends at the current end and silently drops what does not fit. For example, suffix "AB"
    // plus "CDEFGH" becomes "ABCDEFG".
    void AddSuffix(const char* s)
    {
        size_t n = std::strlen(suffix);
        while (*s && n + 1 < sizeof(suffix))
            suffix[n++] = *s++;
        suffix[n] = 0;
    }
};

// Bounded text output: never writes past size - 1 characters, always ends with NUL.
class Writer {
public:
    // With size 0 nothing is written at all, not even a NUL. Otherwise `text` must have room for
    // `size` bytes.
    Writer(char* text, size_t size) : text_(text), size_(size) { if (size_) text_[0] = 0; }
    void Put(char c)
    {
        // The NUL is rewritten after every character, so the text is terminated at every moment.
        // For example, size 4 keeps at most 3 characters and drops the rest.
        if (size_ && len_ + 1 < size_) {
            text_[len_++] = c;
            text_[len_] = 0;
        }
    }
    void Put(const char* s) { while (*s) Put(*s++); }
    // Digits come out least significant first into tmp and are then put in reverse. Ten digits
    // cover any uint32_t, and the do-while makes 0 print "0".
    void Decimal(uint32_t v)
    {
        char tmp[12];
        int n = 0;
        do { tmp[n++] = static_cast<char>('0' + v % 10); v /= 10; } while (v);
        while (n) Put(tmp[--n]);
    }
    // Produces at most 8 digits and pads with zeros up to minDigits. For example, Hex(0xA, 2)
    // gives "0A" and Hex(5, 8) gives "00000005".
    void Hex(uint32_t v, int minDigits)
    {
        char tmp[8];
        int n = 0;
        do { tmp[n++] = "0123456789ABCDEF"[v & 15]; v >>= 4; } while (v && n < 8);
        while (n < minDigits && n < 8) tmp[n++] = '0';
        while (n) Put(tmp[--n]);
    }
    // Values up to 99 in decimal, larger ones as "&" and hexadecimal.
    void Number(uint32_t v)
    {
        // For example, 99 prints "99" and 100 prints "&64".
        if (v <= 99) {
            Decimal(v);
        } else {
            Put('&');
            Hex(v, 1);
        }
    }
    // Addresses always get the full eight digits, for example "&00001018".
    void Address(uint32_t a) { Put('&'); Hex(a, 8); }

private:
    char* text_;
    size_t size_;
    size_t len_ = 0;
};

// Every Field call in this file asks for 8 bits or fewer, well below the 32 at which the mask
// shift would be undefined.
inline uint32_t Bit(uint32_t w, int n) { return (w >> n) & 1; }
inline uint32_t Field(uint32_t w, int lo, int bits) { return (w >> lo) & ((1u << bits) - 1); }

// Fills `c` for the word's form; false when the word is no instruction.
bool Choose(uint32_t w, const ARMDisassemblyOptions& opt, Choice& c)
{
    // The first matching row wins. Every bucket ends with a mask-0 row, so the Undefined default
    // survives only when an explicit Undefined row matches.
    const Bucket& bucket = kBuckets[Field(w, 24, 4)];
    Form form = Form::Undefined;
    for (size_t i = 0; i < bucket.count; ++i) {
        if ((w & bucket.rows[i].mask) == bucket.rows[i].match) {
            form = bucket.rows[i].form;
            break;
        }
    }
    // These are read before the form is known; forms that do not use them ignore them.
    const uint32_t rd = Field(w, 12, 4), rn = Field(w, 16, 4);
    switch (form) {
    case Form::Undefined:
        return false;
    case Form::CountZeros:
        c.mnemonic = "CLZ";
        c.tmpl = "3,0";
        return true;
    case Form::Multiply:
        // Template digit n names the register in bits 4n to 4n+3. So "4,0,2" reads bits 16-19, 0-3
        // and 8-11, and MLA adds bits 12-15 at the end.
        c.mnemonic = Bit(w, 21) ? "MLA" : "MUL";
        c.tmpl = Bit(w, 21) ? "4,0,2,3" : "4,0,2";
        if (Bit(w, 20)) c.AddSuffix("S");
        return true;
    case Form::MultiplyLong:
        // The names table is indexed by bits 21-22 (0 to 3). The operands start with the register
        // in bits 12-15, then bits 16-19.
        c.mnemonic = kARMLongMultiplyNames[Field(w, 21, 2)];
        c.tmpl = "3,4,0,2";
        if (Bit(w, 20)) c.AddSuffix("S");
        return true;
    case Form::Swap:
        c.mnemonic = "SWP";
        if (Bit(w, 22)) c.AddSuffix("B");
        c.tmpl = "3,0,[4]";
        return true;
    case Form::StatusToReg:
        c.mnemonic = "MRS";
        c.tmpl = Bit(w, 22) ? "3,SPSR" : "3,CPSR";
        return true;
    case Form::RegToStatus:
        c.mnemonic = "MSR";
        c.tmpl = Bit(w, 22) ? "SPSR,0" : "CPSR,0";
        return true;
    case Form::RegToStatusFlags:
        c.mnemonic = "MSR";
        c.tmpl = Bit(w, 22) ? "SPSR_flg,*" : "CPSR_flg,*";
        return true;
    case Form::HalfTransfer: {
        // sh 1 gives H, 2 gives SB and 3 gives SH. The store forms of 2 and 3 are printed as
        // doubleword transfers: a store word with sh 2 shows "LDRD", with sh 3 "STRD". A load with
        // sh 3 shows "LDRSH".
        const uint32_t sh = Field(w, 5, 2);
        const bool load = Bit(w, 20);
        // Bits 5-6 = 0 is the multiply/swap space. Where a signed store
        // would stand, ARMv5TE has the doubleword transfers LDRD (2) and
        // STRD (3) of a register and the one after it.
        if (sh == 0)
            return false;
        if (!load && sh != 1) {
            c.mnemonic = sh == 2 ? "LDR" : "STR";
            c.AddSuffix("D");
            c.tmpl = "3,/";
            c.xfer = Xfer::Half;
            return true;
        }
        c.mnemonic = load ? "LDR" : "STR";
        c.AddSuffix(sh == 1 ? "H" : sh == 2 ? "SB" : "SH");
        c.tmpl = "3,/";
        c.xfer = Xfer::Half;
        return true;
    }
    // Opcodes 8-11 take only Rn (bits 16-19) and get a P suffix when bits 12-15 are 15. Opcodes 13
    // and 15 have no Rn. Opcodes 2 and 4 with pc, an immediate and no S become an absolute address
    // through '.'.
    case Form::DataProc: {
        const uint32_t op = Field(w, 21, 4);
        const bool s = Bit(w, 20);
        c.mnemonic = kARMDataOpNames[op];
        if (op >= 8 && op <= 11) {
            // Compares without S are the status-register space; what is not
            // MRS or MSR there is no instruction.
            if (!s)
                return false;
            if (rd == 15) c.AddSuffix("P");
            c.tmpl = "4,*";
        } else if (op == 13 || op == 15) {
            if (s) c.AddSuffix("S");
            c.tmpl = "3,*";
        } else if ((op == 2 || op == 4) && rn == 15 && Bit(w, 25) && !s) {
            c.mnemonic = "ADR";
            c.tmpl = "3,.";
        } else {
            if (s) c.AddSuffix("S");
            c.tmpl = "3,4,*";
        }
        return true;
    }
    case Form::SingleTransfer:
        c.mnemonic = Bit(w, 20) ? "LDR" : "STR";
        if (Bit(w, 22)) c.AddSuffix("B");
        // T applies only to post-indexed words (bit 24 clear). On a pre-indexed word bit 21 is
        // instead the write-back '!' of TransferAddress.
        if (!Bit(w, 24) && Bit(w, 21)) c.AddSuffix("T");
        c.tmpl = "3,/";
        return true;
    case Form::BlockTransfer: {
        // Bits 23-24 index the mode tables (0 to 3). With base register 13 the stack names are
        // used, chosen separately for loads and stores.
        const uint32_t pu = Field(w, 23, 2);
        const bool load = Bit(w, 20);
        c.mnemonic = load ? "LDM" : "STM";
        if (rn == 13)
            c.AddSuffix(load ? kARMBlockStackModesLoad[pu] : kARMBlockStackModesStore[pu]);
        else
            c.AddSuffix(kARMBlockModes[pu]);
        // Prints the base, '!' when bit 21 is set, then the register list.
        c.tmpl = "4',%";
        return true;
    }
    case Form::Branch:
        c.mnemonic = Bit(w, 24) ? "BL" : "B";
        c.tmpl = "&";
        return true;
    case Form::CoprocTransfer: {
        const uint32_t cp = Field(w, 8, 4);
        const bool load = Bit(w, 20);
        c.xfer = Xfer::Coproc;
        if (cp == 1) {
            c.mnemonic = load ? "LDF" : "STF";
            // Bits 22 and 15 together form the index 0-3 of the precision letter.
            const char letter[2] = {kARMFpaTransferPrecision[(Bit(w, 22) << 1) | Bit(w, 15)], 0};
            c.AddSuffix(letter);
            c.tmpl = "8,/";
        } else if (cp == 2) {
            c.mnemonic = load ? "LFM" : "SFM";
            // Bits 22 and 15 give the register count, with 0 meaning 4, as the '(' template
            // character also reads it. The stack test compares the word offset with 3 words per
            // register. For example, count 2 needs an offset field of 6, which is 24 bytes.
            uint32_t count = (Bit(w, 22) << 1) | Bit(w, 15);
            if (count == 0) count = 4;
            const bool p = Bit(w, 24), u = Bit(w, 23);
            // The stack forms move exactly the registers' 12 bytes each on sp with write-back.
            if (rn == 13 && Bit(w, 21) && p != u && Field(w, 0, 8) == 3 * count) {
                // A post-incrementing load or a pre-decrementing store is called FD; the two other
                // stack directions are EA.
                const bool fd = load ? (!p && u) : (p && !u);
                c.AddSuffix(fd ? "FD" : "EA");
                c.tmpl = "8,(,[4]'";
            } else {
                c.tmpl = "8,(,/";
            }
        } else {
            c.mnemonic = load ? "LDC" : "STC";
            if (Bit(w, 22)) c.AddSuffix("L");
            // ';' prints the coprocessor number and byte 4 prints "c" with bits 12-15.
            c.tmpl = ";,\004,/";
        }
        return true;
    }
    case Form::CoprocOp: {
        const uint32_t cp = Field(w, 8, 4);
        const uint32_t op = Field(w, 20, 4);
        // Precision comes from bits 19 and 7 and rounding from bits 5-6. A null precision or name
        // entry marks a word that is no instruction.
        const char* prec = kARMFpaOpPrecision[(Bit(w, 19) << 1) | Bit(w, 7)];
        const char* round = kARMFpaRounding[Field(w, 5, 2)];
        if (cp == 1 && !Bit(w, 4)) {
            const bool monadic = Bit(w, 15);
            c.mnemonic = monadic ? kARMFpaMonadicNames[op] : kARMFpaDyadicNames[op];
            if (!c.mnemonic || !prec)
                return false;
            c.AddSuffix(prec);
            c.AddSuffix(round);
            c.tmpl = monadic ? "8,+" : "8,9,+";
            return true;
        }
        if (cp == 1) {
            // A compare is recognised by bits 12-15 being 15 and a name existing for the opcode.
            // Otherwise the opcode selects a register transfer.
            if (rd == 15 && kARMFpaCompareNames[op]) {
                c.mnemonic = kARMFpaCompareNames[op];
                c.tmpl = "9,+";
                return true;
            }
            c.mnemonic = kARMFpaTransferNames[op];
            if (!c.mnemonic)
                return false;
            if (op == 0) {
                if (!prec)
                    return false;
                // The option only swaps the order of the two suffix parts; both parts are always
                // written.
                if (opt.flags & kARMOptFltPrecisionSecond) {
                    c.AddSuffix(round);
                    c.AddSuffix(prec);
                } else {
                    c.AddSuffix(prec);
                    c.AddSuffix(round);
                }
                c.tmpl = "9,3";
            } else if (op == 1) {
                c.AddSuffix(round);
                c.tmpl = "3,+";
            } else {
                c.tmpl = "3";
            }
            return true;
        }
        if (!Bit(w, 4)) {
            c.mnemonic = "CDP";
            // ')' prints bits 20-23 and bytes 4, 5 and 1 print c-registers from bits 12-15, 16-19
            // and 0-3. '-' adds bits 5-7 only when they are nonzero.
            c.tmpl = ";,),\004,\005,\001-";
        } else {
            c.mnemonic = Bit(w, 20) ? "MRC" : "MCR";
            // ':' prints bits 21-23, and '3' the ARM register in bits 12-15.
            c.tmpl = ";,:,3,\005,\001-";
        }
        return true;
    }
    case Form::Swi:
        c.mnemonic = "SWI";
        c.tmpl = "$";
        return true;
    }
    // Reached only by a Form value outside the enum, since every enumerator returns inside the
    // switch.
    return false;
}

// Expands one operand template for the word.
class OperandWriter {
public:
    // Holds references to the writer and options, so it must not outlive the call that builds it.
    OperandWriter(Writer& out, uint32_t w, uint32_t address, const ARMDisassemblyOptions& opt, Xfer xfer)
        : out_(out), w_(w), address_(address), opt_(opt), xfer_(xfer) {}

    void Run(const char* tmpl)
    {
        for (const char* p = tmpl; *p; ++p)
            One(*p);
    }

private:
    void Comma()
    {
        out_.Put(',');
        if (!(opt_.flags & kARMOptNoBlankAfterComma))
            out_.Put(' ');
    }
    void Reg(uint32_t n)
    {
        // Only the low nibble is used as the index, and a null name entry prints "?".
        const char* name = opt_.regnames[n & 15];
        out_.Put(name ? name : "?");
    }
    // Shift of a register by an immediate amount (bits 5-11), nothing for LSL #0.
    void ImmediateShift()
    {
        const uint32_t type = Field(w_, 5, 2);
        uint32_t amount = Field(w_, 7, 5);
        if (type == 0 && amount == 0)
            return;
        Comma();
        // A rotate with amount 0 encodes RRX rather than a rotate by 0.
        if (type == 3 && amount == 0) {
            out_.Put("RRX");
            return;
        }
        // For shift types 1 and 2 an amount field of 0 means 32, so the text shows "#32".
        if (amount == 0)
            amount = 32;  // LSR #32, ASR #32
        out_.Put(kARMShiftNames[type]);
        out_.Put(" #");
        out_.Number(amount);
    }
    uint32_t RotatedImmediate() const
    {
        // The 8-bit value is rotated right by twice bits 8-11. A rotation of 0 is handled apart
        // because shifting by 32 is undefined. For example, 0xFF with field 4 (rotation 8) gives
        // 0xFF000000.
        const uint32_t imm = w_ & 0xFF, rot = Field(w_, 8, 4) * 2;
        return rot ? (imm >> rot) | (imm << (32 - rot)) : imm;
    }
    // True when no smaller rotation encodes the same value in 8 bits.
    bool CanonicalImmediate() const
    {
        const uint32_t v = RotatedImmediate(), rot = Field(w_, 8, 4) * 2;
        // Each smaller even rotation is tried. For example, imm 4 with field 1 gives v = 1, which
        // fits at r = 0, so the word is not canonical and prints "#&04,2" (with a blank after the
        // comma unless the option removes it).
        for (uint32_t r = 0; r < rot; r += 2) {
            const uint32_t imm = r ? (v << r) | (v >> (32 - r)) : v;  // v rotated left by r
            if (imm <= 0xFF)
                return false;
        }
        return true;
    }
    void Operand2()
    {
        if (Bit(w_, 25)) {
            const uint32_t imm = w_ & 0xFF, rot = Field(w_, 8, 4) * 2;
            out_.Put('#');
            if (!CanonicalImmediate()) {
                // Not the encoding an assembler would choose for the value: show the fields.
                out_.Put('&');
                out_.Hex(imm, 2);
                Comma();
                out_.Number(rot);
                return;
            }
            const uint32_t v = RotatedImmediate();
            // Powers of two above 256 print as shifts, so 0x1000 gives "1<<12". 256 itself goes
            // through Number as "&100".
            if (v > 256 && (v & (v - 1)) == 0) {
                uint32_t bit = 0;
                while ((1u << bit) != v) ++bit;
                out_.Put("1<<");
                out_.Decimal(bit);
            } else {
                out_.Number(v);
            }
            return;
        }
        Reg(Field(w_, 0, 4));
        if (Bit(w_, 4)) {
            Comma();
            out_.Put(kARMShiftNames[Field(w_, 5, 2)]);
            out_.Put(' ');
            Reg(Field(w_, 8, 4));
        } else {
            ImmediateShift();
        }
    }
    void RegisterList()
    {
        out_.Put('{');
        const uint32_t list = w_ & 0xFFFF;
        bool first = true;
        // Runs of three or more set bits collapse to first-last, while a run of two prints both
        // names. For example, bits 0-3 and 14 print as the names of 0 and 3 joined by '-', then
        // 14. The separator between names is ',' with no blank, whatever the options.
        for (uint32_t i = 0; i < 16; ++i) {
            if (!(list & (1u << i)))
                continue;
            uint32_t j = i;
            while (j + 1 < 16 && (list & (1u << (j + 1)))) ++j;
            if (!first) out_.Put(',');
            first = false;
            Reg(i);
            if (j - i >= 2) {
                out_.Put('-');
                Reg(j);
                i = j;
            }
        }
        out_.Put('}');
        if (Bit(w_, 22))
            out_.Put('^');
    }
    void TransferAddress()
    {
        const uint32_t rn = Field(w_, 16, 4);
        const bool pre = Bit(w_, 24), up = Bit(w_, 23), wb = Bit(w_, 21);
        bool regOffset = false;
        uint32_t offset = 0;
        switch (xfer_) {
        case Xfer::Single: regOffset = Bit(w_, 25); offset = w_ & 0xFFF; break;
        // Halfword offsets split the byte across two nibbles: bits 8-11 are the high nibble and
        // bits 0-3 the low one, so 1 and 4 give 20. Bit 22 clear selects a register offset.
        case Xfer::Half: regOffset = !Bit(w_, 22); offset = (Field(w_, 8, 4) << 4) | (w_ & 15); break;
        // Coprocessor offsets count words, so a field of 3 is 12 bytes.
        case Xfer::Coproc: offset = (w_ & 0xFF) * 4; break;
        }
        // A pc-based pre-indexed immediate without write-back prints the absolute address, taking
        // pc as the address plus 8. For example, at 0x8000 with up and offset 4 it prints
        // &0000800C.
        if (!regOffset && pre && !wb && rn == 15) {
            out_.Address(up ? address_ + 8 + offset : address_ + 8 - offset);
            return;
        }
        out_.Put('[');
        Reg(rn);
        // Post-indexed words close the bracket right after the base.
        if (!pre)
            out_.Put(']');
        Comma();
        if (regOffset) {
            if (!up) out_.Put('-');
            Reg(Field(w_, 0, 4));
            // Only single transfers carry a shift on the register offset; halfword forms have
            // none.
            if (xfer_ == Xfer::Single)
                ImmediateShift();
        } else {
            out_.Put('#');
            // A down offset of 0 prints "#0" with no minus sign.
            if (!up && offset) out_.Put('-');
            out_.Number(offset);
        }
        if (pre) {
            out_.Put(']');
            if (wb) out_.Put('!');
        }
    }
    void One(char ch)
    {
        switch (ch) {
        case '0': case '1': case '2': case '3': case '4':
            // For example, '3' prints the register held in bits 12-15.
            Reg(Field(w_, (ch - '0') * 4, 4));
            break;
        case '5': case '6': case '7': case '8': case '9':
            out_.Put('f');
            // Digits '5' to '9' print "f" and the 3 bits at nibble ch-'5', so '8' reads bits
            // 12-14.
            out_.Decimal(Field(w_, (ch - '5') * 4, 3));
            break;
        case ')': out_.Decimal(Field(w_, 20, 4)); break;
        case ':': out_.Decimal(Field(w_, 21, 3)); break;
        case ';': out_.Put('p'); out_.Decimal(Field(w_, 8, 4)); break;
        // Bytes 1 to 5 print "c" and the nibble at position ch-1. These raw bytes appear in the
        // coprocessor templates as \001 to \005.
        case 1: case 2: case 3: case 4: case 5:
            out_.Put('c');
            out_.Decimal(Field(w_, (ch - 1) * 4, 4));
            break;
        case '-':
            if (Field(w_, 5, 3)) {
                Comma();
                out_.Decimal(Field(w_, 5, 3));
            }
            break;
        case '(': {
            uint32_t count = (Bit(w_, 22) << 1) | Bit(w_, 15);
            out_.Decimal(count ? count : 4);
            break;
        }
        case '*': Operand2(); break;
        case '.': {
            const uint32_t v = RotatedImmediate();
            out_.Address(Field(w_, 21, 4) == 4 ? address_ + 8 + v : address_ + 8 - v);
            break;
        }
        case '&': {
            // Sign-extended 24-bit word offset; the arithmetic wraps at 2^32.
            uint32_t off = (w_ & 0xFFFFFF) << 2;
            // Bit 25 of the shifted offset is the sign. For example, a field of 0xFFFFFF gives -4,
            // so the target is the address plus 4.
            if (off & 0x2000000) off |= 0xFC000000u;
            out_.Address(address_ + 8 + off);
            break;
        }
        case '$':
            // With the as-written option nothing follows the tab.
            if (!(opt_.flags & kARMOptSwiAsWritten)) {
                out_.Put('&');
                out_.Hex(w_ & 0xFFFFFF, 1);
            }
            break;
        case '%': RegisterList(); break;
        case '\'': if (Bit(w_, 21)) out_.Put('!'); break;
        case '/': TransferAddress(); break;
        case '+':
            // Bit 3 chooses a constant from the table indexed by bits 0-2. Otherwise the operand
            // is a register f0 to f7.
            if (Bit(w_, 3)) {
                out_.Put('#');
                out_.Put(kARMFpaConstants[w_ & 7]);
            } else {
                out_.Put('f');
                out_.Decimal(w_ & 7);
            }
            break;
        case ',': Comma(); break;
        default: out_.Put(ch); break;
        }
    }

    Writer& out_;
    uint32_t w_;
    uint32_t address_;
    const ARMDisassemblyOptions& opt_;
    Xfer xfer_;
};

}  // namespace

bool arm_disassemble_into(uint32_t word, uint64_t address, const ARMDisassemblyOptions& options,
                          char* text, size_t size)
{
    // Reverses the byte order of the word before any field is read.
    if (options.flags & kARMOptSwapBytes)
        word = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
    Writer out(text, size);
    Choice c;
    if (!Choose(word, options, c)) {
        out.Put("Undefined instruction");
        return false;
    }
    out.Put(c.mnemonic);
    const uint32_t cond = word >> 28;
    // Condition n prints letters 2n and 2n+1 of the table; only condition 14 is left out.
    if (cond != kARMConditionAlways) {
        out.Put(kARMConditionLetters[cond * 2]);
        out.Put(kARMConditionLetters[cond * 2 + 1]);
    }
    out.Put(c.suffix);
    out.Put('\t');
    // Operand addresses are computed modulo 2^32, since only the low 32 bits of the address are
    // kept.
    OperandWriter(out, word, static_cast<uint32_t>(address), options, c.xfer).Run(c.tmpl);
    return true;
}

const char* arm_disassemble(uint32_t word, uint64_t address, const ARMDisassemblyOptions& options)
{
    // A single static buffer serves every call, so each call overwrites the text that the previous
    // call returned.
    static char text[128];
    arm_disassemble_into(word, address, options, text, sizeof text);
    return text;
}
