// The procedure list, procedure facts and call tree commands ("showprocs",
// "procinfo", "proc-range", "calltree").
// Their bodies arrive with the code they show; until then each says so
// and fails.
#pragma once

#include "shell/Command.h"

// The "showprocs" command.
class ShowProcsCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "procinfo" command.
class ProcInfoCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "proc-range" command.
class ProcSetRangeCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "calltree" command.
class ShowCallTreeCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
