// Workspace: the engine's one global workspace (gWorkspace) with the
// command executor, the view registry, the processor registry and the
// pending-command queue.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/GrowableArray.h"
#include "foundation/IniFile.h"
#include "foundation/String.h"
#include "foundation/TStream.h"
#include "shell/Project.h"

class BaseView;
class BinaryFile;
class Processor;
class Project;
class ViewList;

// Holds what the commands work on and runs command lines.
class Workspace {
public:
    // Number of recent-project slots.
    static constexpr int kRecentProjects = 10;

    // Empty fields; registers the commands and then the processors.
    Workspace();
    // Frees the recent-project texts, the queue's arrays and the views it
    // owns (see GetView); processors, the views the registry holds and the
    // view registry are not destroyed.
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    // Sets the program directory from the arguments and ZAVBINDIR, makes a
    // new empty view registry and derives the support and output
    // directories. May run more than once. True.
    bool Init(int count, char **vector);

    // Runs one command line. The caller's stream may be none: what the
    // command writes to it is then discarded. The line is taken whole,
    // whatever its length. `output` is back to its earlier stream when the
    // line is done, so a command that runs a nested line keeps writing to
    // its own view. True for a comment line, the command's result for a
    // command, false when no command has that name.
    bool ExecuteLine(const String &line, TStream *callerStream);
    bool ExecuteLine(const char *line, TStream *callerStream);
    // Runs a line with the command view "cmd:CommandView" as its caller's
    // stream (none when there is no such view).
    bool ExecuteInCommandView(const String &line);

    // Who owns a view made through GetView or OpenView (and by the
    // executor for a command's view spec) is one rule:
    // - a view the registry holds is the host's; the engine never frees it;
    // - a view the registry does not hold is the application object's that
    //   made it, unless that is one of the engine's own application objects
    //   (QuarnApp::engineViews: console, quiet, server), which keep nothing:
    //   then the workspace owns the view and frees it when the command line
    //   that was running when it was made ends (one made while no line
    //   runs: when the next outermost line ends, or with the workspace).
    //   ReleaseView frees such a view at once.
    // A caller never frees a view it got here and never keeps one past the
    // command line that got it.
    //
    // The registered view titled as the spec's title, else a new one made
    // by the application object's CreateView hook and registered.
    BaseView *GetView(const char *viewSpec);
    // The registered view titled as the spec's title, else one made by the
    // application object's OpenView hook, not registered.
    BaseView *OpenView(const char *viewSpec);
    // Frees the view now when the workspace owns it (see GetView); any
    // other view is left alone.
    void ReleaseView(BaseView *view);
    void RegisterView(BaseView *view);
    // The registered view named exactly "cmd:CommandView", or none.
    BaseView *GetCommandView();
    // Takes the view out of the registry and tells the application object.
    void CloseView(BaseView *view);
    // The tag a view gets for content made from the project's files now
    // (never 0).
    unsigned FileContentTag() const;
    // Clears every registered view whose content came from files the
    // project no longer holds (BaseView::ClearContent), when the
    // application object asks for it. The executor calls it at the end of
    // each line once the project's files have changed.
    void ClearStaleViews();

    // Appends to the processor registry; the new count.
    int AddProcessor(Processor *processor);
    // The first registered processor whose name equals `name` exactly.
    Processor *FindProcessor(const char *name);

    // Appends a copy of the line to the pending-command queue.
    void QueueCommand(const String &line);
    // Takes the first queued line out and runs it in the command view.
    void RunNextQueuedCommand();

    // Splits a view spec at its first ":" into type word and title; a spec
    // without ":" is both.
    static void SplitViewSpec(const char *viewSpec, String &type, String &title);

    // --- Services (WorkspaceServices.cpp) ---
    // startTime := now, in seconds.
    void StartTimer();
    uint32_t ElapsedSeconds() const;
    // Status field 2 := the message; field 3 := the elapsed time.
    void ShowElapsed(const char *message);
    // Field 1 := the message when given; fields 2 and 3 := the counters
    // and the elapsed time.
    void ShowAnalysisStatus(const char *message = nullptr);
    // 0 closed, 1 ready, 2 analysing a file; nothing is done with it.
    void SetProjectState(int state);
    // Reads the debug options file as it is now (a change takes effect at
    // the next query): true when it has the section "info" with the key,
    // whose value is then in `value`.
    bool GetDebugOption(const char *key, String &value);
    // The key's value as a decimal number; 0 when absent.
    int32_t GetDebugInt(const char *key);
    // Opens the trace log the debug option "trace" names, if any, as the
    // project's trace log.
    void OpenTraceLog();
    // HOME, else USERPROFILE, else "C:\\Temp".
    static void GetConfigDir(String &result);
    void LoadRecentProjects();
    void SaveRecentProjects();
    void AddRecentProject(const char *path);
    void WriteWelcomePage(TStream &stream);
    void ShowWelcome();
    // A new file object holding the declarations of the file, or none
    // ("File not found" in status field 0).
    BinaryFile *LoadDeclFile(const char *path, Processor *processor, const BinaryFile *target = nullptr);

    TStream *output;                 // current output stream; never none
    BinaryFile *activeFile = nullptr;        // file the commands work on
    Project *currentProject = nullptr;       // set by the executor
    uint8_t markerHeaders = 0;       // plain markers for "zav", records for "hd"
    String supportDir;               // program directory + "/../support"
    String outputDir;                // program directory + "/../output/"
    IniFile settings;                // the settings file reader and writer
    Project *project = nullptr;      // the workspace's project: embeddedProject
    int recentProjectCount = 0;      // 0 to 10
    String *recentProjects[kRecentProjects] = {}; // owned, oldest first
    ViewList *views = nullptr;       // view registry; made by Init
    GrowableArray<Processor *> processors;  // registered, not owned
    GrowableArray<String *> pendingCommands; // owned lines, oldest first
    uint32_t startTime = 0;          // seconds, at the last timer start
    String debugOptionsPath;         // the debug options file, "/temp/zav.txt"
    String buildDate;                // shown on the welcome page ("May 25 2012")
    Project embeddedProject;         // the one project; `project` points here

private:
    // The debug options file as last read, and what identified it then
    // (see GetDebugOption); none when it was missing or changing.
    struct DebugOptionsStamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t changeSeconds = 0, changeNanoseconds = 0;
        bool operator==(const DebugOptionsStamp &o) const
        {
            return device == o.device && inode == o.inode && size == o.size && changeSeconds == o.changeSeconds &&
                   changeNanoseconds == o.changeNanoseconds;
        }
    };
    std::unique_ptr<IniFile> debugOptions_;
    DebugOptionsStamp debugOptionsStamp_;
    String debugOptionsReadPath_;
    bool debugOptionsSettled_ = false; // unchanged for two seconds when read

    // Takes a view just made by the application object into the workspace's
    // keeping when the rule at GetView gives it to the workspace.
    void AdoptUnheldView(BaseView *view);
    // Frees the views the workspace keeps that were made at that line
    // depth or deeper (see GetView); 0 frees them all.
    void FreeOwnedViews(int depth);
    int FindOwnedView(const BaseView *view) const;

    // A view the workspace keeps, with the line depth it was made at.
    struct OwnedView {
        BaseView *view;
        int depth;
    };
    TStream discard_; // where output goes when a line has no caller's stream
    GrowableArray<OwnedView> ownedViews_; // unregistered engine views, owned
    int lineDepth_ = 0;                   // command lines running, nested
    unsigned shownTag_ = 1;               // the file-content tag the views were last checked against
};

// The engine's workspace.
extern Workspace gWorkspace;
