// The m68k calling conventions.
#include "processors/M68kCallingConventions.h"

namespace {

// Every argument goes on the stack, starting at offset 4 past the return address, in 4-byte slots.
const ArgumentPlaces kPlaces{nullptr, 4, 4};
// d0 (0), d1 (1), a0 (8), a1 (9), sr (17).
const int kChanged[] = {0, 1, 8, 9, 17, -1};
// Results come back in d0; each register list ends at -1.
const int kOutput[] = {0, -1};
const int kNone[] = {-1};

} // namespace

M68kCdeclCallingConvention::M68kCdeclCallingConvention(const char *text) : RegisterListCallingConvention(text, kPlaces)
{
    SetRegisterSets(kChanged, kNone, kOutput, kNone, kM68kConventionSetSize);
}

void CreateM68kCallingConventions(CallingConvention *out[2])
{
    out[0] = new M68kCdeclCallingConvention();
    // "__gccthiscall" passes `this` as the first stack argument, under the same rule as "_cdecl".
    out[1] = new M68kCdeclCallingConvention("__gccthiscall");
}
