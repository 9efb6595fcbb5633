// The file and project commands ("open", "close", "update-project", "trace",
// "load-project", "save-project").
#include "shell/ProjectCommands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/FormatDetection.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "foundation/RegularFile.h"
#include "processors/Processor.h"
#include "processors/UnknownCPU.h"
#include "shell/FileLogView.h"
#include "shell/OptionReader.h"
#include "shell/ProcedureCommands.h"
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

// Shows the project tree in the view "tree:Project".
void ShowProjectView(Workspace &workspace)
{
    if (TreeView *view = ViewCast<TreeView>(workspace.GetView("tree:Project")))
        workspace.project->ShowTree(view);
}

} // namespace

void MakeProjectFileName(const char *outputDir, const char *path, String &result)
{
    const char *p = path ? path : "";
    const char *bare = p;
    for (const char *q = p; *q; ++q)
        if (*q == '/' || *q == ':' || *q == '\\')
            bare = q + 1;
    std::string name(bare);
    // The extension: a "." found scanning back from the end of the name.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        name += ".zpj";
    else
        name = name.substr(0, dot + 1) + "zpj";
    result.Assign(outputDir ? outputDir : "");
    result.Append(name.c_str());
}

void MakeFirstListingLine(BinaryFile &file, String &line)
{
    static const char *const kEntryNames[] = {"main", "_entry_", "WinMain", "DllMain"};
    String address;
    for (const char *entryName : kEntryNames) {
        GrowableArray<Symbol *> found;
        if (!file.symbols.FindSymbols(entryName, found) || found.IsEmpty() || !found.At(0))
            continue;
        found.At(0)->GetAddress().ToString(address);
        line.Assign("dis ");
        line.Append(address.Text());
        return;
    }
    file.symbols.symbolsByAddress.FirstAddress().ToString(address);
    line.Assign("dis -a ");
    line.Append(address.Text());
}

bool FileOpenCommand::Execute(char *arguments, Workspace &workspace)
{
    // "-z" and then "-n", only in that order.
    OptionReader in(arguments);
    in.SkipBlanks();
    const bool keepProject = in.TakeFlag('z');
    analyse = 1;
    if (in.TakeFlag('n'))
        analyse = 0;
    // The path is kept: the lines run below may reuse the argument buffer.
    const String path(in.Rest());

    workspace.OpenTraceLog();

    // A directory, FIFO or device is not read as a file (a FIFO would
    // block the open).
    BinaryFile *plain = new BinaryFile(path.Text());
    if (!IsRegularFile(path.Text()) || !plain->Open()) {
        delete plain;
        *workspace.output << path.Text();
        *workspace.output << ": cannot open file\n";
        return false;
    }

    Project &project = *workspace.project;
    if (!keepProject) {
        project.Clear();
        workspace.activeFile = nullptr;
    }
    workspace.AddRecentProject(path.Text());
    project.SetPath(workspace.supportDir.Text());
    project.SetName(path.Text());
    MakeProjectFileName(workspace.outputDir.Text(), path.Text(), project.filePath);

    BinaryFile *file = OpenBinaryFile(path.Text(), &project);
    if (file) {
        delete plain;
    } else {
        // No reader knows the format: a raw image, described by hand.
        file = plain;
        project.AddFile(file);
        workspace.activeFile = file;
        project.RunSection("RawFile");
        if (workspace.activeFile != file)
            return false;
        if (!file->symbols.symbolsByAddress.First()) {
            ShowProjectView(workspace);
            workspace.ExecuteInCommandView(String("hd 0"));
            workspace.SetProjectState(1);
            return true;
        }
    }

    workspace.activeFile = file;
    // A file of a recognised format opened with "-n" is not part of the
    // project; the project keeps it all the same, so it is freed with it.
    if (!analyse && project.files.IndexOf(file) < 0)
        project.looseFiles.Append(file);
    file->processor = workspace.FindProcessor(file->GetCpuName());
    if (!file->processor) {
        UnknownCPU *unknown = new UnknownCPU;
        project.fileProcessors.Append(unknown);
        file->processor = unknown;
    }
    // Some processors (ARM) read instruction words in the byte order of
    // the file.
    file->processor->SetFileByteOrder(file->bigEndian != 0);

    project.RunSection("RawFile");
    if (workspace.activeFile != file)
        return false;
    ShowProjectView(workspace);
    analysedProject = &project;
    analysedFile = file;

    if (analyse) {
        Analyze();
    } else {
        String zse;
        zse.Printf("%s-%s-%s.zse", file->GetFormatName(), file->GetModelName(), file->GetCpuName());
        project.ReadEnvironment(zse.Text());
        file->CreateSections();
        file->SortSections();
        file->BuildFileMap();
    }
    // A replayed line may have cleared the project and the file with it.
    if (workspace.activeFile != file)
        return false;

    workspace.ExecuteInCommandView(String("targetmap"));
    workspace.SetProjectState(2);
    ShowProjectView(workspace);
    RefreshProcedureViews(workspace);

    String listing;
    MakeFirstListingLine(*file, listing);
    workspace.ExecuteInCommandView(listing);
    workspace.SetProjectState(1);
    ShowProjectView(workspace);
    return true;
}

void FileOpenCommand::Analyze()
{
    if (!analysedProject || !analysedFile)
        return;
    analysing = 1;
    analysedProject->AnalyzeFile(analysedFile);
    analysing = 0;
}

bool CloseCommand::Execute(char *, Workspace &workspace)
{
    workspace.project->Clear();
    workspace.activeFile = nullptr;
    workspace.SetProjectState(0);
    ShowProjectTree(workspace);
    RefreshProcedureViews(workspace);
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
    String traceFile;
    if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) {
        traceFile.Assign(name);
    } else {
        traceFile.Assign(workspace.outputDir.Text());
        traceFile.Append(name);
    }
    // A FIFO would block the open and a device take the log; tracing
    // stays as it was.
    if (IsSpecialFile(traceFile.Text())) {
        *workspace.output << traceFile.Text() << ": not a regular file\n";
        return false;
    }
    gTraceFile.Assign(traceFile.Text());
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
    // Only a regular file is read: a directory would replace the project
    // with an empty one, a FIFO block for ever, a device never end.
    FILE *check = OpenProjectFile(path);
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
