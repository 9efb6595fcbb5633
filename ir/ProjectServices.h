// ProjectServices: what the intermediate representation and the decompiler
// need of the project that holds the loaded files (its main file, the
// procedures of its other files, its command sections and the analysis
// status). The shell's project implements it and installs itself; tests
// install a stand-in of their own.
#pragma once

class BinaryFile;
class String;
class Function;
class ProcList;

class ProjectServices {
public:
    virtual ~ProjectServices() = default;
    // The first file of the project, or none.
    virtual BinaryFile *MainFile() const = 0;
    // The first function entered under exactly that name in a file after
    // the main one, or none.
    virtual Function *FindProcInOtherFiles(const char *procName) const = 0;
    // Replays the named command section (only its recording commands).
    virtual void RunSection(const char *sectionName) = 0;
    // Appends the line to the named command section (made when missing);
    // false when it cannot be stored. `appliedTo`: the file the correction
    // has been applied to already, which its replay then passes over.
    virtual bool AddPatch(const char *, const char *, const BinaryFile * = nullptr) { return false; }
    // Reads the debug options file afresh: true when its section "info"
    // has the key, whose value is then in `value`.
    virtual bool GetDebugOption(const char *, String &) { return false; }
    // Opens the trace log that the debug option "trace" names, if any.
    virtual void OpenTraceLog() {}
    // Status field 1 := the message when given; fields 2 and 3 := the
    // analysis counters and the elapsed time.
    virtual void ShowAnalysisStatus(const char *message = nullptr) = 0;
    // Status field 2 := the message; field 3 := the elapsed time.
    virtual void ShowElapsed(const char *) {}
    // The signature files of the project's target, in order ("" for an
    // entry without text; none past the last).
    virtual int SignatureFileCount() const { return 0; }
    virtual const char *SignatureFilePath(int) const { return nullptr; }
    // Clears the done mark of every procedure of the list. Defined with
    // the procedure list and not virtual: the class's virtual table and
    // type information then need nothing of the decompiler.
    void ClearAnalysed(ProcList *procs);
};

// The installed services, or none (nothing is loaded, or a test runs
// without a project).
ProjectServices *GetProjectServices();
// Installs the services; none uninstalls. Returns the ones held before.
ProjectServices *SetProjectServices(ProjectServices *services);
