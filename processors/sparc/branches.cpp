// SPARC decoder: the integer, floating-point and coprocessor branches of
// format 2. The annul bit is not shown in the text.
#include "processors/sparc/decode.h"
#include "processors/sparc/SparcOpcodeNames.h"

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

}  // namespace sparc_decoder
