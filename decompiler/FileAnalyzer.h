// FileAnalyzer: the whole-file analysis of the project's main file, with the
// code walker it drives and the reading of jump tables.
#pragma once

#include <cstdint>

#include "decompiler/CodeWalker.h"
#include "foundation/Address.h"

class BinaryFile;
class IndirectJump;
class Proc;
class ProjectServices;

// One per project, living as long as the project. The last one built is
// the live analyzer, gFileAnalyzer.
class FileAnalyzer {
public:
    FileAnalyzer();
    ~FileAnalyzer();
    FileAnalyzer(const FileAnalyzer &) = delete;
    FileAnalyzer &operator=(const FileAnalyzer &) = delete;

    // Resets the walker.
    void Reset();

    // The project's main file (the analysis binds the walker to it), or
    // none.
    BinaryFile *GetFile() const;
    // The procedure of the main file whose entry is exactly the address.
    Proc *FindProc(Address address) const;

    // Reads the entries of the jump's table into its targets (and those of
    // the walker's indirect branch at the jump): 8-byte entries when the
    // file's processor has 8-byte pointers, else 4-byte ones, while an
    // entry lies in the file bytes of a mapped section and points into an
    // executable section, up to the next table's address (when `next` is
    // given) and at most `limit` entries (0: no limit). Sets `changed` when
    // a target was added. Always true.
    bool ReadJumpTable(IndirectJump *jump, BinaryFile *file, const IndirectJump *next, int32_t limit,
                       bool &changed);
    // Reads every table of the main file's indirect jumps, each up to the
    // next in table-address order; true when any table gave a new target.
    bool ResolveIndirectJumps();

    ProjectServices *project = nullptr; // set by the analysis
    CodeWalker walker;                  // bound to the main file
};

// The live analyzer: the last one constructed (none once it is destroyed).
extern FileAnalyzer *gFileAnalyzer;
