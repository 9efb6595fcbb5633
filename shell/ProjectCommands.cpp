// The file and project commands ("open", "close", "update-project", "trace",
// "load-project", "save-project").
#include "shell/ProjectCommands.h"

#include <cstdio>

#include "foundation/FileLogView.h"
#include "shell/Project.h"
#include "shell/TreeView.h"
#include "shell/ViewCast.h"
#include "shell/Workspace.h"

namespace {

// Shows the project tree in the output when it is a tree view.
void ShowProjectTree(Workspace &workspace)
{
    if (TreeView *view = ViewCast<TreeView>(workspace.output))
        workspace.project->ShowTree(view);
}

} // namespace

bool FileOpenCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool CloseCommand::Execute(char *, Workspace &workspace)
{
    workspace.project->Clear();
    workspace.activeFile = nullptr;
    workspace.SetProjectState(0);
    ShowProjectTree(workspace);
    return true;
}

bool UpdateProjectCommand::Execute(char *, Workspace &workspace)
{
    if (TreeView *view = ViewCast<TreeView>(workspace.output))
        view->SetTree(view->GetTree());
    return true;
}

bool TraceCommand::Execute(char *arguments, Workspace &workspace)
{
    const char *name = arguments ? arguments : "";
    if (!*name) {
        workspace.project->SetTraceLog(nullptr);
        return true;
    }
    if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) {
        gTraceFile.Assign(name);
    } else {
        gTraceFile.Assign(workspace.outputDir.Text());
        gTraceFile.Append(name);
    }
    workspace.project->SetTraceLog(new FileLogView(gTraceFile.Text()));
    return true;
}

bool LoadProjectCommand::Execute(char *arguments, Workspace &workspace)
{
    const char *path = arguments ? arguments : "";
    if (!*path) {
        *workspace.output << "Missing project name.\n";
        return false;
    }
    FILE *check = std::fopen(path, "rb");
    if (!check) {
        *workspace.output << "Cannot open file ";
        *workspace.output << path;
        *workspace.output << "\n";
        return false;
    }
    std::fclose(check);
    // The path is kept: the lines the project runs may reuse the buffer.
    const String projectPath(path);
    workspace.project->Clear();
    workspace.activeFile = nullptr;
    workspace.AddRecentProject(projectPath.Text());
    workspace.project->Read(projectPath.Text());
    workspace.SetProjectState(1);
    ShowProjectTree(workspace);
    return true;
}

bool SaveProjectCommand::Execute(char *arguments, Workspace &workspace)
{
    const char *path = arguments ? arguments : "";
    if (!*path) {
        *workspace.output << "Missing project name.\n";
        return false;
    }
    workspace.AddRecentProject(path);
    String error;
    if (!workspace.project->Write(path, &error)) {
        *workspace.output << error.Text();
        return false;
    }
    return true;
}
