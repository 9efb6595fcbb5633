// The hex dump command ("hd").
#include "shell/HexDumpCommand.h"

#include "shell/Workspace.h"

bool HexDumpCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }
