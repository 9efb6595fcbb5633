// The disassembly listing and file map commands ("dis", "targetmap",
// "filemap").
#include "shell/ListingCommands.h"

#include "shell/Workspace.h"

bool DisasmCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool TargetMapCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool FileMapCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }
