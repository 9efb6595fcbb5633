// The annotation and definition commands ("add-code-label", "add-proc",
// "add-proc-dest", "add-comment", "def-segment", "def-cpu", "def-func",
// "load-types", "welcome-page").
#include "shell/DefinitionCommands.h"

#include "shell/Workspace.h"

bool AddCodeLabelCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool AddProcCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool AddProcDestCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool AddCommentCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool DefineSegmentCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool DefineCPUCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool DefineFuncCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool LoadTypesCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool WelcomeCommand::Execute(char *, Workspace &workspace)
{
    String page("");
    workspace.WriteWelcomePage(page);
    workspace.output->Assign(page.Text());
    return true;
}
