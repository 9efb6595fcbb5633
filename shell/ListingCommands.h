// The disassembly listing and file map commands ("dis", "targetmap",
// "filemap").
#pragma once

#include "foundation/Address.h"
#include "foundation/GrowableArray.h"
#include "foundation/String.h"
#include "shell/Command.h"

// The "dis" command: a page of the disassembly listing of the active file
// in its view, with the page commands, the context menu and the address
// of every line.
class DisasmCommand : public Command {
public:
    // The most recently run "dis" command object, whose lines the menu
    // action acts on; none before the first run.
    static DisasmCommand *current;

    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;

    uint8_t showOffsets = 1;          // file-offset column; cleared by "-no"
    uint8_t showAddresses = 1;        // address column; cleared by "-na"
    uint8_t showBytes = 1;            // instruction-byte column; cleared by "-nb"
    uint8_t showSource = 1;           // source lines; cleared by "-ns"
    uint8_t showMicrocode = 0;        // intermediate code; set by "-m"
    GrowableArray<Address> lineAddresses; // per line of the last page: its instruction's address
    String carriedOptions;            // the options put into every command the page makes
    Workspace *workspace = nullptr;   // of the last run, for the menu action
};

// The text of the listing's context menu, one "label\thelp\n" per item.
extern const char kDisasmContextMenu[];

// The line that the context-menu item runs for a listed address: "%s -a %s"
// with the item's command word (its blank included) and the address text,
// and for "add-proc-dest" the address once more. False for an item outside
// 0 to 6.
bool MakeDisasmMenuLine(int item, Address address, String &line);

// The menu action of the listing view: runs the item's line for the
// instruction of the line in the command view. False for a line without an
// address or an unknown item.
bool DisasmMenuAction(void *context, int line, int item, void *rowData);

// The "targetmap" command.
class TargetMapCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};

// The "filemap" command.
class FileMapCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;
};
