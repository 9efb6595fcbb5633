// PowerPC instruction decoder: 32-bit user and supervisor instructions,
// floating point, and the 64-bit integer instructions.
#include "processors/ppc/PPCDecoder.h"

#include "processors/ppc/PPCDecoderTables.h"

#include <cstdio>
#include <cstring>

#include "processors/WordReader.h"

namespace {

// Bounded line writer: never writes past its buffer, always NUL-terminated.
class TextOut {
public:
    // Clearing in the constructor leaves an empty string even when nothing is written. A zero
    // capacity is never touched.
    TextOut(char *buffer, size_t size) : buf_(buffer), cap_(size) { Clear(); }

    void Clear()
    {
        pos_ = 0;
        if (cap_)
            buf_[0] = '\0';
    }
    void Put(const char *s)
    {
        while (*s)
            PutChar(*s++);
    }
    // s, or "?" where a table has no name.
    void PutName(const char *s) { Put(s ? s : "?"); }
    void PutChar(char c)
    {
        // One byte is always kept for the terminator, and extra characters are dropped. With cap
        // 4, "abcd" leaves "abc".
        if (pos_ + 1 < cap_) {
            buf_[pos_++] = c;
            buf_[pos_] = '\0';
        }
    }
    // dec(n)
    void Dec(uint32_t n)
    {
        char tmp[16];
        // A uint32_t in decimal needs at most 10 digits, so tmp always holds it.
        snprintf(tmp, sizeof tmp, "%lu", static_cast<unsigned long>(n));
        Put(tmp);
    }
    // num(n): decimal up to 9, else lower-case hexadecimal with 0x.
    void Num(uint32_t n)
    {
        // For example, 9 prints as "9" and 10 prints as "0xa".
        if (n <= 9) {
            Dec(n);
            return;
        }
        char tmp[16];
        snprintf(tmp, sizeof tmp, "0x%lx", static_cast<unsigned long>(n));
        Put(tmp);
    }
    // simm(v) of a 16-bit field.
    void Simm(uint32_t v)
    {
        v &= 0xffff;
        // The magnitude is computed without signed arithmetic. 0xfffc gives '-' and then
        // 0x8000-0x7ffc = 4, so "-4". 0x8000 gives "-0x8000".
        if (v & 0x8000) {
            PutChar('-');
            Num(0x8000 - (v & 0x7fff));
        } else {
            Num(v);
        }
    }
    // hi(v): the immediate shifted into the upper half.
    void Hi(uint32_t v) { Num((v & 0xffff) << 16); }
    void Reg(unsigned n)
    {
        PutChar('r');
        Dec(n);
    }
    // rN, or "0" for register 0 where it stands for the value 0.
    void RegOr0(unsigned n)
    {
        // Used for base registers, where field value 0 reads as the number 0 rather than as r0.
        if (n == 0)
            PutChar('0');
        else
            Reg(n);
    }
    void FReg(unsigned n)
    {
        Put("fr");
        Dec(n);
    }
    void Cr(unsigned n)
    {
        Put("cr");
        Dec(n);
    }
    void Crf(unsigned n)
    {
        Put("crf");
        Dec(n);
    }
    // crf-opt(N): "crN," unless N is 0.
    void CrfOpt(unsigned n)
    {
        // Field 0 is the default and is left out, so a compare on cr0 shows no field.
        if (n) {
            Cr(n);
            PutChar(',');
        }
    }
    // crbit(b): field and condition-bit name.
    void CrBit(unsigned b)
    {
        // The field is b/4 and the bit within it is b%4. For example, b = 6 gives "cr1:" followed
        // by the true name at index 2.
        Cr(b / 4);
        PutChar(':');
        Put(kPPCCondTrueNames[b % 4]);
    }

private:
    char *buf_;
    size_t cap_;
    size_t pos_ = 0;
};

// Instruction fields, bits numbered from 0 (least significant).
struct Fields {
    uint32_t w;
    // This is kept as 32 bits, so relative targets wrap modulo 2^32.
    uint32_t address;  // address of the instruction, for relative targets
    unsigned Opcode() const { return w >> 26; }
    unsigned D() const { return (w >> 21) & 31; }
    // CrfD is the top three bits of the D field, and CrfS the top three of A.
    unsigned CrfD() const { return (w >> 23) & 7; }
    unsigned L() const { return (w >> 21) & 1; }
    unsigned A() const { return (w >> 16) & 31; }
    unsigned CrfS() const { return (w >> 18) & 7; }
    unsigned B() const { return (w >> 11) & 31; }
    unsigned C() const { return (w >> 6) & 31; }
    unsigned ME() const { return (w >> 1) & 31; }
    unsigned Xo10() const { return (w >> 1) & 0x3ff; }
    unsigned Xo5() const { return (w >> 1) & 31; }
    bool OE() const { return (w >> 10) & 1; }
    bool Rc() const { return w & 1; }
    bool AA() const { return (w >> 1) & 1; }
    uint32_t Imm() const { return w & 0xffff; }
    // Shift amount and mask bound of the 64-bit forms (6 bits each).
    unsigned SH6() const { return B() + 32 * ((w >> 1) & 1); }
    unsigned MB6() const { return C() + 32 * ((w >> 5) & 1); }
    // The special-register number keeps its low half in A and its high half in B. For example, A =
    // 8 and B = 0 give 8.
    unsigned Spr() const { return A() + 32 * B(); }
};

// ppc_disassemble sets this and ppc_decode reads it; its first value is 0. Both return gText, so
// each call overwrites the text of the one before.
uint32_t gCurrentAddress = 0;
char gText[kPPCTextSize];

// The Rc bit adds the record suffix "." to the mnemonic just written.
void PutRecord(TextOut &out, const Fields &f)
{
    if (f.Rc())
        out.PutChar('.');
}

// The logical-immediate fall-back of opcodes 30 and 31: ?i. or ?is.
void DecodeFallback(TextOut &out, const Fields &f)
{
    // Clearing first discards any mnemonic a caller began before falling back. Opcode 30 prints
    // its immediate with Num; any other opcode prints it shifted high with Hi.
    out.Clear();
    if (f.Opcode() == 30) {
        out.Put("?i. ");
        out.Reg(f.A());
        out.PutChar(',');
        out.Reg(f.D());
        out.PutChar(',');
        out.Num(f.Imm());
    } else {
        out.Put("?is. ");
        out.Reg(f.A());
        out.PutChar(',');
        out.Reg(f.D());
        out.PutChar(',');
        out.Hi(f.Imm());
    }
}

// Conditional branches: opcode 16, and opcode 19 to the link (16) or count
// (528) register.
void DecodeConditionalBranch(TextOut &out, const Fields &f, unsigned extended)
{
    // bo is the D field and bi is the A field. A clear 16 bit in bo means a condition bit is
    // tested, and a clear 4 bit means the count register is decremented.
    const unsigned bo = f.D(), bi = f.A();
    const bool toRegister = f.Opcode() == 19;
    const bool tested = !(bo & 16);
    out.PutChar('b');
    // For example, bo 16 gives "bdnz" and bo 18 gives "bdz". bo 20 tests nothing, so opcode 16
    // prints plain "b" and extended 16 prints "blr", which IsReturn matches. bo with both 4 and 2
    // set gets the '?' mark.
    if (!(bo & 4))
        out.Put((bo & 2) ? "dz" : "dnz");
    else if (bo & 2)
        out.PutChar('?');
    if (tested)
        out.PutChar('c');
    if (f.w & 1)
        out.PutChar('l');
    if (!toRegister && f.AA())
        out.PutChar('a');
    if (toRegister)
        out.Put(extended == 16 ? "lr" : "ctr");
    out.PutChar(' ');
    if (tested) {
        out.CrfOpt(bi / 4);
        // The 8 bit of bo chooses between the name for "bit true" and the name for "bit false".
        out.Put((bo & 8) ? kPPCCondTrueNames[bi % 4] : kPPCCondFalseNames[bi % 4]);
        if (!toRegister)
            out.PutChar(',');
    }
    if (!toRegister) {
        // BD sign-extended and multiplied by 4, modulo 2^32.
        uint32_t disp = f.w & 0xfffc;
        if (disp & 0x8000)
            disp |= 0xffff0000u;
        out.Num(f.AA() ? disp : f.address + disp);
    }
}

void DecodeOpcode19(TextOut &out, const Fields &f)
{
    const unsigned xo = f.Xo10();
    if (xo == 0) {
        // mcrf needs every bit outside its two fields and the extended opcode to be zero;
        // otherwise only "?" is written.
        if (f.w & 0x0063f801) {
            out.Put("?");
            return;
        }
        out.Put("mcrf ");
        out.Crf(f.CrfD());
        out.PutChar(',');
        out.Crf(f.CrfS());
    } else if (xo == 16 || xo == 528) {
        // bclr and bcctr need a zero B field.
        if (f.B()) {
            out.Put("?");
            return;
        }
        DecodeConditionalBranch(out, f, xo);
    } else if (xo == 50 && f.w == 0x4c000064) {
        out.Put("rfi");
    } else if (xo == 150 && f.w == 0x4c00012c) {
        out.Put("isync");
    } else if ((xo & 31) == 1 && (xo >> 5) < 16 && !f.Rc()) {
        out.Put("cr");
        out.PutName(kPPCCrLogicalNames[xo >> 5]);
        out.PutChar(' ');
        out.CrBit(f.D());
        out.PutChar(',');
        out.CrBit(f.A());
        out.PutChar(',');
        out.CrBit(f.B());
    } else {
        out.Put("?");
    }
}

// Opcode 30: the 64-bit rotates.
void DecodeOpcode30(TextOut &out, const Fields &f)
{
    static const char *const kImmediate[4] = {"rldicl", "rldicr", "rldic", "rldimi"};
    const unsigned sel = (f.w >> 2) & 3;
    // With bit 4 clear, bits 2 and 3 pick one of four immediate rotates. With bit 4 set, only
    // selector 0 is decoded, and bit 1 picks rldcr over rldcl.
    if (!(f.w & 0x10)) {
        out.Put(kImmediate[sel]);
        PutRecord(out, f);
        out.PutChar(' ');
        out.Reg(f.A());
        out.PutChar(',');
        out.Reg(f.D());
        out.PutChar(',');
        out.Dec(f.SH6());
        out.PutChar(',');
        out.Dec(f.MB6());
    } else if (sel == 0) {
        out.Put(((f.w >> 1) & 1) ? "rldcr" : "rldcl");
        PutRecord(out, f);
        out.PutChar(' ');
        out.Reg(f.A());
        out.PutChar(',');
        out.Reg(f.D());
        out.PutChar(',');
        out.Reg(f.B());
        out.PutChar(',');
        out.Dec(f.MB6());
    } else {
        DecodeFallback(out, f);
    }
}

// Three operands "x,y,z" of register-like renderings.
void PutDAB(TextOut &out, unsigned d, unsigned a, unsigned b)
{
    // The operands are printed in the order given, so each form chooses its own order when it
    // calls this.
    out.Reg(d);
    out.PutChar(',');
    out.Reg(a);
    out.PutChar(',');
    out.Reg(b);
}

// Opcode 31, integer arithmetic, logic, shifts and the unary forms:
// the o and . suffixes, then rD,rA,rB or rA,rS,... operands.
void DecodeOpcode31Integer(TextOut &out, const Fields &f, const PPCOpcode31Row &row)
{
    using F = PPCForm31;
    const unsigned d = f.D(), a = f.A(), b = f.B();
    // ArithDAB and ArithDA print rD,rA[,rB] with the o and . suffixes. Logical, shift and unary
    // forms print rA first, then rS.
    switch (row.form) {
    case F::ArithDAB:
    case F::ArithDA:
        out.Put(row.mnemonic);
        if (f.OE())
            out.PutChar('o');
        PutRecord(out, f);
        out.PutChar(' ');
        out.Reg(d);
        out.PutChar(',');
        out.Reg(a);
        if (row.form == F::ArithDAB) {
            out.PutChar(',');
            out.Reg(b);
        }
        return;
    case F::MulHigh:
        out.Put(row.mnemonic);
        PutRecord(out, f);
        out.PutChar(' ');
        PutDAB(out, d, a, b);
        return;
    case F::Logical:
        out.Put(row.mnemonic);
        PutRecord(out, f);
        out.PutChar(' ');
        PutDAB(out, a, d, b);
        return;
    case F::OrXor:
        // Only a mnemonic starting with 'o' whose rS equals rB becomes "mr rA,rS".
        if (row.mnemonic[0] == 'o' && d == b) {
            out.Put("mr");
            PutRecord(out, f);
            out.PutChar(' ');
            out.Reg(a);
            out.PutChar(',');
            out.Reg(d);
            return;
        }
        out.Put(row.mnemonic);
        PutRecord(out, f);
        out.PutChar(' ');
        PutDAB(out, a, b, d);
        return;
    case F::ShiftImm:
    case F::ShiftImm64:
        out.Put(row.mnemonic);
        PutRecord(out, f);
        out.PutChar(' ');
        out.Reg(a);
        out.PutChar(',');
        out.Reg(d);
        out.PutChar(',');
        // ShiftImm takes the 5-bit amount from B; ShiftImm64 takes the 6-bit SH.
        out.Dec(row.form == F::ShiftImm ? b : f.SH6());
        return;
    case F::Unary:
        out.Put(row.mnemonic);
        PutRecord(out, f);
        out.PutChar(' ');
        out.Reg(a);
        out.PutChar(',');
        out.Reg(d);
        return;
    default:
        DecodeFallback(out, f);
        return;
    }
}

// Opcode 31, indexed integer and floating-point loads and stores and the
// string forms with an immediate byte count.
void DecodeOpcode31Indexed(TextOut &out, const Fields &f, const PPCOpcode31Row &row)
{
    using F = PPCForm31;
    const unsigned d = f.D(), a = f.A(), b = f.B();
    switch (row.form) {
    case F::IndexedRN:
        out.Put(row.mnemonic);
        out.PutChar(' ');
        PutDAB(out, d, a, b);
        return;
    case F::IndexedR0Rc1:
        // This form takes only words with the record bit set. A clear bit falls back, and no '.'
        // is added beyond the row's own mnemonic.
        if (!f.Rc()) {
            DecodeFallback(out, f);
            return;
        }
        [[fallthrough]];
    case F::IndexedR0:
    case F::StringImm:
        out.Put(row.mnemonic);
        out.PutChar(' ');
        out.Reg(d);
        out.PutChar(',');
        out.RegOr0(a);
        out.PutChar(',');
        // The string forms print B as a byte count, not as a register.
        if (row.form == F::StringImm)
            out.Dec(b);
        else
            out.Reg(b);
        return;
    case F::FloatIndexed:
    case F::FloatUpdate:
        out.Put(row.mnemonic);
        out.PutChar(' ');
        out.FReg(d);
        out.PutChar(',');
        // The update form always prints rA as a register, even when it is 0.
        if (row.form == F::FloatIndexed)
            out.RegOr0(a);
        else
            out.Reg(a);
        out.PutChar(',');
        out.Reg(b);
        return;
    default:
        DecodeFallback(out, f);
        return;
    }
}

// Opcode 31, moves to and from the condition register, XER, MSR, segment
// registers, special-purpose registers and the time base.
void DecodeOpcode31Move(TextOut &out, const Fields &f, const PPCOpcode31Row &row)
{
    using F = PPCForm31;
    const unsigned d = f.D(), a = f.A(), b = f.B();
    switch (row.form) {
    case F::MoveFromCR:
    case F::MoveFromMSR:
        out.Put(row.mnemonic);
        out.PutChar(' ');
        out.Reg(d);
        return;
    case F::MoveToMSR:
        out.Put(row.mnemonic);
        out.PutChar(' ');
        out.Reg(d);
        return;
    case F::MoveToCRF: {
        const unsigned fxm = (f.w >> 12) & 0xff;
        // FXM is bits 12 to 19. All eight fields selected prints as "mtcr rS"; anything else
        // prints the mask first.
        if (fxm == 0xff) {
            out.Put("mtcr ");
        } else {
            out.Put("mtcrf ");
            out.Num(fxm);
            out.Put(", ");
        }
        out.Reg(d);
        return;
    }
    case F::MoveXER:
        out.Put("mcrxr ");
        out.Cr(f.CrfD());
        return;
    case F::MoveToSR:
        out.Put("mtsr ");
        // The segment register number is the low four bits of the A field.
        out.Dec(a & 15);
        out.PutChar(',');
        out.Reg(d);
        return;
    case F::MoveFromSR:
        out.Put("mfsr ");
        out.Reg(d);
        out.PutChar(',');
        out.Dec(a & 15);
        return;
    case F::MoveToSRIn:
    case F::MoveFromSRIn:
        out.Put(row.mnemonic);
        out.PutChar(' ');
        out.Reg(d);
        out.PutChar(',');
        out.Reg(b);
        return;
    case F::MoveFromSPR:
        out.Put("mfspr ");
        out.Reg(d);
        out.PutChar(',');
        // An unknown number prints "?" through ppc_spr_name.
        out.Put(ppc_spr_name(f.Spr()));
        return;
    case F::MoveToSPR:
        out.Put("mtspr ");
        out.Put(ppc_spr_name(f.Spr()));
        out.PutChar(',');
        out.Reg(d);
        return;
    case F::MoveFromTB:
        out.Put("mftb ");
        out.Reg(d);
        out.PutChar(',');
        // mftb prints the time-base register number in decimal, not as a name.
        out.Dec(f.Spr());
        return;
    default:
        DecodeFallback(out, f);
        return;
    }
}

// Opcode 31, compares, traps, cache and TLB management and
// synchronisation.
void DecodeOpcode31System(TextOut &out, const Fields &f, const PPCOpcode31Row &row)
{
    using F = PPCForm31;
    const unsigned d = f.D(), a = f.A(), b = f.B();
    switch (row.form) {
    case F::CacheR0:
    case F::CacheRN:
        out.Put(row.mnemonic);
        out.PutChar(' ');
        if (row.form == F::CacheR0)
            out.RegOr0(a);
        else
            out.Reg(a);
        out.PutChar(',');
        out.Reg(b);
        return;
    case F::Compare:
        out.Put(row.mnemonic);
        out.PutChar(' ');
        out.CrfOpt(f.CrfD());
        // A set L bit prints "1," after the optional field.
        if (f.L())
            out.Put("1,");
        out.Reg(a);
        out.PutChar(',');
        out.Reg(b);
        return;
    case F::Trap:
        out.Put(row.mnemonic);
        // The TO field, 0 to 31, indexes the trap-condition names that follow the mnemonic.
        out.PutName(kPPCTrapNames[d]);
        out.PutChar(' ');
        out.Reg(a);
        out.PutChar(',');
        out.Reg(b);
        return;
    case F::OnlyRB:
        out.Put(row.mnemonic);
        out.PutChar(' ');
        out.Reg(b);
        return;
    case F::NoOperands:
        // The word must be exactly opcode 31 with this extended opcode and every other bit zero.
        if (f.w != ((31u << 26) | (row.extended << 1))) {
            DecodeFallback(out, f);
            return;
        }
        out.Put(row.mnemonic);
        return;
    case F::Sync:
        out.Put(row.mnemonic);
        return;
    default:
        DecodeFallback(out, f);
        return;
    }
}

// Opcode 31: the row of the extended opcode, decoded by its form's group.
void DecodeOpcode31(TextOut &out, const Fields &f)
{
    const PPCOpcode31Row *row = FindPPCOpcode31(f.Xo10());
    // Words without a row, or with a bit set that the form's reserved mask forbids, take the
    // fall-back.
    if (!row || (f.w & PPCForm31ReservedMask(row->form))) {
        DecodeFallback(out, f);
        return;
    }
    using F = PPCForm31;
    switch (row->form) {
    case F::ArithDAB:
    case F::ArithDA:
    case F::MulHigh:
    case F::Logical:
    case F::OrXor:
    case F::ShiftImm:
    case F::ShiftImm64:
    case F::Unary:
        DecodeOpcode31Integer(out, f, *row);
        return;
    case F::IndexedRN:
    case F::IndexedR0Rc1:
    case F::IndexedR0:
    case F::StringImm:
    case F::FloatIndexed:
    case F::FloatUpdate:
        DecodeOpcode31Indexed(out, f, *row);
        return;
    case F::MoveFromCR:
    case F::MoveToCRF:
    case F::MoveXER:
    case F::MoveFromMSR:
    case F::MoveToMSR:
    case F::MoveToSR:
    case F::MoveFromSR:
    case F::MoveToSRIn:
    case F::MoveFromSRIn:
    case F::MoveFromSPR:
    case F::MoveToSPR:
    case F::MoveFromTB:
        DecodeOpcode31Move(out, f, *row);
        return;
    case F::CacheR0:
    case F::CacheRN:
    case F::Compare:
    case F::Trap:
    case F::OnlyRB:
    case F::NoOperands:
    case F::Sync:
        DecodeOpcode31System(out, f, *row);
        return;
    }
    // This is reached only for a form the switch above does not list.
    DecodeFallback(out, f);
}

// Primary opcodes 0 to 15.
void DecodeImmediate(TextOut &out, const Fields &f)
{
    const unsigned op = f.Opcode(), d = f.D(), a = f.A();
    switch (op) {
    case 2:
    case 3:
        out.Put(op == 2 ? "td" : "tw");
        out.PutName(kPPCTrapNames[d]);
        out.Put("i ");
        out.Reg(a);
        out.PutChar(',');
        out.Simm(f.Imm());
        return;
    case 7:
    case 8:
        out.Put(op == 7 ? "mulli " : "subfic ");
        out.Reg(d);
        out.PutChar(',');
        out.Reg(a);
        out.PutChar(',');
        out.Simm(f.Imm());
        return;
    case 10:
    case 11:
        // Bit 22, between the field and L, must be zero; otherwise only "?" is written.
        if (f.w & 0x00400000) {
            out.Put("?");
            return;
        }
        // Both compares print their immediate signed through Simm.
        out.Put(op == 10 ? "cmpli " : "cmpi ");
        out.CrfOpt(f.CrfD());
        if (f.L())
            out.Put("1,");
        out.Reg(a);
        out.PutChar(',');
        out.Simm(f.Imm());
        return;
    case 12:
    case 13:
        // addic adds rA itself: register 0 is not the value 0 here.
        out.Put(op == 12 ? "addic " : "addic. ");
        out.Reg(d);
        out.PutChar(',');
        out.Reg(a);
        out.PutChar(',');
        out.Simm(f.Imm());
        return;
    case 14:
    case 15:
        // With rA 0 nothing is added, so the instruction prints as a load of the immediate.
        if (a == 0) {
            out.Put(op == 14 ? "li " : "lis ");
            out.Reg(d);
        } else {
            out.Put(op == 14 ? "addi " : "addis ");
            out.Reg(d);
            out.PutChar(',');
            out.Reg(a);
        }
        out.PutChar(',');
        if (op == 14)
            out.Simm(f.Imm());
        else
            out.Hi(f.Imm());
        return;
    default:
        out.Put("?");
        return;
    }
}

// Primary opcodes 16 to 31.
void DecodeExt(TextOut &out, const Fields &f)
{
    const unsigned op = f.Opcode(), s = f.D(), a = f.A();
    switch (op) {
    case 16:
        DecodeConditionalBranch(out, f, 0);
        return;
    case 17:
        // sc is accepted only as an exact whole word.
        out.Put(f.w == 0x44000002 ? "sc" : "?");
        return;
    case 18: {
        // LI is bits 2 to 25 and is sign-extended from bit 25. For example, 0x4bfffffc at 0x2000
        // gives 0xfffffffc and the target 0x1ffc.
        uint32_t disp = f.w & 0x03fffffc;
        if (disp & 0x02000000)
            disp |= 0xfc000000u;
        out.PutChar('b');
        if (f.w & 1)
            out.PutChar('l');
        if (f.AA())
            out.PutChar('a');
        out.PutChar(' ');
        out.Num(f.AA() ? disp : f.address + disp);
        return;
    }
    case 19:
        DecodeOpcode19(out, f);
        return;
    case 20:
    case 21:
    case 22:
    case 23:
        out.Put(op == 20 ? "rlwimi" : op == 21 ? "rlwinm" : op == 22 ? "rl?" : "rlwnm");
        PutRecord(out, f);
        out.PutChar(' ');
        out.Reg(a);
        out.PutChar(',');
        out.Reg(s);
        out.PutChar(',');
        // rlwnm takes its shift from register B; the other rotates print B as a number.
        if (op == 23)
            out.Reg(f.B());
        else
            out.Dec(f.B());
        out.PutChar(',');
        out.Dec(f.C());
        out.PutChar(',');
        out.Dec(f.ME());
        return;
    case 24:
        // Only the exact word prints as nop. Any other ori goes on to the shared table.
        if (f.w == 0x60000000) {
            out.Put("nop");
            return;
        }
        [[fallthrough]];
    case 25:
    case 26:
    case 27:
    case 28:
    case 29: {
        static const char *const kNames[6] = {"ori ", "oris ", "xori ", "xoris ", "andi. ", "andis. "};
        // The table is indexed by op-24. Odd opcodes are the shifted forms, printed with Hi.
        out.Put(kNames[op - 24]);
        out.Reg(a);
        out.PutChar(',');
        out.Reg(s);
        out.PutChar(',');
        if (op & 1)
            out.Hi(f.Imm());
        else
            out.Num(f.Imm());
        return;
    }
    case 30:
        DecodeOpcode30(out, f);
        return;
    default:
        DecodeOpcode31(out, f);
        return;
    }
}

// Floating-point A forms of opcodes 59 and 63; false when not one.
bool DecodeFloatA(TextOut &out, const Fields &f)
{
    // Xo5 (0 to 31) indexes the row directly. A None row, or one not valid for this opcode's
    // precision, answers false before anything is written.
    const PPCFloatARow &row = kPPCFloatARows[f.Xo5()];
    const bool single = f.Opcode() == 59;
    if (row.form == PPCFloatAForm::None || !(single ? row.inSingle : row.inDouble))
        return false;
    const unsigned d = f.D(), a = f.A(), b = f.B(), c = f.C();
    // The field a form does not use must be zero; otherwise the word is not this form.
    switch (row.form) {
    case PPCFloatAForm::DAB:
        if (c)
            return false;
        break;
    case PPCFloatAForm::DAC:
        if (b)
            return false;
        break;
    case PPCFloatAForm::DB:
        if (a || c)
            return false;
        break;
    default:
        break;
    }
    out.Put(row.stem);
    if (single)
        out.PutChar('s');
    PutRecord(out, f);
    out.PutChar(' ');
    out.FReg(d);
    out.PutChar(',');
    switch (row.form) {
    case PPCFloatAForm::DAB:
        out.FReg(a);
        out.PutChar(',');
        out.FReg(b);
        out.PutChar(' ');
        break;
    case PPCFloatAForm::DAC:
        out.FReg(a);
        out.PutChar(',');
        out.FReg(c);
        out.PutChar(' ');
        break;
    case PPCFloatAForm::DB:
        out.FReg(b);
        break;
    // The four-register forms print fD,fA,fC,fB.
    default:
        out.FReg(a);
        out.PutChar(',');
        out.FReg(c);
        out.PutChar(',');
        out.FReg(b);
        break;
    }
    return true;
}

// Floating-point X forms of opcode 63; false when not one.
bool DecodeFloatX(TextOut &out, const Fields &f)
{
    const PPCFloatXRow *row = FindPPCFloatX(f.Xo10());
    // A set record bit on a row without a record form rejects the word.
    if (!row || (!row->record && f.Rc()))
        return false;
    const unsigned d = f.D(), a = f.A(), b = f.B();
    using X = PPCFloatXForm;
    // Fields the form leaves unused must be zero.
    uint32_t reserved = 0;
    switch (row->form) {
    case X::CompareCrf: reserved = 0x00600000; break;
    case X::MoveFSCR: reserved = 0x0063f800; break;
    case X::FsbBit: reserved = 0x001ff800; break;
    case X::FsfImm: reserved = 0x007f0800; break;
    case X::OnlyD: reserved = 0x001ff800; break;
    case X::FieldMask: reserved = 0x02010000; break;
    case X::DB: reserved = 0x001f0000; break;
    }
    if (f.w & reserved)
        return false;
    out.Put(row->mnemonic);
    PutRecord(out, f);
    out.PutChar(' ');
    switch (row->form) {
    case X::CompareCrf:
        out.Crf(f.CrfD());
        out.PutChar(',');
        out.FReg(a);
        out.PutChar(',');
        out.FReg(b);
        break;
    case X::MoveFSCR:
        out.Cr(f.CrfD());
        out.PutChar(',');
        out.Cr(f.CrfS());
        break;
    case X::FsbBit:
        out.Num(d);
        break;
    case X::FsfImm:
        out.Cr(f.CrfD());
        out.PutChar(',');
        // The 4-bit value never reaches the sign bit, so it prints as 0 to 9 or 0xa to 0xf.
        out.Simm((f.w >> 12) & 15);
        break;
    case X::OnlyD:
        out.FReg(d);
        break;
    case X::FieldMask:
        out.Num((f.w >> 17) & 0xff);
        out.PutChar(',');
        out.FReg(b);
        break;
    case X::DB:
        out.FReg(d);
        out.PutChar(',');
        out.FReg(b);
        break;
    }
    return true;
}

// Primary opcodes 32 to 63.
void DecodeHigh(TextOut &out, const Fields &f)
{
    const unsigned op = f.Opcode(), d = f.D(), a = f.A();
    // Opcodes 32 to 55 share the ",d(rA)" tail at the end. Only the name and the D register
    // differ.
    if (op <= 47) {
        out.Put(kPPCLoadStoreNames[op - 32]);
        out.PutChar(' ');
        out.Reg(d);
    } else if (op <= 55) {
        out.Put(kPPCFloatLoadStoreNames[op - 48]);
        out.PutChar(' ');
        out.FReg(d);
    } else if (op == 58 || op == 62) {
        static const char *const kLoad[4] = {"ld", "ldu", "lwa", "l?w"};
        static const char *const kStore[4] = {"std", "stdu", nullptr, nullptr};
        // The low two bits select the form, and the displacement is the field with those bits
        // cleared. Store selectors 2 and 3 have no name and print "?".
        const unsigned sel = f.w & 3;
        const char *name = op == 58 ? kLoad[sel] : kStore[sel];
        if (!name) {
            out.Put("?");
            return;
        }
        out.Put(name);
        out.PutChar(' ');
        out.Reg(d);
        out.PutChar(',');
        out.Simm(f.w & 0xfffc);
        out.PutChar('(');
        // Only stdu prints rA as a register; the other forms print 0 for rA 0.
        if (op == 62 && sel == 1)
            out.Reg(a);
        else
            out.RegOr0(a);
        out.PutChar(')');
        return;
    } else if (op == 59 || op == 63) {
        if (DecodeFloatA(out, f))
            return;
        // Each attempt starts from an empty line, so no failed try leaves text behind.
        out.Clear();
        if (op == 63 && DecodeFloatX(out, f))
            return;
        out.Clear();
        out.Put("?");
        return;
    } else {
        out.Put("?");
        return;
    }
    out.PutChar(',');
    out.Simm(f.Imm());
    out.PutChar('(');
    out.RegOr0(a);
    out.PutChar(')');
}

void DecodeWord(TextOut &out, uint32_t address, uint32_t word)
{
    // The primary opcode (0 to 63) picks one of three decoders by range.
    const Fields f{word, address};
    const unsigned op = f.Opcode();
    if (op < 16)
        DecodeImmediate(out, f);
    else if (op < 32)
        DecodeExt(out, f);
    else
        DecodeHigh(out, f);
}

}  // namespace

