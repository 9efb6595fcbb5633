// The hex dump command ("hd").
// Their bodies arrive with the code they show; until then each says so
// and fails.
#pragma once

#include "shell/Command.h"

// The "hd" command.
class HexDumpCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
