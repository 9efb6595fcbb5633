// The procedure list, procedure facts and call tree commands ("showprocs",
// "procinfo", "proc-range", "calltree").
// Their bodies arrive with the code they show; until then each says so
// and fails.
#pragma once

#include "shell/Command.h"

class Proc;

// Fills the view "list:ProcInfo" with the procedure's facts: entry, name,
// sizes, call counts, flags, calling convention, register sets and the
// counters of its last decompilation.
void ShowProcInfo(Proc *proc, Workspace &workspace);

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
