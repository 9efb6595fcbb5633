// The symbol, string, type and jump-table list commands ("showsyms",
// "strings", "type-tree", "jumptbls").
// Their bodies arrive with the code they show; until then each says so
// and fails.
#pragma once

#include "shell/Command.h"

// The "showsyms" command.
class ShowSymbolsCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "strings" command.
class StringsCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "type-tree" command.
class ShowTypeTreeCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "jumptbls" command.
class JumpTablesCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
