// The file-structure dump commands ("pe-dump", "mac-dump", "elf-dump").
// Their bodies arrive with the code they show; until then each says so
// and fails.
#pragma once

#include "shell/Command.h"

// The "pe-dump" command.
class PEDumpCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "mac-dump" command.
class MacDumpCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "elf-dump" command.
class ELFDumpCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
