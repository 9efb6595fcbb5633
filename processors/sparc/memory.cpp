// SPARC decoder: format 3 with op 3, the loads and stores.
#include <cstdio>

#include "processors/sparc/decode.h"
#include "processors/sparc/SparcOpcodeNames.h"
#include "processors/sparc/SparcRegisterTable.h"

namespace sparc_decoder {

namespace {

// Address operand and register in load order ("[addr], rd") or store order
// ("rd, [addr]").
void memory_format(const Fields& f, const char* name, bool load, const char* rd, char* buf, size_t size)
{
    const char* rs1 = sparc_reg_name(f.rs1);
    if (f.i) {
        // Bit 12 set means a negative simm13, so the offset prints as a subtraction of its
        // magnitude. For example, imm13 0x1FFF gives 8192 - 8191 = 1, printed as "[rs1 - 1]".
        if (f.imm13 & 0x1000) {
            int n = 8192 - (int)f.imm13;
            if (load)
                Emit(buf, size, "%s [%s - %d], %s", name, rs1, n, rd);
            else
                Emit(buf, size, "%s %s, [%s - %d]", name, rd, rs1, n);
        } else {
            int n = (int)f.imm13;
            if (load)
                Emit(buf, size, "%s [%s + %d], %s", name, rs1, n, rd);
            else
                Emit(buf, size, "%s %s, [%s + %d]", name, rd, rs1, n);
        }
        return;
    }
    const char* rs2 = sparc_reg_name(f.rs2);
    // The register form with a nonzero asi is checked first, so the asi number is printed after
    // the bracket even when rs2 is 0.
    if (f.asi != 0) {
        if (load)
            Emit(buf, size, "%s [%s + %s]%d, %s", name, rs1, rs2, (int)f.asi, rd);
        else
            Emit(buf, size, "%s %s, [%s + %s]%d", name, rd, rs1, rs2, (int)f.asi);
    } else if (f.rs2 != 0) {
        if (load)
            Emit(buf, size, "%s [%s + %s], %s", name, rs1, rs2, rd);
        else
            Emit(buf, size, "%s %s, [%s + %s]", name, rd, rs1, rs2);
    } else {
        if (load)
            Emit(buf, size, "%s [%s], %s", name, rs1, rd);
        else
            Emit(buf, size, "%s %s, [%s]", name, rd, rs1);
    }
}

}  // namespace

void memory(const Fields& f, char* buf, size_t size)
{
    const char* name = SparcMemoryName(f.op3);
    SparcMemoryKind kind = SparcMemoryKindOf(f.op3);
    // Both tables must know op3. If either does not, only the invalid text with op3 in hex is
    // printed, and no operands.
    if (name == nullptr || kind == SparcMemoryKind::None) {
        Emit(buf, size, "invalid op3 (0x%x)", f.op3);
        return;
    }
    // reg holds seven characters and the NUL, and snprintf cuts anything longer. The longest float
    // name, "%f31", takes four.
    char reg[8];
    switch (SparcMemoryRegisterOf(f.op3)) {
    case SparcMemoryRegister::Float: snprintf(reg, sizeof reg, "%%f%u", f.rd); break;
    case SparcMemoryRegister::FloatState: snprintf(reg, sizeof reg, "%%fsr"); break;
    case SparcMemoryRegister::FloatQueue: snprintf(reg, sizeof reg, "%%fq"); break;
    default: snprintf(reg, sizeof reg, "%s", sparc_reg_name(f.rd)); break;
    }
    // Only the Load kind puts the address first; every other kind the table knows is printed in
    // store order.
    memory_format(f, name, kind == SparcMemoryKind::Load, reg, buf, size);
}

}  // namespace sparc_decoder
