// Register uncoloring: the reference record of one register's pass, the
// one scan of a procedure's statements that tells, for every register that
// no other register contains, where it is read and written and whether it
// may be given temporaries at all, and the uncolorer that holds one run's
// state. The renaming mode reads the same scan.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ir/FlatMap.h"

class BasicBlock;
class ExprNode;
class ExprTree;
class Location;
class Proc;
class Processor;
class Statement;

// Flags of a register reference.
enum RegRefFlags : uint16_t {
    kRefRead = 0x1,      // the statement reads the register
    kRefWrite = 0x2,     // it writes it
    kRefJoined = 0x4,    // its read was reached by two webs
    kRefLabel = 0x8,     // the start of a block
    kRefJump = 0x10,     // a goto, conditional goto or return
    kRefKeepUse = 0x20,  // the read cannot be renamed (a call's input, a bare return)
    kRefKeepDef = 0x40,  // the write cannot be renamed (a call changes the register)
    kRefNarrowRead = 0x80,   // the read is of the low part that a write fills whole
    kRefNarrowWrite = 0x100, // the write is of that low part (and fills the register)
    kRefPartRead = 0x200,    // the read is of another part (a byte, a word, a high byte)
    kRefPartWrite = 0x400,   // the write is of such a part: the rest of the register is read
                             // and kept (flagged kRefRead as well)
};

class Register;

// The position of a register's lowest bit in the register at the end of
// its chain (each register's offset counts from its container's most
// significant end); -1 for a chain that does not fit.
int RegisterLowBit(const Register *reg);

// One reference of the register being processed.
struct RegRef {
    BasicBlock *block = nullptr;
    Statement *statement = nullptr;  // none for a label
    ExprTree *tree = nullptr;
    int16_t reg = -1;                // register number; -1 for labels and jumps
    uint16_t flags = 0;              // RegRefFlags
    int32_t defWeb = 0;              // web of the write; 0 none
    int32_t useWeb = 0;              // web of the read; 0 none
    int32_t entry = -1;              // the statement's scan entry; -1 for a label
    int32_t blockIndex = 0;          // position of the block in the procedure's list
};

// What one statement does, as the scan saw it.
struct ScannedStatement {
    BasicBlock *block = nullptr;
    Statement *statement = nullptr;  // none for a block's unwritten fall-through jump
    int32_t blockIndex = 0;
    uint16_t control = 0;        // kRefJump for a goto, conditional goto or return
    uint8_t rootKind = 0;        // kind of the root (kExprGoto, kExprCondGoto, kExprReturn...)
    bool paramCopy = false;      // one of the uncolorer's parameter copies
    int32_t firstTarget = 0;     // jump targets (block positions) in RegisterScan::targets
    int32_t targetCount = 0;
};

// A register's access by one statement.
struct RegisterAccess {
    int32_t entry;   // the ScannedStatement
    uint16_t flags;  // kRefRead, kRefWrite, kRefKeepUse, kRefKeepDef
};

// One walk over every statement of the procedure, made before the passes.
// Statements that neither jump, return nor refer to a register get no
// entry. A register is unsafe to split (unsafe[r]) when a statement writes
// it through a narrower register of its chain, unless that is the
// destination of the root assignment or pop and the part is the low part
// that a write fills whole or, in an assignment whose value makes no call,
// a byte-aligned part of 8, 16 or 32 bits (kRefPartWrite: the write reads
// the rest of the register and keeps it); names it as a base of a
// register-plus-offset place, writes it other than as the destination of
// the root assignment or pop, or writes through a node that another
// statement also names (two
// statements reading through one node are noted in sharedReads). An
// assembly statement reads and writes every register its instruction may
// touch (every one, unless it is of a kind that names them all), and its
// webs keep the register. A block that falls through to a block other than the next
// one of the list ends in an entry of its own, a jump without a statement.
// The procedure as a whole is not split when a statement is a structured
// one or a jump's target is not a block of the procedure.
class RegisterScan {
public:
    // The register chains of the processor; nothing scanned yet.
    RegisterScan(Proc &proc, Processor *cpu);
    // The walk over the procedure's statements; `paramCopies` (none
    // outside the uncoloring) are the statements noted as parameter copies.
    void ScanProcedure(const std::unordered_set<const Statement *> *paramCopies = nullptr);

