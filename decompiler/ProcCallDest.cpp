// Recording a call destination that the data-flow analysis resolved, so
// that the next analysis of the file knows the call.
#include "binfile/BinaryFile.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/SymbolTable.h"
#include "decompiler/Proc.h"
#include "foundation/String.h"
#include "ir/ProjectServices.h"

bool Proc::RecordCallDest(Address callSite, Address destination)
{
    ProjectServices *services = GetProjectServices();
    BinaryFile *mainFile = services ? services->MainFile() : nullptr;
    if (!mainFile)
        return false;
    IndirectJumpTable &table = mainFile->symbols.indirectJumps;
    for (AddrLocation *entry = table.Find(callSite); entry; entry = entry->chain) {
        const IndirectJump *jump = static_cast<const IndirectJump *>(entry->data);
        if (jump && jump->HasTarget(destination))
            return false;
    }
    IndirectJump *jump = table.AddJump(callSite, Address());
    if (!jump)
        return false;
    jump->callDest = true;
    jump->AddTarget(destination);

    String site, target, line;
    callSite.ToString(site);
    destination.ToString(target);
    line.Printf("add-proc-dest -z %s %s", site.Text(), target.Text());
    // The table has the destination already: the replay on this file passes over the line.
    services->AddPatch("CallDest", line.Text(), mainFile);
    return true;
}
