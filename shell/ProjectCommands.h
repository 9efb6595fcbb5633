// The file and project commands ("open", "close", "update-project", "trace",
// "load-project", "save-project").
#pragma once

#include <cstdint>

#include "shell/Command.h"

class BinaryFile;
class Project;

// The "open" command: loads an executable into the project and runs the
// road from format detection to the first listing.
class FileOpenCommand : public Command {
public:
    using Command::Command;
    // Argument text: ["-z"] ["-n"] path, the options only in that order.
    bool Execute(char *arguments, Workspace &workspace) override;
    // Runs the per-file analysis of the project on the file last handed
    // over (analysedProject, analysedFile).
    void Analyze();

    Project *analysedProject = nullptr; // not owned
    BinaryFile *analysedFile = nullptr; // not owned
    uint8_t analysing = 0;              // set while Analyze runs
    uint8_t analyse = 0;                // set by every "open", cleared by "-n"
};

// The project file name of an opened path: the output directory, then the
// path's file name with its extension replaced by "zpj" (".zpj" appended
// when it has none).
void MakeProjectFileName(const char *outputDir, const char *path, String &result);

// The first listing after "open": "dis" at the first symbol named "main",
// "_entry_", "WinMain" or "DllMain" (tried in that order), else "dis -a"
// at the file's first symbol address.
void MakeFirstListingLine(BinaryFile &file, String &line);

// The "close" command.
class CloseCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "update-project" command.
class UpdateProjectCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "trace" command.
class TraceCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "load-project" command.
class LoadProjectCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "save-project" command.
class SaveProjectCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
