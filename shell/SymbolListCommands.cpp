// The symbol, string, type and jump-table list commands ("showsyms",
// "strings", "type-tree", "jumptbls").
#include "shell/SymbolListCommands.h"

#include "shell/Workspace.h"

bool ShowSymbolsCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool StringsCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool ShowTypeTreeCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool JumpTablesCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }
