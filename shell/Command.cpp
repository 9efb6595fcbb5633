// The command base and the command list.
#include "shell/Command.h"

#include <cstring>

#include "shell/CommandTable.h"
#include "shell/PageOutput.h"
#include "shell/Workspace.h"

CommandListNode *gCommandList = nullptr;

Command::Command(const char *name, const char *help, const char *viewSpec)
    : name(name), help(help), viewSpec(viewSpec)
{
    CommandListNode *node = new CommandListNode;
    node->next = gCommandList;
    node->command = this;
    gCommandList = node;
}

Command::~Command() {}

bool Command::Execute(char *, Workspace &) { return false; }

Command *Command::Find(const char *name)
{
    // Builds the command table on the first lookup, so commands are found even when nobody
    // registered them first; later calls return at once.
    RegisterCommands();
    if (!name)
        return nullptr;
    // The list runs newest first, so with a duplicate name the command built last is the one
    // returned.
    for (CommandListNode *node = gCommandList; node; node = node->next) {
        Command *command = node->command;
        // A name with no text buffer is passed over before the string compare.
        if (command && command->name.HasBuffer() && !std::strcmp(command->name.Text(), name))
            return command;
    }
    return nullptr;
}

bool Command::NotAvailable(Workspace &workspace)
{
    TStream &out = *workspace.output;
    // The workspace's output must be set, as it is during Execute; the false result makes the
    // command fail.
    out << name.Text() << ": this command is not available in this build yet.\n";
    return false;
}

bool AnswerNoFile(TStream *out)
{
    WriteLineText(out, "No active file.");
    WriteLineText(out, "Open a file before using this command.");
    return false;
}

void FreeCommandList()
{
    // Only the nodes are freed: the commands they point to are the table's statics and stay.
    while (gCommandList) {
        CommandListNode *next = gCommandList->next;
        delete gCommandList;
        gCommandList = next;
    }
}
