// Command: the base of the command language's verbs, and the global
// command list the executor looks them up in.
#pragma once

#include "foundation/String.h"

class TStream;
class Workspace;

// One verb of the command language: its name, a one-line help text and a
// view spec (empty, or a view type word, ":" and a view title) telling the
// executor where the output goes.
class Command {
public:
    // Copies the three texts and pushes the command at the head of
    // gCommandList.
    Command(const char *name, const char *help, const char *viewSpec);
    virtual ~Command();
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;

    // Runs the command with the rest of the line (modifiable, held by the
    // executor for the duration of the call). The workspace's output and
    // currentProject are set. False here; every command overrides it.
    virtual bool Execute(char *arguments, Workspace &workspace);

    // The first command of the list named exactly `name`, or none.
    static Command *Find(const char *name);

    String name;     // the command word
    String help;     // one-line help text
    String viewSpec; // where the output goes; empty for the caller's stream
    // Whether what the command writes into its view is made from the open
    // file (false for pages that belong to no file, such as the help).
    bool showsFile = true;

protected:
    // For commands whose body is not in this build: says so in the
    // workspace's output and fails.
    bool NotAvailable(Workspace &workspace);
};

// The answer of a command that needs an open file when there is none: the
// lines "No active file." and "Open a file before using this command." in
// `out` (a text view's lines, else the texts with line ends). False, the
// command's result.
bool AnswerNoFile(TStream *out);

// A node of the command list; nodes are never freed by the engine.
struct CommandListNode {
    CommandListNode *next;
    Command *command;
};

// All commands, newest first.
extern CommandListNode *gCommandList;

// Frees the list nodes, leaving the list empty (the commands stay).
void FreeCommandList();
