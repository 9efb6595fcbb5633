// The file-structure dump commands ("pe-dump", "mac-dump", "elf-dump").
#include "shell/DumpCommands.h"

#include "binfile/ElfDump.h"
#include "binfile/PeDump.h"
#include "shell/Workspace.h"

bool PEDumpCommand::Execute(char *arguments, Workspace &workspace)
{
    return RunPeDump(arguments, workspace.activeFile, workspace.output);
}

bool MacDumpCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool ELFDumpCommand::Execute(char *arguments, Workspace &workspace)
{
    return RunElfDump(arguments, workspace.activeFile, workspace.output);
}
