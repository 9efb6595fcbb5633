// HelpCommand: "help", the command table as HTML or, with "-v", in the
// machine-readable form an external front end reads.
#pragma once

#include "shell/Command.h"

// Lists every command in list order.
class HelpCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