    // The register that contains `number` and no other contains it.
    int Root(int number) const;
    // Whether `number` is a register that no other contains.
    bool IsRoot(int number) const { return number >= 0 && number < nRegs && Root(number) == number; }
    // The flags a statement's tree gives each root register, added to
    // `out` (by root number; the roots met listed in `touched`). The root
    // assignment's or pop's register destination is a write; `entry`
    // tells statements apart for the shared-node check (-1: no check).
    void ScanTree(ExprNode *root, std::vector<uint16_t> &out, std::vector<int> &touched, int entry);

    int nRegs = 0;
    bool splittable = true;                          // the procedure may be split at all
    bool onlyExpressions = true;                     // every statement is an expression statement (no assembly)
    std::vector<ScannedStatement> entries;           // in block and statement order
    std::vector<int32_t> targets;                    // block positions of jump targets
    std::vector<std::vector<RegisterAccess>> byRegister; // per root register, in entry order
    std::vector<uint8_t> unsafe;                     // per register number
    // Per root register: pairs of statements (entries) that read it
    // through one shared node. Their reads must fall in one web, else the
    // register is not split.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> sharedReads;
    std::vector<std::vector<int32_t>> controlByBlock; // per block position: its jump and return entries

    // Whether `number` is the low part of its root that a write fills
    // whole (so the root's web may be renamed through it).
    bool HoldsWholeRoot(int number) const;
    // Whether `number` is a part of its root of 8, 16 or 32 bits on a byte
    // boundary, which a split can write on its own (into the rest of the
    // root's value, or as a narrow value when nothing reads the rest).
    bool IsWritablePart(int number) const;

    // The root registers an assembly statement reads or writes, where its
    // instruction names them all (an x86 instruction of a known kind, with
    // the flags and the x87 stack besides): false when any may be.
    bool AssemblyRegisters(const Statement *s, std::vector<uint8_t> &named) const;

private:
    void MarkUnsafe(int number);
    // Flags for register reads and writes of a call node.
    void ScanCall(const ExprNode *call, std::vector<uint16_t> &out, std::vector<int> &touched);
    void Add(int root, uint16_t flags, std::vector<uint16_t> &out, std::vector<int> &touched);

    Proc &proc_;
    Processor *cpu_;
    std::vector<int> roots_;                                   // per register number: its root
    // Register node -> the first entry that names it, and whether it wrote
    // the register there.
    FlatMap<const ExprNode *, std::pair<int32_t, bool>> registerNodes_;
    // Per root register: it is loaded with an imported function; a call
    // is made through it. A register with both is not split.
    std::vector<uint8_t> importLoads_;
    std::vector<uint8_t> callsThrough_;
};

// One run of the register uncoloring over a procedure (see
// RegisterUncolor.cpp and RegisterWebs.cpp): the parameter copies it added,
// the scan, and the reference list, the webs met at a read, the labels
// entered with each web and the web counter of the register being
// processed. Made for one run; nothing of it outlives the run.
class RegisterUncolorer {
public:
    // The register chains of the processor; nothing added or scanned yet.
    RegisterUncolorer(Proc &proc, Processor &cpu);
    RegisterUncolorer(const RegisterUncolorer &) = delete;
    RegisterUncolorer &operator=(const RegisterUncolorer &) = delete;
    ~RegisterUncolorer();

