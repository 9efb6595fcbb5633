// CodeWalker: finds code by recursive descent from given addresses, records
// labels, branches and jump tables, marks decoded bytes in the sections'
// code maps, turns procedure entries into procedures and splits the walked
// code of every procedure into linked blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "decompiler/discovery/AddressMarks.h"
#include "decompiler/discovery/DecodedTable.h"
#include "decompiler/discovery/StringStarts.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/Address.h"
#include "foundation/GlobalAllocator.h"
#include "foundation/GrowableArray.h"
#include "foundation/PagedAddrTable.h"
#include "foundation/PoolAllocator.h"

class BinaryFile;
class InsnCode;
class Instruction;
class Processor;
class Section;

// The walker of the main file. Its records live in three pools and stay
// valid until Reset; what it found is read by the procedure pipeline, the
// listing and the status counters.
class CodeWalker {
public:
    // Start address of the exit block each procedure gets.
    static constexpr uint64_t kExitBlockAddress = 0xFFFFFFF;

    CodeWalker();
    ~CodeWalker();
    CodeWalker(const CodeWalker &) = delete;
    CodeWalker &operator=(const CodeWalker &) = delete;

    // Binds the walker to a file (resetting it first when it was bound).
    void SetFile(BinaryFile *file);
    BinaryFile *File() const { return file_; }
    // Drops every label, branch and block; the procedures' walker blocks
    // are valid again after the next BuildProcBlocks. The worklist, the
    // cross references and the code maps stay. The bound file is not
    // touched (it may be gone already).
    void Reset();

    // Walks everything reachable from the address; true when anything new
    // was recorded.
    bool Walk(Address start);
    bool WalkFrom(Address start) { return Walk(start); }
    // Carries on after jump tables gained targets, where a walk from
    // scratch would pass every indirect branch again: each one's records
    // give it their targets (queued and walked), and each one without a
    // record is recognised again against everything walked since. Only
    // for a walker whose blocks were not built since its reset (CanResume):
    // the calls the blocks mark as never returning change how a walk goes.
    // True when anything new was recorded.
    bool Resume();
    bool CanResume() const { return !blocksBuilt_; }
    // Records the address as a jump (kWalkLabelCode) or call
    // (kWalkLabelEntry) target and queues it when it has not been walked;
    // sets `changed` when its label is new or gains a flag.
    WalkLabel *QueueLabel(Address address, uint32_t kind, bool &changed);

    // A call through an import slot: the imported symbols get the slot as
    // their address.
    void MarkImportCall(const InsnCode &code);
    // A jump through an import slot (the jump names an import thunk) or
    // through a jump table (a new indirect-jump record and a data label at
    // the table); true when something was recorded.
    bool MarkImportJump(const InsnCode &code, Address jump);
    // A jump through a table (the instructions before it load an entry at
    // a scaled index): a new indirect-jump record with the table's entry
    // format and the count of its range check, and a data label at the
    // table; true when recorded.
    bool MarkTableJump(const Instruction &jump, Section *section);

    // A procedure for every entry label that has none; true when one was
    // entered in the symbol table by address.
    bool CreateProcs();
    // The block graphs of every procedure entry, and the entry and exit
    // blocks of every procedure.
    void BuildProcBlocks();
    // Marks every direct jump to a procedure entry (kWalkTailJump): the
    // procedure that makes it leaves through a tail call there, unless the
    // entry is its own; a conditional one gets its tail-call block
    // (WalkBranch::tailStub). A jump into a function's cold part is none.
    void MarkTailJumps();
    // Whether a symbol at the address names the cold part of a function
    // ("f.cold", "f.cold.2").
    bool IsColdPart(Address address) const;
    // Splits the code reachable from the entry into blocks.
    void BuildBlockGraph(Address entry);
    // Links the blocks reachable from the block by successor and
    // predecessor lists.
    void MarkReachableBlocks(WalkBlock *block);
    // Rebuilds the cross-reference table from the branches. The table is
    // filled when it is first read, or before the branches next change
    // (the walks, Resume, BuildProcBlocks, Reset, SettleXRefs): a run that
    // never lists cross references does not hold them.
    void ComputeXRefs();
    // Fills the cross-reference table ComputeXRefs asked for, from the
    // branches as they are now; code that changes branches outside the
    // walker calls it first.
    void SettleXRefs() const;

    WalkLabel *FindLabel(Address address) const;
    WalkBranch *FindBranch(Address address) const;
    // The block that starts at the address, or none.
    WalkBlock *FindBlock(Address address) const;
    // The addresses of the branches to the target, or none.
    const GrowableArray<Address> *FindXRefs(Address target) const;
    bool IsPendingLabel(Address address) const;
    void ClearBlockMarks();
    // Whether the address lies past the first byte of an instruction the
    // code map shows decoded: a symbol there labels a field of that
    // instruction (MinGW's pseudo-relocation symbols name the
    // displacement of a call), not code of its own.
    bool InsideDecodedInsn(Address address) const;
    // Whether the instructions decoded from `cursor` on (by the code map)
    // reach `at` at an instruction's start; true where the map does not
    // tell. The cursor moves on to the first instruction start at or past
    // `at` (where the map tells), so that ascending addresses from one
    // start are stepped over once.
    bool OnInsnChain(Address &cursor, Address at) const;

    // Shortest string (characters before the 0), less one, that a number
    // of an instruction names.
    static constexpr int kNamedStringAbove = 5;
    // The length of the instruction the walker decoded at the address (at
    // the alignment the code map shows) when none of the numbers it names
    // leads to a string (StringStarts, above kNamedStringAbove) and the
    // bytes it was decoded from lie wholly in the section's file bytes; 0
    // when the walker cannot tell (such an instruction is decoded again).
    int LengthNamingNoString(const Section *section, Address address) const;
    // The processor the walker's kept decodings come from.
    const Processor *DecodedBy() const { return decodedBy_; }

    void InsertLabel(WalkLabel *label) { labels.Insert(label->address, label); }
    void InsertBlock(WalkBlock *block) { blocks.Insert(block->start, block); }
    // New records from the pools (not entered in any table).
    WalkLabel *NewLabel(Address address, uint32_t flags);
    WalkBranch *NewBranch(Address from, Address next, uint32_t flags);
    WalkBlock *NewBlock(Address start);

    int LabelCount() const { return labels.GetCount(); }
    int BranchCount() const { return branches.GetCount(); }
    // Bytes handed out by the three pools.
    uint64_t PoolBytes() const;

    // Reads an unsigned word of 2, 4 or 8 bytes (the file's byte order) at
    // the address from the file bytes of the section that holds it; false
    // when no section holds all of the word in file bytes. The file
    // position is restored.
    static bool ReadFileWord(BinaryFile *file, Address address, int size, uint64_t &value,
                             Section **section = nullptr);
    // The imported name when the address is an import slot ("__imp__"
    // plus the name) outside executable code, or none. A direct call or
    // jump there is MinGW's pseudo-relocated reference to the import: the
    // start-up code rewrites its displacement to reach what the slot
    // holds, so it goes through the slot.
    static const char *ImportSlotTarget(const BinaryFile &file, Address address);

    PagedAddrTable branches; // WalkBranch records by instruction address
    PagedAddrTable labels;   // WalkLabel records
    PagedAddrTable blocks;   // WalkBlock records by start
    PagedAddrTable xrefs;    // per target, a GrowableArray<Address> of branch addresses (owned)

private:
    // The executable section holding file bytes at the address; none ends
    // the path. An address the processor cannot execute from (off its
    // instruction alignment) has none.
    Section *CodeSectionAt(Address address);
    // Whether the address keeps the processor's instruction alignment. An
    // address off it is no procedure entry, label or walk start: only
    // data or padding decoded as code leads there.
    bool Aligned(Address address) const;
    // Instructions the table recognition looks back over.
    static constexpr size_t kTableWindow = 48;
    // Instructions RegisterValueBefore looks at.
    static constexpr int kBaseWalk = 400;

    // The steps of a walk: the start label, one path, and what ends or
    // continues a path (a return, a direct transfer, an indirect one).
    void BeginWalk(Address start, bool &changed);
    void WalkPath(Address cur, bool &changed);
    // Whether the invalid instruction `insn` starts a run of kInvalidRun
    // invalid ones in its section (data or padding read as code), which
    // ends the path before it.
    bool StartsInvalidRun(const Instruction &insn, Section *section);
    void WalkReturn(const Instruction &insn, Section *section, bool &changed);
    // True when the path goes on after the call or jump.
    bool WalkTransfer(Instruction &insn, Section *section, bool &changed);
    // True when the branch was recorded before.
    bool WalkDirect(const Instruction &insn, uint32_t flags, Section *section, bool &changed);
    void WalkIndirect(const Instruction &insn, uint32_t flags, Section *section, bool &changed);
    // Decodes the instruction at the address (a length of 0 becomes 1).
    // A control transfer, or any instruction with `keep`, is kept decoded
    // for the walks that come to it again.
    bool DecodeAt(Address address, Section *section, Instruction &insn, bool keep = false);
    // The addresses of the instructions the code map shows before the
    // jump, nearest first (back to a return or a byte not decoded, at most
    // kTableWindow).
    void WindowStarts(const Instruction &jump, Section *section, std::vector<Address> &starts);
    // The decoded instruction the code map shows ending where `cur`
    // starts; false when none does.
    bool InsnBefore(Address cur, const Section *section, Address &previous) const;
    // The constant every path that reaches the instruction at `at` sets
    // the register (a root) to, found by walking back over its
    // predecessors (falling through, or jumping there directly or through
    // a table) up to the nearest instruction on each path that writes it,
    // at most kBaseWalk instructions; false when a path comes from a
    // procedure's entry or from no known code, sets another value or
    // passes a call that may change the register.
    bool RegisterValueBefore(int root, Address at, int64_t &value);
    // The instructions at those addresses decoded, in address order (up to
    // one that does not decode), then the jump.
    void CollectWindow(const Instruction &jump, Section *section, const std::vector<Address> &starts,
                       std::vector<Instruction> &window);
    void Push(Address address);
    Address Pop();
    void ClearXRefs();
    // ComputeXRefs ran and the table is not filled yet.
    mutable bool xrefsPending_ = false;
    // Links one block to its successors; pushes the unvisited ones.
    void LinkSuccessors(WalkBlock *block, std::vector<WalkBlock *> &stack);

    // Runs the worklist until it is empty.
    void Drain(bool &changed);
    // Notes for LengthNamingNoString what the processor tells of the numbers
    // of the instruction it has just decoded from `fetched` bytes.
    void NoteNumbers(const Instruction &insn, const Section *section, int fetched);

    BinaryFile *file_ = nullptr;
    Section *lastSection_ = nullptr;
    bool blocksBuilt_ = false; // BuildProcBlocks ran since the last reset
    // What decoding gave at an address, kept across Reset: each restart of
    // the analysis walks the same code, and a walk decodes every control
    // transfer it meets again (the code map passes over the others). Only
    // the fields the walk reads are kept; the bytes are read again.
    DecodedTable decoded_;
    // Per jump the table recognition found none for, the window it looked
    // at (the address of its first instruction and its count) and the
    // addresses the code map gave for it (a hash of them and their count): the
    // same window, of the same bytes, gives none again, and the same
    // addresses decode to the same window. Kept as decoded_ is.
    // A miss that asked for a base register's value may turn into a table
    // once the walk knows more ways to the jump: `jumpsSeen` is
    // jumpsAdded_ when it was looked at (0 when it asked nothing).
    struct TableMiss {
        std::pair<uint64_t, size_t> looked;
        std::pair<uint64_t, size_t> mapped;
        uint64_t jumpsSeen = 0;
    };
    std::unordered_map<uint64_t, TableMiss> tableMisses_;
    const Processor *decodedBy_ = nullptr; // the processor they were decoded by
    // Per section, a bit per byte of its file bytes: an instruction starts
    // there that names no string. Kept across Reset as the code maps are.
    std::unordered_map<const Section *, std::vector<uint64_t>> namesNoString_;
    const Section *noStringSection_ = nullptr; // the section of noStringBits_
    std::vector<uint64_t> *noStringBits_ = nullptr;
    std::unique_ptr<StringStarts> strings_; // of the bound file, made on first use
    GrowableArray<Address> worklist_;     // used as a stack
    std::unordered_set<uint64_t> queued_; // the addresses in the worklist
    // Every branch and block made since the last reset (the blocks with
    // the exit blocks), destroyed by Reset. Kept in vectors: they grow with
    // the file, and growing by a fixed step would copy them over and over.
    // Their room is not cleared (every entry is pushed before it is read):
    // on a large file they grow to megabytes, copied at each doubling.
    std::vector<WalkBranch *, UnclearedAllocator<WalkBranch *>> madeBranches_;
    // The jumps walked to a label, direct or through a table (a jump found
    // again after a table gained targets may be noted twice): each note
    // names the jump and the label's note before it (its number plus one;
    // 0 for none). jumpsAdded_ counts the notes since the walker was made.
    struct JumpNote {
        Address from;
        uint32_t earlier;
    };
    std::vector<JumpNote, UnclearedAllocator<JumpNote>> jumpNotes_; // pushed before read, as above
    // Table jumps whose base register's value was found while code was
    // still queued: that code may reach the jump with another value, so
    // they are recognised again once the worklist is empty.
    std::vector<Address> deferredTables_;
    uint64_t jumpsAdded_ = 0;
    void NoteJump(Address from, WalkLabel *to);
    // BuildBlockGraph's work stack and split addresses, kept between calls.
    std::vector<Address> splitStack_;
    AddressMarks splitDone_;
    std::vector<WalkBlock *, UnclearedAllocator<WalkBlock *>> madeBlocks_; // as madeBranches_
    PoolAllocator labelPool_;
    PoolAllocator branchPool_;
    PoolAllocator blockPool_;
};
