// The decompilation commands ("zav", "decompile", "set-opt-level").
#pragma once

#include <cstdint>
#include <string>

#include "shell/Command.h"

// The text of "decompile"'s file: the hypertext markup removed. A link
// ("@", command, "@", visible text, "@") leaves its visible text; "@@"
// anywhere, inside a link too, is one literal "@"; an "@" with no second
// one on its line stays; an "@" whose command runs to the end of the text
// ends it.
void StripLinkMarkup(const char *text, std::string &out);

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
