// SPARC decoder: format 3 with op 2 (arithmetic, logic, shifts, the state
// register reads and writes, jmpl, rett, traps, flush, save and restore).
#include <cstdio>

#include "processors/sparc/decode.h"
#include "processors/sparc/SparcOpcodeNames.h"
#include "processors/sparc/SparcRegisterTable.h"

namespace sparc_decoder {

namespace {

// "rd" of %y, %psr, %wim, %tbr or an ancillary state register (op3 0x28-0x2B).
void ReadState(const Fields& f, char* buf, size_t size)
{
    const char* rd = sparc_reg_name(f.rd);
    switch (f.op3) {
    case 0x28:
        if (f.rs1 == 0)
            Emit(buf, size, "rd %%y, %s ! RDY", rd);
        else if (f.rs1 == 15 && f.rd == 0)
            Emit(buf, size, "stbar");
        else
            Emit(buf, size, "rd %s, %s ! RDASR", sparc_reg_name(f.rs1), rd);
        break;
    case 0x29: Emit(buf, size, "rd %%psr, %s ! RDPSR", rd); break;
    case 0x2A: Emit(buf, size, "rd %%wim, %s ! RDWIM", rd); break;
    default: Emit(buf, size, "rd %%tbr, %s ! RDTBR", rd); break;
    }
}

// "wr" of %y or an ancillary state register, %psr, %wim, %tbr (op3 0x30-0x33).
void WriteState(const Fields& f, char* buf, size_t size)
{
    const char* rs1 = sparc_reg_name(f.rs1);
    const char* dest;
    const char* tag;
    switch (f.op3) {
    case 0x30:
        if (f.rd != 0) {
            if (f.i)
                Emit(buf, size, "wr %s, %d, %s ! WRASR", rs1, f.simm13, sparc_reg_name(f.rd));
            else
                Emit(buf, size, "wr %s, %s, %s ! WRASR", rs1, sparc_reg_name(f.rs2), sparc_reg_name(f.rd));
            return;
        }
        dest = "%y";
        tag = "WRY";
        break;
    case 0x31: dest = "%psr"; tag = "WRPSR"; break;
    case 0x32: dest = "%wim"; tag = "WRWIM"; break;
    default: dest = "%tbr"; tag = "WRTBR"; break;
    }
    if (f.i)
        Emit(buf, size, "wr %s, %d, %s ! %s", rs1, f.simm13, dest, tag);
    else
        Emit(buf, size, "wr %s, %s, %s ! %s", rs1, sparc_reg_name(f.rs2), dest, tag);
}

// A floating-point operation with its registers ("faddd %f0, %f2, %f4",
// "fitod %f1, %f2", "fcmpd %f0, %f2"); false for an opf without a name.
bool FloatOperation(const Fields& f, char* buf, size_t size)
{
    SparcFpopForm form = SparcFpopForm::Unary;
    const char* name = SparcFpopName(f.op3, (f.word >> 5) & 0x1FF, form);
    if (name == nullptr)
        return false;
    switch (form) {
    case SparcFpopForm::Unary: Emit(buf, size, "%s %%f%u, %%f%u", name, f.rs2, f.rd); break;
    case SparcFpopForm::Binary: Emit(buf, size, "%s %%f%u, %%f%u, %%f%u", name, f.rs1, f.rs2, f.rd); break;
    case SparcFpopForm::Compare: Emit(buf, size, "%s %%f%u, %%f%u", name, f.rs1, f.rs2); break;
    }
    return true;
}

// V9's move on a condition (op3 0x2C), which SPARC V8+ programs use on the
// 32-bit registers: "movle %icc, %i0, %i5", "movne %icc, 1, %o0",
// "movl %fcc0, %o1, %o2" (as objdump names them). cc2 (bit 18) picks the integer codes (cc1 cc0,
// bits 11-12: 0 %icc, 2 %xcc) or a floating-point field (%fcc0-3); cond is
// bits 14-17; the source is rs2 or an 11-bit signed constant.
void MoveOnCondition(const Fields& f, char* buf, size_t size)
{
    const unsigned cond = (f.word >> 14) & 0xF;
    const unsigned cc = (f.word >> 11) & 3;
    const bool integer = (f.word >> 18) & 1;
    const char* branch = integer ? SparcIntBranchName(cond) : SparcFloatBranchName(cond);
    if (branch == nullptr || (integer && (cc & 1))) {
        Emit(buf, size, "invalid op3 (0x%02x)", f.op3);
        return;
    }
    // The branch names without their "b" / "fb": movle, movl.
    const char* suffix = integer ? branch + 1 : branch + 2;
    char codes[8];
    if (integer)
        Emit(codes, sizeof codes, "%s", cc == 0 ? "%icc" : "%xcc");
    else
        Emit(codes, sizeof codes, "%%fcc%u", cc);
    const char* rd = sparc_reg_name(f.rd);
    if (f.i)
        Emit(buf, size, "mov%s %s, %d, %s", suffix, codes, SignExtend(f.word, 11), rd);
    else
        Emit(buf, size, "mov%s %s, %s, %s", suffix, codes, sparc_reg_name(f.rs2), rd);
}

// V9's move on a register's contents (op3 0x2F): "movre %g1, %g2, %g1",
// "movrne %o0, -5, %o1" (objdump's names: movrz and movrnz are movre and
// movrne). rcond (bits 10-12) 1 e, 2 lez, 3 lz, 5 ne, 6 gz, 7 gez (0 and
// 4 are reserved); the source is rs2 or a 10-bit signed constant.
void MoveOnRegister(const Fields& f, char* buf, size_t size)
{
    static const char* const kConditions[8] = {nullptr, "e", "lez", "lz", nullptr, "ne", "gz", "gez"};
    const char* cond = kConditions[(f.word >> 10) & 7];
    if (cond == nullptr) {
        Emit(buf, size, "invalid op3 (0x%02x)", f.op3);
        return;
    }
    const char* rd = sparc_reg_name(f.rd);
    if (f.i)
        Emit(buf, size, "movr%s %s, %d, %s", cond, sparc_reg_name(f.rs1), SignExtend(f.word, 10), rd);
    else
        Emit(buf, size, "movr%s %s, %s, %s", cond, sparc_reg_name(f.rs1), sparc_reg_name(f.rs2), rd);
}

// V9's move of a floating-point register on a condition (op3 0x35, which
// SPARC V8+ programs use): "fmovdne %icc, %f2, %f0", "fmovsl %fcc0, %f3,
// %f1". opf_low (bits 5-10) 1 fmovs, 2 fmovd; opf_cc (bits 11-13) 0-3
// %fcc0-3, 4 %icc, 6 %xcc; cond bits 14-17, bit 18 clear. False for any
// other word.
bool FloatMoveOnCondition(const Fields& f, char* buf, size_t size)
{
    const unsigned low = (f.word >> 5) & 0x3F;
    const unsigned cc = (f.word >> 11) & 7;
    const unsigned cond = (f.word >> 14) & 0xF;
    if (f.op3 != 0x35 || ((f.word >> 18) & 1) || (low != 1 && low != 2) || cc == 5 || cc == 7)
        return false;
    const bool integer = cc >= 4;
    const char* branch = integer ? SparcIntBranchName(cond) : SparcFloatBranchName(cond);
    if (branch == nullptr)
        return false;
    char codes[8];
    if (integer)
        Emit(codes, sizeof codes, "%s", cc == 4 ? "%icc" : "%xcc");
    else
        Emit(codes, sizeof codes, "%%fcc%u", cc);
    Emit(buf, size, "fmov%c%s %s, %%f%u, %%f%u", low == 1 ? 's' : 'd', integer ? branch + 1 : branch + 2, codes,
         f.rs2, f.rd);
    return true;
}

// The shifts (op3 0x25-0x27); with bit 12 set V9's 64-bit forms sllx,
// srlx, srax (SPARC V8+), whose count is 6 bits.
void Shift(const Fields& f, const char* name, char* buf, size_t size)
{
    const bool wide = (f.word >> 12) & 1;
    const char* rs1 = sparc_reg_name(f.rs1);
    const char* rd = sparc_reg_name(f.rd);
    const char* x = wide ? "x" : "";
    if (!f.i)
        Emit(buf, size, "%s%s %s, %s, %s", name, x, rs1, sparc_reg_name(f.rs2), rd);
    else if (!wide && f.rs1 != 0)
        Emit(buf, size, "%s %s, %d, %s", name, rs1, f.simm13, rd);
    else if (!wide)
        Emit(buf, size, "%s %d, %s", name, f.simm13, rd);
    else
        Emit(buf, size, "%s%s %s, %u, %s", name, x, rs1, (unsigned)(f.word & 0x3F), rd);
}

}  // namespace

void arithmetic(const Fields& f, char* buf, size_t size)
{
    const char* name = SparcArithmeticName(f.op3);
    switch (f.op3) {
    case 0x25: case 0x26: case 0x27:
        Shift(f, name, buf, size);
        return;
    case 0x34: case 0x35:
        if (FloatOperation(f, buf, size) || FloatMoveOnCondition(f, buf, size))
            return;
        Emit(buf, size, "%s", name);
        return;
    case 0x2C:
        MoveOnCondition(f, buf, size);
        return;
    case 0x2F:
        MoveOnRegister(f, buf, size);
        return;
    case 0x19: case 0x1D:
    case 0x2E:
    case 0x36: case 0x37:
    case 0x3E: case 0x3F:
        if (name != nullptr)
            Emit(buf, size, "%s", name);
        else
            Emit(buf, size, "invalid op3 (0x%02x)", f.op3);
        return;
    case 0x28: case 0x29: case 0x2A: case 0x2B:
        ReadState(f, buf, size);
        return;
    case 0x30: case 0x31: case 0x32: case 0x33:
        WriteState(f, buf, size);
        return;
    default:
        break;
    }
    if (name == nullptr) {  // not reached: every other op3 has a name
        Emit(buf, size, "invalid op3 (0x%02x)", f.op3);
        return;
    }

    const char* rs1 = sparc_reg_name(f.rs1);
    const char* rs2 = sparc_reg_name(f.rs2);
    const char* rd = sparc_reg_name(f.rd);
    switch (f.op3) {
    case 0x38:  // jmpl
        if (!f.i)
            Emit(buf, size, "%s %s + %s, %s", name, rs1, rs2, rd);
        else if (f.rs1 != 0)
            Emit(buf, size, "%s %s + %d, %s", name, rs1, f.simm13, rd);
        else
            Emit(buf, size, "%s %d, %s", name, f.simm13, rd);
        return;
    case 0x39:  // rett
    case 0x3B:  // flush
        if (!f.i)
            Emit(buf, size, "%s [%s + %s]", name, rs1, rs2);
        else if (f.rs1 != 0)
            Emit(buf, size, "%s [%s + %d]", name, rs1, f.simm13);
        else
            Emit(buf, size, "%s [%d]", name, f.simm13);
        return;
    case 0x3A: {  // ticc
        const char* trap = SparcTrapName(f.cond);
        if (!f.i)
            Emit(buf, size, "%s %s + %s", trap, rs1, rs2);
        else if (f.rs1 != 0)
            Emit(buf, size, "%s %s + %d", trap, rs1, f.simm13);
        else
            Emit(buf, size, "%s %d", trap, f.simm13);
        return;
    }
    default:
        if (!f.i)
            Emit(buf, size, "%s %s, %s, %s", name, rs1, rs2, rd);
        else if (f.rs1 != 0)
            Emit(buf, size, "%s %s, %d, %s", name, rs1, f.simm13, rd);
        else
            Emit(buf, size, "%s %d, %s", name, f.simm13, rd);
        return;
    }
}

}  // namespace sparc_decoder
