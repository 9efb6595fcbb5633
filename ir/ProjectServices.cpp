// The installed project services.
#include "ir/ProjectServices.h"

#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"

namespace {
ProjectServices *gServices = nullptr;
}

ProjectServices *GetProjectServices() { return gServices; }

ProjectServices *SetProjectServices(ProjectServices *services)
{
    ProjectServices *old = gServices;
    gServices = services;
    return old;
}

void ProjectServices::ClearAnalysed(ProcList *procs)
{
    if (!procs)
        return;
    for (Proc *proc : procs->items)
        if (proc)
            proc->done = 0;
}
