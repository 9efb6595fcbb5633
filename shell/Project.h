// Project: the engine's record of one piece of work: its files, the named
// command sections that replay the user's corrections, the target template
// and the trace log; also the project tree and the tracing functions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "decompiler/discovery/FileAnalyzer.h"
#include "foundation/GrowableArray.h"
#include "foundation/String.h"
#include "ir/ProjectServices.h"

class BinaryFile;
class FileLogView;
class Function;
class Processor;
class ProcList;
class TargetTemplate;
class TreeStream;
class TreeView;

// A named list of replayable command lines.
class CommandSection {
public:
    explicit CommandSection(const char *name) : name(name) {}
    // Deletes the lines from the last to the first.
    ~CommandSection();
    CommandSection(const CommandSection &) = delete;
    CommandSection &operator=(const CommandSection &) = delete;

    // Whether the line at that index has been replayed with success.
    bool WasReplayed(int index) const { return index >= 0 && index < replayed.Count() && replayed.At(index); }
    // Notes that the line at that index was replayed with success.
    void NoteReplayed(int index);
    // Whether the line at that index has been applied to that file (the
    // commands that add to a file's tables apply each line once per file).
    bool AppliedTo(int index, const BinaryFile *file) const
    {
        return file && index >= 0 && index < appliedTo.Count() && appliedTo.At(index) == file;
    }
    // Notes that the line at that index has been applied to the file.
    void NoteApplied(int index, const BinaryFile *file);

    String name;
    GrowableArray<String *> lines; // owned, in the order added
    GrowableArray<uint8_t> replayed; // by line index: 1 once replayed with success
    // By line index: the file the line was last applied to, or none. The
    // files live until Project::Clear, which deletes the sections too.
    GrowableArray<const BinaryFile *> appliedTo;
    bool running = false;          // set while the section is replayed
};

// The one project, embedded in the workspace. It installs itself as the
// project services of the decompiler while it lives.
class Project : public ProjectServices {
public:
    Project();
    ~Project() override;
    Project(const Project &) = delete;
    Project &operator=(const Project &) = delete;

    // Deletes the files (loose ones too), the processors made for them,
    // the sections and the target template; the file
    // path and name become "Untitled". The support path and the trace log
    // stay.
    void Clear();
    // name := the text after the last '/', ':' or '\\' of the path.
    void SetName(const char *path);
    // support path := the directory with every '\\' turned into '/'.
    void SetPath(const char *directory);
    const char *SupportPath() const { return supportPath.Text(); }

    // Appends the file unless that very object is held already.
    void AddFile(BinaryFile *file);
    // The first file, or none; `count` (when given) gets the file count.
    BinaryFile *MainFile(int *count) const;
    BinaryFile *MainFile() const override { return MainFile(nullptr); }
    // Changes each time Clear drops the files: what was made from the
    // files before belongs to files that are gone.
    unsigned Generation() const { return generation_; }

    // Appends a copy of the line to the first section named exactly so,
    // making the section when there is none. A line holding a line break
    // is refused (false): it could not be stored as one line of a project
    // file. A command that has applied its correction to a file already
    // names it as `appliedTo`: replaying the section on that file then
    // passes over the line.
    bool AddPatch(const char *sectionName, const char *line, const BinaryFile *appliedTo = nullptr) override;
    // The first section named exactly so, or none.
    CommandSection *FindSection(const char *sectionName) const;
    // Runs the section's lines in order in the command view. Only the
    // recording commands are replayed, always with "-z"; other lines are
    // reported in the command view and skipped. A section that is already
    // being replayed is not entered again. A line of a command that adds
    // to a file's tables (labels, procedure entries, comments, call
    // destinations, segments, declarations) runs once per file: a replay
    // on a file the line was applied to already passes over it, so every
    // analysis leaves each correction once for each time it was recorded.
    void RunSection(const char *sectionName) override;

