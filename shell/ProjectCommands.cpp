// The file and project commands ("open", "close", "update-project", "trace",
// "load-project", "save-project").
#include "shell/ProjectCommands.h"

#include "shell/Workspace.h"

bool FileOpenCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool CloseCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool UpdateProjectCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool TraceCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool LoadProjectCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool SaveProjectCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }
