// The workspace and its command executor.
#include "shell/Workspace.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/CharClass.h"
#include "foundation/DebugOptions.h"
#include "foundation/ProgramDirectory.h"
#include "foundation/Trace.h"
#include "processors/ProcessorRegistry.h"
#include "shell/BaseView.h"
#include "shell/Command.h"
#include "shell/CommandTable.h"
#include "shell/FileLogView.h"
#include "shell/QuarnApp.h"
#include "shell/ViewList.h"

Workspace gWorkspace;

namespace {
// The build date in the form "May 25 2012" (the compiler pads a day below
// 10 with a blank, which is dropped).
String BuildDateText()
{
    std::string date(__DATE__);
    if (date.size() > 4 && date[4] == ' ')
        date.erase(4, 1);
    return String(date.c_str());
}

// Makes gProgramDir absolute, so the directories derived from it (and the
// paths built from those) never depend on the current directory or get a
// relative prefix twice.
void MakeProgramDirAbsolute()
{
    const char *dir = gProgramDir.Text();
    char resolved[PATH_MAX];
    if (realpath(dir[0] ? dir : ".", resolved)) {
        gProgramDir.Assign(resolved);
        return;
    }
    if (dir[0] == '/')
        return;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return;
    std::string joined(cwd);
    if (dir[0] && std::strcmp(dir, ".") != 0) {
        joined += "/";
        joined += dir;
    }
    gProgramDir.Assign(joined.c_str());
}

// The trace functions of every layer write to the workspace project's log.
bool WorkspaceIsTracing() { return gWorkspace.project && gWorkspace.project->traceLog; }

void WorkspaceTrace(const char *text) { gWorkspace.project->traceLog->Append(text); }

const TraceHook kWorkspaceTraceHook = {WorkspaceIsTracing, WorkspaceTrace};

// The debug options of every layer are the workspace's debug options file.
int32_t WorkspaceDebugInt(const char *key) { return gWorkspace.GetDebugInt(key); }
} // namespace

Workspace::Workspace()
    : output(&discard_), debugOptionsPath("/temp/zav.txt"), buildDate(BuildDateText())
{
    project = &embeddedProject;
    // The lower layers reach the trace log and the debug options through
    // these; both lead to the global workspace.
    SetTraceHook(&kWorkspaceTraceHook);
    SetDebugOptionReader(WorkspaceDebugInt);
    // The commands exist before the workspace; then the processors.
    RegisterCommands();
    AppendRegisteredProcessors(processors);
}

Workspace::~Workspace()
{
    for (String *&text : recentProjects) {
        delete text;
        text = nullptr;
    }
    recentProjectCount = 0;
    // Lines that were never run are released with the queue.
    pendingCommands.DeleteAll();
    output = &discard_;
    // Before the project goes: a tree view hands its tree back to it.
    FreeOwnedViews(0);
}

bool Workspace::Init(int count, char **vector)
{
    InitProgramDirectory(count, vector);
    MakeProgramDirAbsolute();
    // A new, empty registry: a second run empties the one it has (its
    // views forget it) rather than leaving it behind.
    if (views)
        views->RemoveAll();
    else
        views = new ViewList;
    supportDir.Assign(gProgramDir.Text());
    supportDir.Append("/../support");
    outputDir.Assign(gProgramDir.Text());
    outputDir.Append("/../output/");
    return true;
}

void Workspace::SplitViewSpec(const char *viewSpec, String &type, String &title)
{
    const char *spec = viewSpec ? viewSpec : "";
    const char *colon = std::strchr(spec, ':');
    if (!colon) {
        type.Assign(spec);
        title.Assign(spec);
        return;
    }
    type.Assign(std::string(spec, colon).c_str());
    title.Assign(colon + 1);
}

bool Workspace::ExecuteLine(const String &line, TStream *callerStream)
{
    return ExecuteLine(line.Text(), callerStream);
}

bool Workspace::ExecuteLine(const char *line, TStream *callerStream)
{
    // The views the workspace keeps for this line go when it ends (all of
    // them with the outermost line), also when an exception passes.
    struct LineDepth {
        Workspace &workspace;
        explicit LineDepth(Workspace &w) : workspace(w) { ++workspace.lineDepth_; }
        ~LineDepth()
        {
            const int depth = workspace.lineDepth_--;
            workspace.FreeOwnedViews(depth == 1 ? 0 : depth);
        }
    } depth(*this);
    TStream *caller = callerStream ? callerStream : &discard_;
    const char *p = line ? line : "";
    while (IsBlank(*p))
        ++p;
    if (*p == '#')
        return true;
    const char *wordStart = p;
    while (*p && !IsBlank(*p))
        ++p;
    const std::string word(wordStart, p);
    Command *command = Command::Find(word.c_str());
    if (!command) {
        *caller << word.c_str();
        *caller << ": command not found.\n";
        return false;
    }
    while (IsBlank(*p))
        ++p;
    // This level's own copy of the argument text, which the command may
    // change; a nested line gets its own.
    std::string arguments(p);

    currentProject = project;
    BaseView *view = nullptr;
    bool madeView = false;
    if (!command->viewSpec.IsEmpty()) {
        String type, title;
        SplitViewSpec(command->viewSpec.Text(), type, title);
        if (views) {
            view = views->Find(title.Text());
            if (!view)
                view = views->Find(command->viewSpec.Text());
        }
        if (!view) {
            view = AppOpenView(type.Text(), title.Text());
            if (view && views)
                views->Add(view);
            AdoptUnheldView(view);
            madeView = true;
        }
    }

    TStream *saved = output;
    output = view ? static_cast<TStream *>(view) : caller;
    bool result = command->Execute(&arguments[0], *this);
    if (view) {
        view->contentTag = command->showsFile && view != GetCommandView() ? FileContentTag() : 0;
        view->Refresh();
        // The page a command has written comes to the front of its host,
        // also when it was made by an earlier command, and also when it
        // holds the command's failure: that is the answer the user waits for.
        AppRefreshViews(view);
    }
    output = saved;
    if (FileContentTag() != shownTag_)
        ClearStaleViews();
    // A view of its own that nobody else keeps goes with its command.
    if (madeView)
        ReleaseView(view);
    return result;
}

bool Workspace::ExecuteInCommandView(const String &line)
{
    BaseView *view = GetCommandView();
    if (!view)
        view = OpenView("cmd:CommandView");
    const bool result = ExecuteLine(line, view);
    // A command view made for this one line goes with it (the line
    // server's, which nobody registers).
    ReleaseView(view);
    return result;
}

BaseView *Workspace::GetView(const char *viewSpec)
{
    String type, title;
    SplitViewSpec(viewSpec, type, title);
    if (views)
        if (BaseView *view = views->Find(title.Text()))
            return view;
    BaseView *view = AppCreateView(type.Text(), title.Text());
    if (view && views)
        views->Add(view);
    AdoptUnheldView(view);
    return view;
}

BaseView *Workspace::OpenView(const char *viewSpec)
{
    String type, title;
    SplitViewSpec(viewSpec, type, title);
    if (views)
        if (BaseView *view = views->Find(title.Text()))
            return view;
    BaseView *view = AppOpenView(type.Text(), title.Text());
    AdoptUnheldView(view);
    return view;
}

void Workspace::AdoptUnheldView(BaseView *view)
{
    if (!view || !gApp || !gApp->engineViews || (views && views->Contains(view)))
        return;
    if (FindOwnedView(view) < 0)
        ownedViews_.Append(OwnedView{view, lineDepth_}); // reports "out of memory" itself
}

int Workspace::FindOwnedView(const BaseView *view) const
{
    // Searched from the newest: the view asked for is almost always it.
    for (int i = ownedViews_.Count() - 1; i >= 0; --i)
        if (ownedViews_.At(i).view == view)
            return i;
    return -1;
}

void Workspace::ReleaseView(BaseView *view)
{
    const int index = view ? FindOwnedView(view) : -1;
    if (index < 0)
        return;
    ownedViews_.RemoveAt(index);
    delete view;
}

void Workspace::FreeOwnedViews(int depth)
{
    // Newest first. Views are made at the current depth or above it, so
    // those of this depth and deeper are at the end; the array is read
    // afresh after each destructor all the same.
    while (!ownedViews_.IsEmpty()) {
        const OwnedView owned = ownedViews_.At(ownedViews_.Count() - 1);
        if (depth > 0 && owned.depth < depth)
            break;
        ownedViews_.RemoveAt(ownedViews_.Count() - 1);
        delete owned.view;
    }
}

void Workspace::RegisterView(BaseView *view)
{
    if (!views)
        views = new ViewList;
    views->Add(view);
}

unsigned Workspace::FileContentTag() const
{
    // 0 means "no file"; the generation starts at 0.
    return project ? project->Generation() + 1 : 1;
}

void Workspace::ClearStaleViews()
{
    const unsigned tag = FileContentTag();
    shownTag_ = tag;
    if (!views || !gApp || !gApp->clearsStaleViews)
        return;
    // Clearing runs no command, so the registry keeps its views meanwhile.
    for (int i = 0; i < views->Count(); ++i) {
        BaseView *view = views->At(i);
        if (view && view->contentTag != 0 && view->contentTag != tag) {
            view->contentTag = 0;
            view->ClearContent();
        }
    }
}

BaseView *Workspace::GetCommandView()
{
    return views ? views->Find("cmd:CommandView") : nullptr;
}

void Workspace::CloseView(BaseView *view)
{
    if (views)
        views->Remove(view);
    if (gApp)
        gApp->CloseView(view);
}

int Workspace::AddProcessor(Processor *processor)
{
    processors.Append(processor);
    return processors.Count();
}

Processor *Workspace::FindProcessor(const char *name)
{
    return FindProcessorByName(processors, name);
}

void Workspace::QueueCommand(const String &line)
{
    String *copy = new String(line.Text());
    if (!pendingCommands.Append(copy))
        delete copy;
}

void Workspace::RunNextQueuedCommand()
{
    if (pendingCommands.IsEmpty())
        return;
    String *line = pendingCommands.At(0);
    pendingCommands.RemoveAt(0);
    ExecuteInCommandView(*line);
    delete line;
}
