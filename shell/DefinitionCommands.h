// The annotation and definition commands ("add-code-label", "add-proc",
// "add-proc-dest", "add-comment", "def-segment", "def-cpu", "def-func",
// "load-types", "welcome-page").
// Each records its correction in a command section of the project and
// applies it, or applies a recorded line when replayed with "-z".
#pragma once

#include "shell/Command.h"

// The "add-code-label" command.
class AddCodeLabelCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "add-proc" command.
class AddProcCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "add-proc-dest" command.
class AddProcDestCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "add-comment" command.
class AddCommentCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "def-segment" command.
class DefineSegmentCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "def-cpu" command.
class DefineCPUCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "def-func" command.
class DefineFuncCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "load-types" command.
class LoadTypesCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "welcome-page" command.
class WelcomeCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
