// The disassembly listing and file map commands ("dis", "targetmap",
// "filemap").
// Their bodies arrive with the code they show; until then each says so
// and fails.
#pragma once

#include "shell/Command.h"

// The "dis" command.
class DisasmCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "targetmap" command.
class TargetMapCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "filemap" command.
class FileMapCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
