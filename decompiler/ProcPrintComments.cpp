// The optional comments before a procedure's C text: the header comments
// (callers, callees, depth-first id, blocks) and the frame report (stack
// sizes and register sets).
#include "decompiler/Proc.h"
#include "foundation/String.h"
#include "foundation/TStream.h"
#include "ircore/BitSet.h"

namespace {

// The links of the procedures, "//        " before the first and ",   "
// before each further one, then "\n".
void PrintLinks(TStream &out, const ProcList &procs)
{
    for (int i = 0; i < procs.Count(); ++i) {
        out << (i == 0 ? "//        " : ",   ");
        if (const Proc *proc = procs.At(i))
            proc->PrintLink(out);
    }
    out << "\n";
}

// The fixed text, then the set's members ascending as "r%d" joined by
// ", " (nothing for a missing set), then "\n".
void PrintRegisterSet(TStream &out, const char *title, const BitSet *set)
{
    out << title;
    if (set) {
        const char *separator = "";
        for (uint32_t i = 0; i < set->nbits; ++i)
            if (set->Test(i)) {
                out.Printf("%sr%u", separator, i);
                separator = ", ";
            }
    }
    out << "\n";
}

} // namespace

void Proc::PrintHeaderComments(TStream &out) const
{
    out.Printf("// Procedure %d - ", dfoId);
    PrintLink(out);
    out << "\n";
    if (callers.Count() > 0) {
        out.Printf("// Called from %d places:\n", callers.Count());
        PrintLinks(out, callers);
    }
    if (callees.Count() > 0) {
        out.Printf("// Call %d functions:\n", callees.Count());
        PrintLinks(out, callees);
    }
    out.Printf("// Dfo ID: %d\n// %d Basic Blocks\n\n", dfoId, analysis_.blocks.Count());
}

void Proc::PrintFrameReport(TStream &out) const
{
    out.Printf("// Frame usage information:\n// Param. Stack Size: %d  -  Local Stack Size: %d\n", paramStackSize,
               localStackSize);
    PrintRegisterSet(out, "//     Saved registers: ", savedRegs);
    PrintRegisterSet(out, "//     Input registers: ", inputRegs);
    PrintRegisterSet(out, "//    Output registers: ", outputRegs);
    PrintRegisterSet(out, "//    Changed registers: ", changedRegs);
}
