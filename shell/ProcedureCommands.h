// The procedure list, procedure facts and call tree commands ("showprocs",
// "procinfo", "proc-range", "calltree").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Address.h"
#include "shell/Command.h"

class ListView;
class Proc;
class ProcList;

// Fills the view "list:ProcInfo" with the procedure's facts: entry, name,
// sizes, call counts, flags, calling convention, register sets and the
// counters of its last decompilation.
void ShowProcInfo(Proc *proc, Workspace &workspace);
// After the project's main file has changed ("open", "close"): the
// procedure list, when its view exists, lists the procedures of the
// project now ("showprocs" again), and the procedure facts, when their
// view exists, show none (their header alone).
void RefreshProcedureViews(Workspace &workspace);

// The bytes a return of the procedure removes: the describing function's
// count when its convention has the callee clean up (the frame inference
// keeps it as the procedure's own), else without a function the
// procedure's own count when flag 0x4 is set, else 0. `removes` tells
// whether the procedure counts as removing its arguments.
int32_t CalleePopValue(const Proc *proc, bool *removes = nullptr);

// The rows of "showprocs" for the procedures of the list: "%d\t%s\t..."
// numbered from 0, a name cell only for a named procedure. Each row's data
// is the procedure's entry address (ProcListRowAddress reads it back), so
// that a menu action never follows a procedure the project has freed.
void FillProcList(ListView &view, const ProcList &procs);
// The entry address a row of FillProcList holds.
Address ProcListRowAddress(void *rowData);

// The menu action of "list:Procedures": items 0, 1 and 2 run "zav", "dis"
// and "hd" on the procedure now at the row's entry address, through the
// command view, and answer true; no such procedure (the file was closed or
// another opened) or any other item: false, nothing run.
bool ProcListMenuAction(void *context, int row, int item, void *rowData);

// The call tree's text has at most this many lines and bytes, whichever
// comes first (a cut line follows); names read from a file may be long.
constexpr size_t kMaxCallTreeLines = 1000000;
constexpr size_t kMaxCallTreeBytes = size_t(64) << 20;

// Appends the call tree of every procedure of the list without callers, in
// list order, then that of each procedure none of the trees before reaches,
// in list order: one "@zav ENTRY@NAME@()  // ENTRY" line per procedure
// (unnamed: "@zav ENTRY@ENTRY@()"), indented by 4 blanks per level up to
// 256, its callees below it; a procedure shared by several callers is
// printed under each, a callee already on the path is left out. The walk
// keeps its own stack. After `maxLines` lines the text ends with a line
// saying the tree was cut; so it does past kMaxCallTreeBytes. Answers
// whether it was cut.
bool AppendCallTree(const ProcList &procs, std::string &text, size_t maxLines = kMaxCallTreeLines);

// The "showprocs" command.
class ShowProcsCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "procinfo" command.
class ProcInfoCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "proc-range" command.
class ProcSetRangeCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "calltree" command.
class ShowCallTreeCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;

    std::string text; // the tree being built; emptied after each run
};
