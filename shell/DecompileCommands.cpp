// The decompilation commands ("zav", "decompile", "set-opt-level").
#include "shell/DecompileCommands.h"

#include "shell/Workspace.h"

bool ZavCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool DecompileCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool SetOptLevelCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }
