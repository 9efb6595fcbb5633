// FileAnalyzer: the live analyzer, its look-ups and the jump-table reader.
#include "decompiler/discovery/FileAnalyzer.h"

#include <unordered_set>

#include "binfile/BinaryFile.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/Section.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "decompiler/discovery/TableJump.h"
#include "foundation/PagedAddrTable.h"
#include "ir/ProjectServices.h"
#include "processors/Processor.h"

FileAnalyzer *gFileAnalyzer = nullptr;

FileAnalyzer::FileAnalyzer() { gFileAnalyzer = this; }

FileAnalyzer::~FileAnalyzer()
{
    if (gFileAnalyzer == this)
        gFileAnalyzer = nullptr;
}

void FileAnalyzer::Reset()
{
    // The procedures' blocks and walker blocks name the walker's records,
    // which the reset frees.
    if (BinaryFile *file = walker.File()) {
        if (ProcList *procs = file->symbols.Procs()) {
            for (Proc *proc : procs->items) {
                proc->FreeAnalysis();
                proc->entryWalkerBlock = nullptr;
                proc->exitWalkerBlock = nullptr;
            }
        }
    }
    walker.Reset();
    signatures.Clear();
}

BinaryFile *FileAnalyzer::GetFile() const
{
    ProjectServices *services = project ? project : GetProjectServices();
    return services ? services->MainFile() : nullptr;
}

Proc *FileAnalyzer::FindProc(Address address) const
{
    BinaryFile *file = GetFile();
    ProcList *procs = file ? file->symbols.Procs() : nullptr;
    return procs ? procs->FindByAddress(address) : nullptr;
}

bool FileAnalyzer::ReadJumpTable(IndirectJump *jump, BinaryFile *file, const IndirectJump *next, int32_t limit,
                                 bool &changed)
{
    // A call destination has no table to read.
    if (!jump || !file || jump->callDest)
        return true;
    // The entry format: absolute addresses, or signed offsets from the
    // table or from the global-offset-table pointer.
    const int pointerSize = file->processor && file->processor->pointerSize == 8 ? 8 : 4;
    int size = pointerSize;
    bool relative = false;
    Address base;
    switch (jump->mode) {
    case 1: size = 8; break;
    case 2: case 3: case 4:
        size = jump->mode == 2 ? 2 : jump->mode == 3 ? 4 : 8;
        relative = true;
        base = jump->table;
        break;
    case 5:
        size = 4;
        relative = true;
        base = GotPointerOf(*file);
        break;
    case kJumpModeCode: size = 4; break;
    default: break; // "a4" and unknown formats: pointer-size addresses
    }
    // Targets are added at most once: the lists are looked up through sets.
    std::unordered_set<uint64_t> known;
    for (Address target : jump->targets)
        known.insert(target.Value());
    // Only an indirect branch takes table targets: the walker gives such a
    // branch the targets of every record at its address, so a re-walk
    // finds nothing new here. The walker's branches are those of its own
    // file: a table of another file does not touch them.
    WalkBranch *branch = walker.File() == file ? walker.FindBranch(jump->jump) : nullptr;
    if (branch && !(branch->flags & kWalkIndirect))
        branch = nullptr;
    // Cross references still to be filled are those of the targets before
    // the ones added here.
    if (branch)
        walker.SettleXRefs();
    std::unordered_set<uint64_t> branchKnown;
    if (branch)
        for (Address target : branch->targets)
            branchKnown.insert(target.Value());

    // A count the user gave bounds every read of the table.
    if (limit <= 0 && jump->countGiven)
        limit = jump->entryCount;
    // Else the range check that guards the jump.
    if (limit <= 0 && jump->rangeCount > 0)
        limit = jump->rangeCount;
    Address entry = jump->table;
    int32_t count = 0; // entries taken
    for (;;) {
        const Section *section = file->FindSectionByAddress(entry);
        if (!section || !(section->flags & (kSectRead | kSectWrite | kSectExecute)))
            break;
        // Entries come from the section's file bytes only: a zero-fill
        // section, or the end of the file bytes, ends the table.
        uint64_t word = 0;
        if (!CodeWalker::ReadFileWord(file, entry, size, word))
            break;
        // A table of branch instructions: the jump lands on the entry.
        if (jump->mode == kJumpModeCode)
            word = entry.Value();
        else if (relative) {
            const int64_t offset = size == 2 ? static_cast<int16_t>(word)
                                   : size == 4 ? static_cast<int32_t>(word)
                                               : static_cast<int64_t>(word);
            word = base.Value() + static_cast<uint64_t>(offset);
            if (pointerSize == 4)
                word &= 0xFFFFFFFF;
        }
        Address target(word);
        const Section *holder = file->FindSectionByAddress(target);
        if (!holder || !(holder->flags & kSectExecute))
            break;
        if (known.insert(word).second && jump->targets.Append(target))
            changed = true;
        if (branch && branchKnown.insert(word).second && branch->targets.Append(target))
            changed = true;
        ++count;
        Address following = entry + size;
        if (following < entry)
            break; // the table runs off the top of the address space
        entry = following;
        if (next && entry >= next->table)
            break;
        if (limit > 0 && count >= limit)
            break;
    }
    if (count > jump->entriesRead)
        jump->entriesRead = count;
    if (!jump->countGiven)
        jump->entryCount = count;
    return true;
}

bool FileAnalyzer::ResolveIndirectJumps()
{
    BinaryFile *file = GetFile();
    if (!file)
        return false;
    // The records again, by table address.
    PagedAddrTable byTable;
    IndirectJumpTable &jumps = file->symbols.indirectJumps;
    for (AddrLocation *at = jumps.First(); at; at = jumps.Next(at))
        for (AddrLocation *record = at; record; record = record->chain)
            if (record->data)
                byTable.Insert(static_cast<IndirectJump *>(record->data)->table, record->data);

    bool changed = false;
    for (AddrLocation *at = byTable.First(); at; at = byTable.Next(at)) {
        AddrLocation *following = byTable.Next(at);
        for (AddrLocation *record = at; record; record = record->chain) {
            AddrLocation *next = record->chain ? record->chain : following;
            ReadJumpTable(static_cast<IndirectJump *>(record->data), file,
                          next ? static_cast<const IndirectJump *>(next->data) : nullptr, 0, changed);
        }
    }
    return changed;
}
