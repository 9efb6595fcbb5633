// The symbol, string, type and jump-table list commands ("showsyms",
// "strings", "type-tree", "jumptbls"): hypertext lists of what the symbol
// tables and the analysis hold, and the definition of a jump table.
#pragma once

#include "shell/Command.h"

// The "showsyms" command: the main file's symbols, then its variables, by
// address, numbered in one count.
class ShowSymbolsCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "strings" command: the strings the analysis found in every file.
class StringsCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "type-tree" command: a named type and the types it is built on,
// innermost first.
class ShowTypeTreeCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "jumptbls" command: without options the jump tables of every file;
// with "-j", "-t", "-n" (and "-m", "-f") it defines a table and reads its
// entries.
class JumpTablesCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
