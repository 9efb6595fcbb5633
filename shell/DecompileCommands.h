// The decompilation commands ("zav", "decompile", "set-opt-level").
#pragma once

#include <cstdint>
#include <string>

#include "shell/Command.h"

class BinaryFile;
class Proc;

// The instruction set of the code at a procedure's entry when the file's
// processor does not decode it ("Thumb" on ARM), or none: such a procedure
// is listed but not decompiled.
const char *UndecodedInsnSetOf(const Proc &proc, const BinaryFile &file);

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
