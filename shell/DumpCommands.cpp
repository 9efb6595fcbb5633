// The file-structure dump commands ("pe-dump", "mac-dump", "elf-dump").
#include "shell/DumpCommands.h"

#include "binfile/ElfDump.h"
#include "binfile/MacFile.h"
#include "binfile/PeDump.h"
#include "shell/Workspace.h"

// Passes the argument text, the active file and the output stream to RunPeDump; the command's
// result is whatever that call returns.
bool PEDumpCommand::Execute(char *arguments, Workspace &workspace)
{
    return RunPeDump(arguments, workspace.activeFile, workspace.output);
}

bool MacDumpCommand::Execute(char *arguments, Workspace &workspace)
{
    // Unlike the other two dump commands, this passes the output stream by reference, so
    // workspace.output is dereferenced here and must not be null.
    return RunMacDump(arguments, workspace.activeFile, *workspace.output);
}

bool ELFDumpCommand::Execute(char *arguments, Workspace &workspace)
{
    return RunElfDump(arguments, workspace.activeFile, workspace.output);
}
