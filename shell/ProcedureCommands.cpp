// The procedure list, procedure facts and call tree commands ("showprocs",
// "procinfo", "proc-range", "calltree").
#include "shell/ProcedureCommands.h"

#include "binfile/Function.h"
#include "decompiler/Proc.h"
#include "ir/BitSet.h"
#include "processors/CallingConvention.h"
#include "shell/ListView.h"
#include "shell/ViewCast.h"
#include "shell/Workspace.h"

namespace {

// Adds one row made like printf.
template <typename... Args>
void Row(ListView &view, const char *format, Args... args)
{
    String row;
    row.Printf(format, args...);
    view.Append(row.Text());
}

// "TITLE\t" and the members "r%d" joined by ", ".
void RegisterRow(ListView &view, const char *title, const BitSet *set)
{
    if (!set)
        return;
    String row(title);
    const char *separator = "";
    for (uint32_t i = 0; i < set->nbits; ++i)
        if (set->Test(i)) {
            String item;
            item.Printf("%sr%u", separator, i);
            row.Append(item.Text());
            separator = ", ";
        }
    view.Append(row.Text());
}

} // namespace

void ShowProcInfo(Proc *proc, Workspace &workspace)
{
    ListView *view = proc ? ViewCast<ListView>(workspace.GetView("list:ProcInfo")) : nullptr;
    if (!view)
        return;
    view->Assign("Description@L120\tValue@R140\t");
    view->rowData.RemoveAll();

    // The bytes a return removes: the describing function's count when its
    // convention has the callee clean up (kept as the procedure's own),
    // else the procedure's own with flag 0x4 and no function.
    int32_t calleePop = 0;
    bool removesArguments = false;
    if (proc->function) {
        const CallingConvention *convention = proc->function->convention;
        if (convention && convention->CalleeCleansStack()) {
            calleePop = static_cast<int32_t>(proc->function->calleePopBytes);
            proc->paramStackSize = calleePop;
            removesArguments = true;
        }
    } else if (proc->flags & kProcCalleePops) {
        calleePop = proc->paramStackSize;
        removesArguments = true;
    }

    String entry;
    proc->location.Print(entry);
    Row(*view, "Entry Point\t%s", entry.Text());
    Row(*view, "Name\t%s", proc->NameText());
    Row(*view, "Code Size\t0x%x", proc->codeSize);
    Row(*view, "In-Calls\t%d", proc->callers.Count());
    Row(*view, "Out-Calls\t%d", proc->callees.Count());
    Row(*view, "Num.of params\t%d", proc->params.Count());
    Row(*view, "Num.of Variables\t%d", proc->locals.Count());
    Row(*view, "Size of locals\t%d", proc->localStackSize);
    Row(*view, "Dealloc on ret\t%d", calleePop);
    Row(*view, "DFO id\t%d", proc->dfoId);
    Row(*view, "Num. of Blocks\t%d", proc->blockCount);

    if (proc->flags & kProcIndirectCalls)
        view->Append("Has Indirect Calls");
    if (proc->flags & kProcIndirectJumps)
        view->Append("Has Indirect Jumps");
    if (removesArguments)
        view->Append("Has Dealloc on Ret");
    if (proc->flags & kProcAssembly)
        view->Append("Assembly Proc");
    if (proc->flags & kProcFrameless)
        view->Append("Frameless");
    if (proc->flags & kProcCallKnown)
        view->Append("Have Call Behavior");
    if (proc->flags & kProcHasConvention)
        Row(*view, "Calling Convention\t%s", proc->convention ? proc->convention->name.Text() : "");

    RegisterRow(*view, "Saved Registers\t", proc->savedRegs);
    RegisterRow(*view, "Input Registers\t", proc->inputRegs);
    RegisterRow(*view, "Output Registers\t", proc->outputRegs);
    RegisterRow(*view, "Changed Registers\t", proc->changedRegs);

    const Statistics &stats = proc->stats;
    Row(*view, "Register nodes\t%8d", stats.registerNodes);
    Row(*view, "Temporaries nodes\t%8d", stats.tempNodes);
    Row(*view, "Casts\t%8d", stats.casts);
    Row(*view, "Statements\t%8d", stats.statements);
    Row(*view, "Labels\t%8d", stats.labels);
    Row(*view, "Gotos\t%8d", stats.gotos);
    Row(*view, "Blocks\t%8d", stats.blocks);
    Row(*view, "Nodes\t%8d", stats.nodes);
    Row(*view, "Assembly nodes\t%8d", stats.asmNodes);
}

bool ShowProcsCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool ProcInfoCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool ProcSetRangeCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool ShowCallTreeCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }
