// SPARC decoder: the integer, floating-point and coprocessor branches of
// format 2, and the V9 branches with prediction (on %icc/%xcc, on %fccN)
// and on a register's contents. The annul and prediction bits are not
// shown in the text.
#include "processors/sparc/decode.h"
#include "processors/sparc/SparcOpcodeNames.h"
#include "processors/sparc/SparcRegisterTable.h"

namespace sparc_decoder {

void branch(const Fields& f, char* buf, size_t size)
{
    const char* name = nullptr;
    switch (f.op2) {
    case 2: name = SparcIntBranchName(f.cond); break;
    case 6: name = SparcFloatBranchName(f.cond); break;
    case 7: name = SparcCoprocBranchName(f.cond); break;
    default: break;
    }
    if (name == nullptr) {
        Emit(buf, size, "!unimplemented, op2 = %u", f.op2);
        return;
    }
    // 32-bit target arithmetic: the displacement wraps like the hardware's.
    uint32_t target = f.address + ((uint32_t)f.disp22 << 2);
    Emit(buf, size, "%s 0x%08x", name, target);
}

namespace {

// Names of the branches on a register by rcond (bits 25-27); 0 and 4 are
// reserved.
const char* const kRegisterBranchNames[8] = {nullptr, "brz", "brlez", "brlz", nullptr, "brnz", "brgz", "brgez"};

}  // namespace

void predicted_branch(const Fields& f, char* buf, size_t size)
{
    // cc1 cc0 (bits 20-21); disp19 (bits 0-18).
    const unsigned cc = (f.word >> 20) & 3;
    const uint32_t target = f.address + ((uint32_t)SignExtend(f.word, 19) << 2);
    if (f.op2 == 5) {
        Emit(buf, size, "%s %%fcc%u, 0x%08x", SparcFloatBranchName(f.cond), cc, target);
        return;
    }
    // %icc and %xcc; the other two codes are reserved.
    if (cc == 1 || cc == 3) {
        Emit(buf, size, "!unimplemented, op2 = %u", f.op2);
        return;
    }
    Emit(buf, size, "%s %s, 0x%08x", SparcIntBranchName(f.cond), cc == 0 ? "%icc" : "%xcc", target);
}

void register_branch(const Fields& f, char* buf, size_t size)
{
    // rcond (bits 25-27) with bit 28 clear; d16hi (bits 20-21), d16lo
    // (bits 0-13).
    const char* name = (f.word >> 28) & 1 ? nullptr : kRegisterBranchNames[(f.word >> 25) & 7];
    if (name == nullptr) {
        Emit(buf, size, "!unimplemented, op2 = %u", f.op2);
        return;
    }
    const uint32_t d16 = ((f.word >> 20) & 3) << 14 | (f.word & 0x3FFF);
    const uint32_t target = f.address + ((uint32_t)SignExtend(d16, 16) << 2);
    Emit(buf, size, "%s %s, 0x%08x", name, sparc_reg_name(f.rs1), target);
}

}  // namespace sparc_decoder
