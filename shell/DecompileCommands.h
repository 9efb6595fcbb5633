// The decompilation commands ("zav", "decompile", "set-opt-level").
// Their bodies arrive with the code they show; until then each says so
// and fails.
#pragma once

#include "shell/Command.h"

// The "zav" command.
class ZavCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "decompile" command.
class DecompileCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "set-opt-level" command.
class SetOptLevelCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
