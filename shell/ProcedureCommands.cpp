// The procedure list, procedure facts and call tree commands ("showprocs",
// "procinfo", "proc-range", "calltree").
#include "shell/ProcedureCommands.h"

#include "shell/Workspace.h"

bool ShowProcsCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool ProcInfoCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool ProcSetRangeCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool ShowCallTreeCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }
