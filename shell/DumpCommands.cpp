// The file-structure dump commands ("pe-dump", "mac-dump", "elf-dump").
#include "shell/DumpCommands.h"

#include "binfile/ElfDump.h"
#include "shell/Workspace.h"

bool PEDumpCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool MacDumpCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool ELFDumpCommand::Execute(char *arguments, Workspace &workspace)
{
    return RunElfDump(arguments, workspace.activeFile, workspace.output);
}
