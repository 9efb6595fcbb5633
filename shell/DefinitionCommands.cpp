// The annotation and definition commands ("add-code-label", "add-proc",
// "add-proc-dest", "add-comment", "def-segment", "def-cpu", "def-func",
// "load-types", "welcome-page").
#include "shell/DefinitionCommands.h"

#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/DeclParser.h"
#include "shell/OptionReader.h"
#include "shell/Project.h"
#include "shell/TreeView.h"
#include "shell/ViewCast.h"
#include "shell/Workspace.h"

namespace {

// The project's main file, or none after telling the caller to open one.
BinaryFile *RequireMainFile(Workspace &workspace)
{
    BinaryFile *file = workspace.project ? workspace.project->MainFile() : nullptr;
    if (!file) {
        *workspace.output << "No active file.\n";
        *workspace.output << "Open a file before using this command.\n";
    }
    return file;
}

} // namespace

bool AddCodeLabelCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool AddProcCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool AddProcDestCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool AddCommentCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool DefineSegmentCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool DefineCPUCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

// def-func ["-z"] DECLARATIONS: parses the declarations into the main
// file's table at once, replay or not; typed by the user it is also
// recorded in "TypeFiles".
bool DefineFuncCommand::Execute(char *arguments, Workspace &workspace)
{
    OptionReader in(arguments);
    const bool replay = in.TakeFlag('z');
    const char *text = in.Rest();
    BinaryFile *file = RequireMainFile(workspace);
    if (!file)
        return false;
    // The text is kept: recording may reuse the caller's buffer.
    const std::string declarations(text);
    if (!replay) {
        const std::string line = "def-func -z " + declarations;
        workspace.project->AddPatch("TypeFiles", line.c_str());
    }
    DeclParser parser(nullptr, *file);
    // The builtin types, so that "int" and the rest read in any file.
    parser.InitBuiltinTypes();
    parser.SetText(declarations.c_str());
    parser.ParseDeclarations();
    file->symbols.AssignParameterLocations();
    return true;
}

// load-types ["-z"] FILE: a relative name is looked for in the support
// directory's "Prototypes" folder. The replay reads the file into a file
// object of its own and adds it to the project.
bool LoadTypesCommand::Execute(char *arguments, Workspace &workspace)
{
    OptionReader in(arguments);
    const bool replay = in.TakeFlag('z');
    const char *name = in.Rest();
    BinaryFile *mainFile = RequireMainFile(workspace);
    if (!mainFile)
        return false;
    std::string path;
    if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) {
        path = name;
    } else {
        path = workspace.project->SupportPath();
        path += "/Prototypes/";
        path += name;
    }
    if (replay) {
        BinaryFile *declarations = workspace.LoadDeclFile(path.c_str(), mainFile->processor);
        if (!declarations)
            return false;
        workspace.project->AddFile(declarations);
        return true;
    }
    const std::string line = "load-types -z " + path;
    workspace.project->AddPatch("TypeFiles", line.c_str());
    // The analysis replays "TypeFiles", and so reads the new file.
    workspace.StartTimer();
    workspace.project->Analyze();
    workspace.ElapsedSeconds();
    if (TreeView *view = ViewCast<TreeView>(workspace.GetView("tree:Project")))
        workspace.project->ShowTree(view);
    return true;
}

bool WelcomeCommand::Execute(char *, Workspace &workspace)
{
    String page("");
    workspace.WriteWelcomePage(page);
    workspace.output->Assign(page.Text());
    return true;
}
