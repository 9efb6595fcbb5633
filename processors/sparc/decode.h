// Internals shared by the SPARC decoder files: instruction fields, the bounded
// text writer and the entry points of the format decoders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sparc_decoder {

// Sign-extends the low `bits` bits of v.
inline int32_t SignExtend(uint32_t v, unsigned bits)
{
    uint32_t m = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return (int32_t)((v ^ m) - m);
}

// The fields of one 32-bit SPARC instruction word, cut out once.
struct Fields {
    uint32_t word;
    uint32_t address;  // address of the instruction (32-bit arithmetic)
    unsigned op;       // bits 30-31: 0 format 2, 1 call, 2 arithmetic, 3 memory
    unsigned op2;      // bits 22-24 (format 2)
    unsigned op3;      // bits 19-24 (format 3)
    unsigned rd;       // bits 25-29
    unsigned cond;     // bits 25-28 (branches and traps)
    unsigned annul;    // bit 29 (branches)
    unsigned rs1;      // bits 14-18
    unsigned rs2;      // bits 0-4
    unsigned i;        // bit 13: immediate form
    unsigned asi;      // bits 5-12: alternate space (register form)
    unsigned imm13;    // bits 0-12, raw
    int32_t simm13;    // bits 0-12, sign-extended
    uint32_t imm22;    // bits 0-21, raw
    int32_t disp22;    // bits 0-21, sign-extended
    uint32_t disp30;   // bits 0-29
};

Fields Split(uint32_t word, uint32_t address);

// Bounded text output: every write is cut at the buffer's size and the
// buffer always ends with NUL.
void Emit(char* buf, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Format 2 (op 0): unimp, sethi/nop and the branch families.
void table_f2(const Fields& f, char* buf, size_t size);
// Branch text of format 2 (op2 2, 6 or 7).
void branch(const Fields& f, char* buf, size_t size);
// V9 branches with prediction: on the integer condition codes (op2 1,
// "bne %icc, T"), on a floating-point condition field (op2 5,
// "fbe %fcc0, T").
void predicted_branch(const Fields& f, char* buf, size_t size);
// V9 branch on a register's contents (op2 3, "brz %o0, T").
void register_branch(const Fields& f, char* buf, size_t size);
// Format 3, op 2: arithmetic, logic, shifts, state registers, jmpl, traps.
void arithmetic(const Fields& f, char* buf, size_t size);
// Format 3, op 3: loads and stores.
void memory(const Fields& f, char* buf, size_t size);

}  // namespace sparc_decoder
