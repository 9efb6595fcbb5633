// The file and project commands ("open", "close", "update-project", "trace",
// "load-project", "save-project").
// "open" arrives with the format readers' analysis; until then it says so
// and fails.
#pragma once

#include "shell/Command.h"

// The "open" command.
class FileOpenCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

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