const char *ppc_decode(uint32_t word)
{
    // The text goes to the shared gText at the address last given to ppc_disassemble.
    TextOut out(gText, sizeof gText);
    DecodeWord(out, gCurrentAddress, word);
    return gText;
}

const char *ppc_disassemble(uint32_t address, uint32_t word)
{
    gCurrentAddress = address;
    return ppc_decode(word);
}

void ppc_decode_into(uint32_t address, uint32_t word, char *text, size_t size)
{
    // A null or zero-sized buffer gets nothing; otherwise the text is cut to fit the buffer.
    if (!text || !size)
        return;
    TextOut out(text, size);
    DecodeWord(out, address, word);
}

const char *ppc_spr_name(unsigned spr)
{
    const char *name = PPCSprTableName(spr);
    return name ? name : "?";
}

int ppc_disassemble_bytes(const uint8_t *bytes, size_t size, uint32_t address,
                          char *text, size_t textSize)
{
    uint32_t word = 0;
    // The word is read big-endian. When no word can be read, the text is "?" and the length is 0.
    if (!WordReader::Word32(bytes, size, ByteOrder::Big, word)) {
        if (text && textSize)
            snprintf(text, textSize, "?");
        return 0;
    }
    ppc_decode_into(address, word, text, textSize);
    return static_cast<int>(kPPCInsnLength);
}
