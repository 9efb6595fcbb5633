// SPARC decoder: instruction fields, bounded text output and format 2
// (unimp, sethi and nop, and the dispatch to the branch families, V9's
// among them).
#include "processors/sparc/decode.h"

#include <cstdarg>
#include <cstdio>

#include "processors/sparc/SparcRegisterTable.h"

namespace sparc_decoder {

// Every field is cut out at once, whatever the format, and callers read only those their format
// defines. The fields overlap: cond is the low four bits of rd (bits 25-28 against 25-29). simm13
// and disp22 are sign-extended copies of the same low bits as imm13 and imm22.
Fields Split(uint32_t word, uint32_t address)
{
    Fields f;
    f.word = word;
    f.address = address;
    f.op = word >> 30;
    f.op2 = (word >> 22) & 7;
    f.op3 = (word >> 19) & 0x3F;
    f.rd = (word >> 25) & 0x1F;
    f.cond = (word >> 25) & 0xF;
    f.annul = (word >> 29) & 1;
    f.rs1 = (word >> 14) & 0x1F;
    f.rs2 = word & 0x1F;
    f.i = (word >> 13) & 1;
    f.asi = (word >> 5) & 0xFF;
    f.imm13 = word & 0x1FFF;
    f.simm13 = SignExtend(word, 13);
    f.imm22 = word & 0x3FFFFF;
    f.disp22 = SignExtend(word, 22);
    f.disp30 = word & 0x3FFFFFFF;
    return f;
}

void Emit(char* buf, size_t size, const char* format, ...)
{
    // A null buffer or a zero size gets nothing written, not even the closing NUL.
    if (buf == nullptr || size == 0)
        return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, size, format, args);
    va_end(args);
    // vsnprintf already cuts long text and ends it with NUL. A negative n is an encoding error,
    // which leaves the contents undefined, so the buffer is emptied.
    if (n < 0)
        buf[0] = '\0';
}

void table_f2(const Fields& f, char* buf, size_t size)
{
    switch (f.op2) {
    case 0:
        Emit(buf, size, "!UNIMP");
        break;
    case 1:
    case 5:
        predicted_branch(f, buf, size);
        break;
    case 3:
        register_branch(f, buf, size);
        break;
    case 4:
        // Only rd 0 with imm22 0 prints nop. Any other sethi shows the value placed in the upper
        // 22 bits: imm22 0x1 gives %hi(0x400).
        if (f.rd == 0 && f.imm22 == 0)
            Emit(buf, size, "nop");
        else
            Emit(buf, size, "sethi %%hi(0x%x), %s", f.imm22 << 10, sparc_reg_name(f.rd));
        break;
    default:  // 2, 6, 7: integer, floating-point and coprocessor branches
        branch(f, buf, size);
        break;
    }
}

}  // namespace sparc_decoder
