// The decompilation commands ("zav", "decompile", "set-opt-level").
#pragma once

#include <cstdint>
#include <string>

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

    uint8_t dryRun = 0; // "-d": for one run, no file and no decompilation
};

// The "set-opt-level" command.
class SetOptLevelCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