    // The parameter copies, the scan, every register but the stack
    // pointer split into its webs, the copies left as "r = r" emptied and
    // the trace dump. Answers how many registers were split.
    int Run();

private:
    // "REG = REG(parameter)" at the front of the entry block for each
    // parameter held in a register (the last parameter first).
    void AddParameterCopies();
    // One register: references, clean-up, webs, joining, renaming; 1 when
    // the register was split.
    int UncolorRegister(int reg);
    // Whether each web the register may have keeps its name (so it is
    // not split), as its accesses alone tell.
    bool KeepsEveryWeb(int reg) const;
    // Empties the parameter copies left as "r = r" after the passes.
    void DropIdentityCopies();
    // The reference list of one register (labels, jumps, returns and the
    // statements reading or writing it).
    void CollectRegisterRefs(int reg);
    // The labels and jumps every reference list holds, made once.
    void MakeControlRefs();
    // Removes jump references that change nothing; see RegisterUncolor.cpp.
    void CleanupJumps();
    // Clean-up rule nothing calls: jumps to a label whose block starts by
    // writing the register (or returning without reading it) go.
    bool RemoveJumpsToWrittenLabel();
    // The position of the statement's reference in the list; -1 none.
    int FindStatementRef(const Statement *statement) const;
    // Numbers the webs from reference `first` on, starting with `web`.
    void NumberRegisterWebs(int first, int web);
    // Empties the set of labels entered with a web, choosing its form.
    void PrepareVisitedLabels();
    // Notes label reference `label` entered with `web`; false when it was.
    bool VisitLabel(int32_t label, int32_t web);
    bool VisitLabelInMap(int32_t label, int32_t web);
    // Merges the webs that meet at a read.
    void JoinRegisterWebs();
    // A procedure a library prototype describes: the web of what the
    // register holds on entry, when that is a declared parameter and the
    // web has no write but the parameter copy, reads the parameter by name
    // (the copy then assigns the register itself and goes). Answers that
    // web, which keeps its register; 0 when nothing was named.
    int32_t NamePrototypeParameterWeb(int reg);
    // Gives each web of the register its own temporary; 1 when it did.
    int RenameRegisterWebs(int reg);
    // The steps of RenameRegisterWebs, over what it knows of each web.
    struct WebPlan;
    // The references that read or write the register, in list order: not
    // the labels and bare jumps, which the steps after the numbering pass
    // over (for (const RegRef &ref : Accesses())).
    class AccessRange {
    public:
        class Iterator {
        public:
            Iterator(const std::vector<RegRef> &refs, const int32_t *at) : refs_(refs), at_(at) {}
            const RegRef &operator*() const { return refs_[static_cast<size_t>(*at_)]; }
            Iterator &operator++()
            {
                ++at_;
                return *this;
            }
            bool operator!=(const Iterator &other) const { return at_ != other.at_; }

        private:
            const std::vector<RegRef> &refs_;
            const int32_t *at_;
        };
        AccessRange(const std::vector<RegRef> &refs, const std::vector<int32_t> &indices)
            : refs_(refs), indices_(indices)
        {
        }
        Iterator begin() const { return Iterator(refs_, indices_.data()); }
        Iterator end() const { return Iterator(refs_, indices_.data() + indices_.size()); }