    // The per-file analysis script run by "open".
    void AnalyzeFile(BinaryFile *file);
    // The whole-file analysis of the main file (the commands that record
    // corrections run it again).
    void Analyze();
    // Reads support path + "/" + file name into a new target template.
    void ReadEnvironment(const char *fileName);

    // Writes the project file; false (with the reason in `error` when
    // given) when it cannot be written.
    bool Write(const char *path, String *error = nullptr);
    // Write to the project's own file path.
    bool Save(String *error = nullptr);
    // Reads a project file: its sections first, then its file block, whose
    // "open -z" lines are executed. False when the file cannot be opened.
    bool Read(const char *path);

    // Builds the project tree and hands it to the view. The project keeps
    // the tree and frees it: the view's old tree once the view has been
    // given this one, a view's last tree when the view is destroyed
    // (ReleaseShownTree), and every tree it still keeps when the project
    // ends. A project must outlive the views it gave trees to; the
    // workspace's project lives until exit.
    void ShowTree(TreeView *view);
    // How many trees the project keeps for the views it showed them in.
    int KeptTreeCount() const;
    // The project tree; the caller owns the nodes (DeleteTree frees them).
    TreeStream *BuildTree();

    // The first function entered under exactly that name in a project file
    // after the main file, or none.
    Function *FindProcInOtherFiles(const char *procName) const override;
    // The workspace's analysis status (fields 1 to 3).
    void ShowAnalysisStatus(const char *message = nullptr) override;
    void ShowElapsed(const char *message) override;
    // The workspace's debug options and trace log.
    bool GetDebugOption(const char *key, String &value) override;
    void OpenTraceLog() override;
    // The signature files of the target template.
    int SignatureFileCount() const override;
    const char *SignatureFilePath(int index) const override;

    // Makes the log the project's trace log; the one held before is closed
    // and freed. None stops tracing.
    void SetTraceLog(FileLogView *log);

    String filePath;                 // the project file
    String name;                     // file-name part of the opened file
    String supportPath;              // target, signature and type files
    FileLogView *traceLog = nullptr; // owned while tracing, else none
    TargetTemplate *target = nullptr; // owned, or none
    GrowableArray<BinaryFile *> files;        // owned; the main file first
    GrowableArray<CommandSection *> sections; // owned, in order of creation
    // Files opened without analysis ("open -n"), which are not part of the
    // project, and the "unknown" processors made for single files: owned,
    // deleted with the files by Clear.
    GrowableArray<BinaryFile *> looseFiles;
    GrowableArray<Processor *> fileProcessors;
    // The whole-file analysis of the main file; its walker is let go of
    // the main file before the files are deleted.
    FileAnalyzer fileAnalyzer;

private:
    // Counts the clears: a replay stops when a line it ran cleared the
    // project under it.
    unsigned generation_ = 0;
};

// Turns a line of a project file or command section into the line to run:
// section lines must name a recording command and file-block lines "open";
// either gets "-z" when it lacks it. Comments and empty lines pass as they
// are. Other lines are reported in the command view and give false.
bool PrepareReplayLine(const char *line, bool fileBlock, std::string &runLine);

// Opens a project file for reading, only when it is a regular file: a
// directory, FIFO or device gives none (a FIFO would block the open, a
// device such as /dev/zero never ends). The caller closes the file.
FILE *OpenProjectFile(const char *path);

// Reads one whole line, however long, into the text (its Assign), without
// its "\n", "\r\n" or "\r" end; false at the end of the file.
bool ReadTextLine(String &line, FILE *file);

// Frees a tree built by Project::BuildTree, node by node.
void DeleteTree(TreeStream *root);

// Frees a tree that a live project handed to a view with ShowTree, now
// that no view shows it; a tree no project keeps (none, or one a host or
// test built itself) is left alone.
void ReleaseShownTree(TreeStream *tree);
// The active context: reset by Project::Clear and set by nothing.
void *GetActiveContext();

// The trace-log file name last given to "trace".
extern String gTraceFile;