    private:
        const std::vector<RegRef> &refs_;
        const std::vector<int32_t> &indices_;
    };
    AccessRange Accesses() const { return AccessRange(refs_, accessRefs_); }
    // The webs in use, those that keep the register and the parts written
    // alone; false when a read no walk reached leaves the register as it is.
    bool NoteWebWrites(WebPlan &plan) const;
    // The webs that hold the value of the part written alone only.
    void FindNarrowWebs(WebPlan &plan, int reg) const;
    // The rest a part write puts its part into, and the webs that keep the
    // register because that rest is some other value.
    void KeepWebsWithOtherRest(WebPlan &plan) const;
    // The sizes of the register's temporaries.
    void ChooseTempSizes(WebPlan &plan, int reg);
    // Keeps the webs read through a part their temporary cannot give.
    void KeepWebsWithUnreadableParts(WebPlan &plan, int reg) const;
    // Whether renaming the webs gives the register any new name.
    bool WorthRenaming(const WebPlan &plan, int reg) const;
    // A temporary for each renamed web.
    void MakeWebTemps(WebPlan &plan);
    // Puts the temporaries into the references' trees.
    void RenameWebReferences(const WebPlan &plan, int reg);
    // The part of a reference's statement that reads the register: the
    // value of a register assignment (none for a pop), else the whole
    // statement.
    ExprNode *ReadPart(const RegRef &ref) const;
    // How a part of the register is read from a temporary of `bytes`
    // bytes: it is the temporary, it is a byte, word or double word inside
    // it, or it cannot be read from it.
    enum PartRead { kPartNone, kPartWhole, kPartExtract };
    PartRead PartOfTemp(const Location *part, int bytes) const;
    // Every location node reading register `reg` (or a register inside
    // it) in the tree gets `location` as its place; a part narrower than
    // the temporary becomes its value read out of it. With `heldPart` (a
    // register number; -1 none) the temporary holds that part alone, and
    // only the part's nodes take it.
    void RenameRegister(int reg, ExprNode *tree, Location *location, int heldPart = -1);
    // The register a part-writing reference assigns; -1 none.
    int PartWritten(const RegRef &ref) const;
    // Whether the reference reads nothing of register `reg` but part `part`
    // through nodes of its own (a read with no node, a call's input or a
    // bare return, reads more).
    bool ReadsOnlyPart(const RegRef &ref, int reg, int part) const;
    // A new location of register `reg` of `bytes` bytes.
    Location *RegisterLocation(int reg, int bytes);
    // "(rest & ~(MASK << LOW)) | ((value & MASK) << LOW)": `value` put into
    // `part` of a register value `rest` of `bytes` bytes.
    ExprNode *PutPart(ExprNode *rest, ExprNode *value, const Register *part, int bytes);
    // Writes the heading and (while tracing) the reference list.
    void DumpRegisterRefs(const char *heading) const;
    // The label number of the block an unwritten fall-through jump goes to.
    int FallTargetNumber(int32_t entry) const;

    Proc &proc_;
    Processor &cpu_;
    RegisterScan scan_;
    std::unordered_set<const Statement *> paramCopies_; // made by AddParameterCopies
    std::vector<RegRef> refs_;                          // of the register being processed
    // The reference list of a register the procedure never names: every
    // label and every jump and return, in list order; per scan entry, the
    // position in it before which that entry's reference stands (its own
    // position when it jumps). Made with the first register's list, after
    // the scan, whose entries and the block list stay as they are for the
    // rest of the run.
    std::vector<RegRef> controlRefs_;
    std::vector<int32_t> controlPos_;
    bool controlRefsMade_ = false;
    std::vector<std::pair<int32_t, int32_t>> joins_;    // {lower web, higher web}
    FlatMap<uint64_t, bool> visited_;                   // label reference << 32 | web (never 0)
    // The same set as visitedBits_ (bit block position * visitedStride_ +
    // web) when the blocks times the webs the register can have are few
    // against its references; visitedStride_ is 0 while visited_ is used.
    std::vector<uint64_t> visitedBits_;
    size_t visitedStride_ = 0;
    std::vector<int32_t> labelRef_;                     // per block position: its label reference
    // The references that are neither labels nor bare jumps, in list
    // order; made with labelRef_ once the jumps are cleaned up.
    std::vector<int32_t> accessRefs_;
    std::vector<int16_t> partSizeOf_; // per root register: its part that fills it whole (bytes); -2 none, -1 not looked up
    std::unique_ptr<WebPlan> plan_;   // kept from register to register for its room
    int32_t webCounter_ = 0;
    int32_t namedWeb_ = 0;   // of the register being processed: read by a prototype's parameter name
    bool prototype_ = false; // a library prototype describes the procedure
};
