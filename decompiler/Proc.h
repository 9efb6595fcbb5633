// Proc: one procedure of the main file found by code discovery: its symbol
// identity, parameters and locals, the register sets and stack sizes of its
// calling convention, its callers and callees, and the walker blocks its
// code starts and ends with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binfile/Symbol.h"
#include "decompiler/ProcAnalysis.h"
#include "decompiler/ProcList.h"
#include "decompiler/ProcVariables.h"
#include "foundation/Address.h"
#include "foundation/GrowableArray.h"
#include "foundation/NameTable.h"
#include "ir/ProcContext.h"
#include "ir/Statistics.h"

class AddrLocation;
class AddrRange;
struct AddressAnswers;
class BasicBlock;
class BinaryFile;
class BitSet;
class CallingConvention;
class DataFlow;
class DominatorAnalysis;
class ExprNode;
class ExprTree;
class Function;
class InsnCode;
class Location;
struct PointerPlaces;
struct PointerTypeMemo;
struct NotedPlaces;
class PoolAllocator;
class Statement;
class StatementList;
struct StructScope;
struct StructureState;
class Type;
class TStream;
struct WalkBlock;
struct WalkBranch;

// Proc::flags bits.
enum ProcFlags : uint32_t {
    kProcIndirectCalls = 0x1,     // makes indirect calls
    kProcIndirectJumps = 0x2,     // has indirect jumps with unresolved targets
    kProcCalleePops = 0x4,        // a return removes returnPopBytes bytes of arguments
    kProcAssembly = 0x8,          // assembly procedure
    kProcFrameless = 0x10,        // the frame is addressed through the stack pointer
    kProcCallKnown = 0x20,        // parameters and register sets are known
    kProcHasConvention = 0x40,
    kProcBareReturn = 0x80,       // a return without a stack-release operand was seen
    kProcMixedReturns = 0x100,    // returns release different byte counts
    kProcRestart = 0x200,         // the pipeline must start again from the intermediate code
};

// Proc::resultCandidates bits.
enum ResultCandidate : uint8_t {
    kResultInInteger = 0x1, // the integer result register is left written
    kResultInFloat = 0x2,   // the floating-point result register is left written
    kResultInPair = 0x4,    // both registers of the 8-byte result pair are left written
};

// Proc::resultReads bits.
enum ResultRead : uint8_t {
    kReadsIntegerResult = 0x1, // a caller reads the integer result register after the call
    kReadsFloatResult = 0x2,   // a caller reads the floating-point result register
    kIgnoresFloatResult = 0x4, // a caller writes the floating-point one before any read
    kReadsSecondResult = 0x8,  // a caller reads the second register of the result pair
};

// A data range the user gave a procedure ("proc-range").
struct ProcDataRange {
    uint8_t set = 0;
    int32_t offset = 0;
    int32_t length = 0;
};

// A procedure: a Symbol of kind kSymProc at its entry address. The file's
// procedure list owns it.
class Proc : public Symbol {
public:
    // Statements of the procedure by block and index within the block.
    using CallStatements = std::vector<std::pair<BasicBlock *, int>>;

    // A procedure at the entry, without name, blocks, convention or file.
    explicit Proc(Address entry);
    // Drops the analysis (blocks included) and deletes the register sets;
    // the analysis' pools and dominator analysis, and every variable the
    // procedure made, go with its members.
    ~Proc() override;

    Address Entry() const { return GetAddress(); }
    const Symbol *DescribingFunction() const override;

    // Gives the procedure its identity from the file's symbols at the entry
    // (a declared function there, else the first symbol there) and enters
    // it by address where needed; true when it was entered by address.
    bool BindSymbol(BinaryFile *file, Address entry);

    // Call graph: the other procedure once, the branch's address once.
    void AddCallee(Proc *callee, const WalkBranch *branch);
    void AddCaller(Proc *caller, const WalkBranch *branch);
    void AddCallSite(Address address);

    // The registers a call of this procedure reads / changes / leaves its
    // result in, as its callers see them. Each clears the set first. With
    // a convention, the changed ones are the convention's that the code
    // may write (writtenRegs) or leaves its result in.
    void GetInputRegs(BitSet &set) const;
    void GetChangedRegs(BitSet &set) const;
    void GetOutputRegs(BitSet &set) const;
    // The program's own procedure that a declared function describes (its
    // debug information): the one at the function's address, with the
    // function's convention; none for a function without one there (an
    // import) or whose procedure has no convention (its own register sets
    // then stand for the declaration's, which the call keeps).
    static Proc *Describing(const Function *function, const BinaryFile *file);
    // The registers the procedure's own code leaves its result in (what a
    // return of its own reads), before any window renaming.
    void GetOwnOutputRegs(BitSet &set) const;
    // Whether register `reg` is among those.
    bool IsOwnOutput(int reg) const;
    // Where the procedure's own code leaves an integer result: the
    // processor's result location, named as this procedure's window names
    // it (SPARC's %i0 after a save, where its callers read %o0); false
    // where the processor names none or the window cannot name it.
    bool OwnReturnLocation(Location &out) const;
    // Notes in resultsRead the procedures whose result a call reads: with
    // `liveSets`, the statements of a call with the result register in
    // their live-out set (the data flow of the inference holds them);
    // without, those after which ResultMayBeReadAfter says so. `calls`,
    // when given, lists every statement that holds a call (the others are
    // not walked).
    void NoteResultsRead(bool liveSets, const CallStatements *calls = nullptr);
    // The statements whose tree holds a call, in block and statement order.
    void FindCallStatements(CallStatements &calls) const;
    // Whether the code after statement `index` of `block` may read the
    // integer result register before writing it (also where that cannot be
    // told within a bounded look ahead).
    bool ResultMayBeReadAfter(BasicBlock *block, int index) const;
    // Whether every path after statement `index` of `block` writes the
    // integer result register or returns before anything reads it: a
    // result read there is only passed on by the returns.
    bool ResultOnlyReturnedAfter(BasicBlock *block, int index) const;
    // Whether the code after statement `index` of `block` certainly reads
    // register `root` (a widest alias) before writing it on some path: a
    // register pushed there and read after the push is an input the
    // procedure also saves (ARM's "push {r0, lr}; bl __cmpdf2").
    bool RegisterReadAfter(BasicBlock *block, int index, int root) const;
    // Sets or clears resultUnread of each procedure from its callers'
    // resultsRead (after the inference of all of them). A caller that only
    // passes the result on reads it when its own result is read.
    static void MarkUnreadResults(const std::vector<Proc *> &procs);
    // Whether a statement of the blocks leaves through a jump to a
    // computed place that is no jump table (a stub jumping through an
    // import slot, a tail call through a register): what runs there, and
    // so what it reads and changes, is not known here.
    bool LeavesThroughComputedJump() const;
    // Whether the file names the entry as a stub through which callers
    // reach an imported function (whatever its own code does: a MIPS
    // lazy-binding stub calls the resolver, which goes on to the import).
    bool IsImportStub() const;

    // The walker block reachable from the entry block that covers the
    // address, or none.
    WalkBlock *FindWalkerBlock(Address address) const;
    // Whether the walker block ends with a jump to the entry of another
    // procedure (a tail call): what follows there is that procedure's
    // code, not this one's, and the block leaves this procedure. The
    // tail-call block of a conditional one does; the block ending with the
    // conditional jump does not (it goes on at the fall-through).
    bool TailJumpsOut(const WalkBlock *walk) const;
    // The block of this procedure that the walker's successor `next` of
    // `from` stands for: `next` itself, or, for the taken side of a
    // conditional jump to another procedure's entry, the jump's tail-call
    // block (WalkBranch::tailStub), which none when the walker made none.
    WalkBlock *SuccessorInProc(const WalkBlock *from, WalkBlock *next) const;

    // --- Blocks (ProcBlocks.cpp) ---
    // A new block for the walker block, owned through allBlocks.
    BasicBlock *NewBasicBlock(WalkBlock *walkerBlock);
    // Makes blocks (entry block first, the others by start address, the
    // exit block last), their edges, entryBlock, exitBlock, blockCount,
    // codeSize and the covered ranges, from the walker's block graph.
    void BuildBlocks();
    // What BuildBlocks leaves after FreeAnalysis (blockCount, codeSize and
    // the covered ranges), from the walker's block graph, without making
    // the blocks: for a procedure whose blocks are built again before
    // anything reads them. Called right after FreeAnalysis.
    void MapBlocks();
    // codeSize := the bytes of the walker blocks of allBlocks.
    void ComputeCodeSize();
    // Drops the analysis as a whole (ProcAnalysis::Reset): the data flow,
    // the dominator analysis's loops, intervals and block array, every
    // block, the records of every pool (the names the locations hold freed
    // first), `locations` and the access tables. blocks and outputBlocks
    // are emptied; entryBlock and exitBlock become none. blockCount, the
    // covered ranges, maxTemp, the variables and the register sets stay.
    void FreeAnalysis();
    // Detaches the block from its neighbours and makes every block of
    // `blocks` forget it in its dominator data; it stays in allBlocks.
    void RemoveBlock(BasicBlock *block);
    // Indexes `blocks` by number and by start address for FindBlock and
    // FindBlockByAddress. BuildBlocks calls it; code that renumbers blocks
    // or replaces blocks in place calls it again (a change of the block
    // count alone makes the look-ups search).
    void IndexBlocks();
    // Blocks of the current build, each searched from the last: by
    // number, by the start of its walker block, by a walker block covering
    // the address. None when absent (always after FreeAnalysis).
    BasicBlock *FindBlock(int number) const;
    BasicBlock *FindBlockByAddress(Address address) const;
    BasicBlock *FindBlockContaining(Address address) const;
    // Whether a code block of the last build covered the address; kept
    // after FreeAnalysis (the exit block holds no code and counts not).
    bool HoldsAddress(Address address) const;
    // The disjoint address ranges [start, end) of the last build's code
    // blocks, ascending.
    const std::vector<std::pair<uint64_t, uint64_t>> &CoveredRanges() const { return covered_; }

    // The procedure as a link that runs "zav" on it: "@zav NAME@NAME@";
    // a name holding "@" links by address ("@zav ADDRESS@NAME@", the
    // name's "@" doubled); unnamed: "@zav ADDRESS@FUNCTION@" with the
    // describing function's name, else "@zav ADDRESS@LADDRESS@" (the
    // address without "0x").
    void PrintLink(TStream &out) const;

    // --- Pools and factories (ProcPools.cpp) ---
    // Records from the procedure's pools (made on first use), released
    // together by FreeAnalysis.
    ExprNode *NewExprNode(uint32_t kind);
    Location *NewLocation(uint32_t kind);
    // A temporary numbered one above maxTemp (which becomes its number).
    Location *NewTempLocation();
    Location *NewLocationAt(uint32_t kind, Address address);
    ExprTree *NewExprTree(ExprNode *root);
    // The tree of one instruction's micro-code; when building throws, no
    // record is taken and the exception passes on.
    ExprTree *NewExprTreeFrom(InsnCode &code);
    Statement *NewStatement(int32_t kind);
    // An empty list owned by the statement; its item array is freed when
    // the analysis is dropped.
    StatementList *NewStatementList(Statement *owner);
    // A goto statement whose tree is one label node of that number.
    Statement *NewGoto(int32_t label);
    // A statement of that kind (a label or a goto) at the address whose
    // tree is one label node of that number (StructureHelpers.cpp).
    Statement *NewLabelStatement(int32_t kind, int32_t label, Address address);
    // Address 0, not translated, length 1, no micro-instructions; made in
    // the analysis' arena and freed with it (FreeAnalysis); null when
    // there is no memory.
    InsnCode *NewInsnCode();
    // The context the expression and statement code reaches this
    // procedure's pools, file and statistics through.
    ProcContext &Context();
    // Bytes the pools hand out plus one block record per block made.
    uint64_t MemoryUsage() const;

    // --- Location bookkeeping (ProcPools.cpp) ---
    // A temporary widens [minTemp, maxTemp]; the equal entry of
    // `locations` gains a use, or a new entry with one use is appended.
    void NoteLocation(Location *location);
    // NoteLocation for the Location of a location node (kExprParamLocation,
    // kExprLocation); answers the node.
    ExprNode *NoteLocationNode(ExprNode *node);
    // A copy of `tree` (ExprNode::CopyTree, shared nodes copied once) whose
    // location nodes are noted.
    ExprNode *CopyNotedTree(const ExprNode *tree);
    // The last equal entry loses one use (not below 0).
    void RemoveLocation(const Location *location);
    // Removes the last local whose first location equals it and sets the
    // use count of the last equal entry to 0.
    void RemoveUse(const Location *location);

    // --- Intermediate code (ProcCode.cpp) ---
    // Runs the build's table of steps in order (ProcCode.cpp; their names:
    // BuildStepNames, ProcPipeline.h), with a trace dump after the
    // statements, the memory references, the control flow and the
    // intervals.
    void BuildIR();
    // Clears the type of every variable the procedure made and gives
    // `locals` back the list the last inference left (KeepInferredLocals);
    // without one, unlists the locals made for temporaries (no location,
    // or a temporary first). Deletes nothing.
    void ResetVariables();
    // The types the last type analysis gave the variables of its procedure
    // last until any procedure's next analysis starts: what the callers of
    // that procedure, or its own next run, make of it must not depend on
    // whether it was decompiled before. NoteTypedVariables marks this
    // procedure as the one whose variables hold them.
    void NoteTypedVariables();
    static void ForgetTypedVariables();
    // Drops the mark when it names this procedure (which is going).
    void DropTypedMark() const;
    // One InsnCode per instruction of every block, from the processor's
    // GenerateCode (the temporary counter reset first).
    void TranslateInstructions(BinaryFile *binary);
    // The instructions of a floating-point register stack translated again
    // with the stack's depth before each, when the code fixes one at every
    // such instruction (SolveFloatStackDepths): its registers are then named
    // by their place and a push or pop moves no value. `floatCode` holds
    // each such instruction with the file offset of its bytes.
    void NameFloatStack(Processor &cpu, BinaryFile &binary,
                        const std::vector<std::pair<InsnCode *, uint32_t>> &floatCode);
    // GOT-slot operands (kLocGotSlot) become constants read at gp plus their
    // offset, when the file has a GOT and a section holds the slot.
    void ResolveGotReferences(InsnCode &code, BinaryFile *binary);
    // Reads of the processor's entry-address register in the entry block,
    // before the block writes it, become the constant entry address (the
    // value the calling rules put there): the register is no input.
    void SubstituteEntryAddress(const Processor &cpu);
    // A call of a procedure that only loads its return address into a
    // register and returns (Processor::ReturnAddressFetchRegister) is
    // that register's assignment of the address after the call.
    void FetchReturnAddress(InsnCode &code, BinaryFile &binary, Processor &cpu);
    // A direct call or jump to an import slot (CodeWalker::ImportSlotTarget)
    // goes through the slot: its target becomes the slot's memory.
    void ReachThroughImportSlot(InsnCode &code, const BinaryFile &binary, Processor &cpu);
    // A direct call or jump to a stub of one of the file's own exports
    // (SymbolTable::OwnExportOfStub) is one of the export itself.
    void ReachOwnExport(InsnCode &code, const BinaryFile &binary, Processor &cpu);
    // Whether the block ends in a jump that leaves the procedure and is no
    // jump table (a tail call, a stub's jump through its import slot).
    static bool EndsInTailJump(const BasicBlock *block);
    // Such a jump at a block's end becomes a call of its target followed
    // by a return, the block leading to the exit block.
    void TailJumpsToCalls();
    // The statements of the tail-call block of a conditional jump to
    // another procedure's entry: the call of that procedure and a return.
    void FillTailCallBlock(BasicBlock *block);
    // One statement per InsnCode: an expression statement, or an assembly
    // statement for an instruction without micro-code.
    void BuildStatements();
    // Memory references become explicit dereferences (MemoryRefToDeref)
    // and every location is noted in `locations`; goto roots get size 32.
    void MarkMemoryReferences();
    //   loc (memory flag)  =>  *(T *)loc   T the file's type of the size;
    // the Location keeps the former size and becomes a 4-byte pointer.
    // `memo` (none: not kept) keeps the pointer types found, by size, for
    // the next references of the same step; `noted`, within
    // MarkMemoryReferences, finds the place's entry where it can.
    ExprNode *MemoryRefToDeref(ExprNode *node, PointerTypeMemo *memo, NotedPlaces *noted = nullptr);
    // NoteLocation within MarkMemoryReferences, a register or temporary
    // counted at the entry `noted` holds for it.
    void NoteLocationOnce(Location *location, NotedPlaces &noted);
    // Branch and call targets that start a block become label nodes (the
    // entry block: this procedure's symbol); jump-table targets too.
    void ResolveBranchTargets();
    // Runs the dominator analysis (made on first use) over the blocks and
    // traces the intervals.
    void ComputeIntervals();

    // --- Printing (ProcPrintC.cpp) ---
    // The whole procedure: prototype, declarations, blocks in printing
    // order, braces, as PrepareOutput (ProcPipeline.h), run before it,
    // decided them. Answers 0.
    int Print(TStream &out);
    // "PREFIXTYPE NAMESUFFIX" padded to 40 columns, then with a line end
    // "   // LOCATION" per location and the line end.
    void PrintVariableDecl(const Variable *variable, TStream &out, const char *prefix, const char *suffix,
                           const char *lineEnd);
    // The blocks in printing order: depth first from the first block, the
    // last successor taken first.
    void OrderBlocks(GrowableArray<BasicBlock *> &list);
    // While tracing: the heading, then the procedure printed in list order
    // with block labels.
    void TraceDump(const char *heading);
    // TraceDump with "%d: %s" of the step counter and the text; the
    // counter counts every call.
    void TraceStep(const char *text);

    // --- Calling-convention and frame inference (ProcFrameInference.cpp) ---
    // From the procedure's own code: the register sets, the stack
    // parameters "_a%d" and locals "_v%d", the stack sizes and flags 0x10
    // and 0x20; register parameters "r%d" first. False (nothing changed)
    // when the procedure has no blocks. The analysis stays for the caller
    // to drop; the data-flow object it made is deleted. When a step
    // throws, the former facts come back, the analysis is dropped and the
    // exception passes on.
    bool InferCallingConvention();
    // Where the convention keeps no home slots (System V x86-64): whether
    // the procedure stores the argument registers from a position past the
    // first on, each at its place in an area whose address it takes (the
    // register save area va_start points at).
    // `named` (when given) gets the position of the first further one:
    // the named register arguments come before it.
    bool SavesFurtherRegisters(CallingConvention &cc, Processor &cpu, const std::vector<int64_t> &addressed,
                               const std::vector<std::pair<int64_t, int>> &stored, int *named = nullptr) const;
    // Whether the procedure stores every register argument from a
    // position past the first on into its home slot (Win64) and takes the
    // address of the first of those slots (va_start), from the offsets
    // whose address is taken and the registers stored at offsets (alias
    // roots): variadic, its callers pass what they set up. Where the convention
    // keeps no home slots, SavesFurtherRegisters. False with a prototype.
    bool SpillsFurtherArguments(const std::vector<int64_t> &addressed,
                                const std::vector<std::pair<int64_t, int>> &stored, int *named = nullptr) const;
    // The registers the entry block pushes, each with the offset of its
    // slot from the stack pointer at entry (ARM's "push {r0-r3}" keeping
    // the argument registers next to the stack arguments), added to
    // `stored`.
    void NoteEntryPushes(std::vector<std::pair<int64_t, int>> &stored) const;
    // The argument slots a tail call passes on to a procedure that takes
    // stack arguments: this procedure's parameters too, though it does
    // not read them itself (added to `slots` where none lies).
    void AddTailCallSlots(GrowableArray<Location *> &slots);
    // Notes in keptJumps_ the conditional tail jumps taken with the stack
    // pointer away from its entry value (by the statements' stack
    // offsets), and all of them where a return is reached away from it;
    // true when it noted one.
    bool KeepJumpsOffTheEntryStack();
    // Every procedure of the file by depth-first id, deepest first.
    void InferAllCallingConventions();
    // Spreads the block's exit offsets to its successors, depth first.
    void PropagateStackOffsets(BasicBlock *block);
    // Rewrites the frame address into the address of a local or parameter
    // (or of its member) at the slot; true when one matched.
    bool LocationToVariable(ExprNode *node, const Location *slot);
    bool MatchVariableLocation(ExprNode *node, const Location *slot, Variable *variable);
    // The member, array element or member of a member of the struct
    // variable (of `type`, aliases resolved) at the byte offset, for an
    // access of `bytes` (0: unknown); none when no member starts there.
    ExprNode *MemberAccess(Variable *variable, const Type *type, uint32_t offset, int64_t bytes);
    // Whether the variable is one of the describing function's parameters
    // or variables.
    bool DeclaredHere(const Variable *variable) const;
    // The address-constant scan of each block for a procedure with
    // indirect jumps or calls; changes nothing and answers false.
    bool ScanAddressConstants();
    // --- Register usage (ProcRegisterUsage.cpp, ProcResultRegisters.cpp) ---
    // firstAccess and lastAccess over the blocks, then the four register
    // sets from them. With `calls`, also the statements whose tree holds a
    // call, as FindCallStatements finds them in the trees it leaves.
    void ComputeRegisterUsage(CallStatements *calls = nullptr);
    // The result registers of `outputRegs` where the procedure's code
    // leaves a value in the floating-point result register
    // (`resultCandidates`): that register when its callers read it after
    // calling (`resultReads`), or when no caller writes it first and the
    // integer result register is no candidate; the integer register when
    // both are candidates and callers read it or neither.
    void ResolveResultRegisters();
    // For each call of a procedure with a floating-point result
    // candidate: whether the statements after the call read the integer
    // or the floating-point result register, or write the latter before
    // any read; noted in the callee, whose result registers are resolved
    // again.
    void NoteCallResultReads();
    // For each call of a procedure that leaves both registers of the
    // 8-byte result pair written (kResultInPair): whether the statements
    // after the call read the second one; such a callee returns the pair
    // (pairResult), both registers its outputs.
    void NoteCallPairReads();
    // Both registers of the result pair made outputs, and the pair the
    // result, when the procedure leaves both written and a caller reads
    // the second after calling it.
    void NotePairOutputs();
    // "r%d" parameters for the input registers, in register order, ahead
    // of the stack parameters.
    void AddInputRegisterParameters();
    // A variable "r%d" in the register (a copy of `location` when given),
    // owned by the procedure, in no list.
    Variable *AddRegisterParameter(int reg, const Location *location = nullptr);

    // --- Variables (ProcVariables.cpp) ---
    // A variable named `name` at a copy of `place`, owned by the procedure
    // until it is swept or the procedure goes, in no list. The only maker
    // of the procedure's variables.
    Variable *NewVariable(const char *name, const Location &place);
    // Whether the procedure made the variable (the describing function's
    // are not its own).
    bool OwnsVariable(const Variable *variable) const { return variables_.Owns(variable); }
    // Takes the variable out of `locals` (its last entry); it stays alive
    // until the next sweep.
    void RemoveLocal(Variable *variable);
    // Deletes the variables the procedure made that neither `params`,
    // `locals` nor the inferred locals hold. Only while no statement can
    // name them: at the start of BuildIR and with the procedure.
    void SweepVariables();
    // Keeps `locals` as the list each later run starts from (the frame
    // inference's result).
    void KeepInferredLocals();

    // --- The pipeline (ProcDecompile.cpp) ---
    // Runs the steps the level enables on the procedure of `file` (the
    // debug option "level" overrides it); the temporary counter, the
    // current procedure and the restart flag are restored also when an
    // exception passes. Always true.
    bool Decompile(BinaryFile *file, int32_t level);
    // The restartable sequence of steps for the level (0 to the highest
    // built).
    void RunSteps(int32_t level);
    // Fills stats with the node counts of every expression and the labels
    // and gotos of the entry block (ProcExpressions.cpp).
    void CollectStatistics();

    // --- Statement and node collections (ProcExpressions.cpp) ---
    // Every statement, nested ones included (else list, then body, depth
    // first); the list's count.
    int CollectCalls(GrowableArray<Statement *> &list);
    // Every node of every expression statement's tree, pre-order; the
    // list's count.
    int BuildCallTree(GrowableArray<ExprNode *> &list);

    // --- Level-1 steps (ProcIdioms.cpp) ---
    // The realigned prologue of a main (the stack pointer rounded down, the
    // return address copied, the caller's stack pointer kept in a
    // register) and its epilogue become an ordinary frame; true when found.
    bool RemoveStackRealignment();
    // A register pushed last among the entry's pushes only to keep the
    // stack aligned (clang's "push rax" ... "add rsp, 8; pop rbx; ...")
    // becomes the allocation it is: sp = sp - 8. True when found.
    bool RemovePaddingPush();
    // Pops that read words a store or pushes of other sizes left at the
    // stack's top (a value moved between kinds of register through the
    // stack) become loads, and those pushes stores (ProcStackTransfers.cpp).
    // The count of statements changed.
    int ReadBackStackTransfers();
    // The realignment and the padding push above, then self-operations: a
    // statement whose root becomes the constant 0 goes.
    void TranslateIdioms();
    // Location nodes that name procedures, functions, variables and strings
    // become symbol, string, member and cast nodes. `locations` is emptied
    // first unless `keepLocations` (the levels below the expression
    // propagation keep the temporaries' use counts for their declaration).
    void LocationsToSymbols(bool keepLocations = false);
    // The rewrite of one tree (children first); the new root. `answers`,
    // when given, holds what the addresses met so far in one pass were
    // named: they are not asked again.
    ExprNode *LocationToSymbol(ExprNode *node, AddressAnswers *answers = nullptr);
    // A node naming what lies at the address, or none.
    ExprNode *AddressToNode(Address address);
    // What AddressToNode names `offset` bytes inside a variable that is no
    // struct, or a data label: an element of an array, else the address
    // plus the offset (a variable without a size, and a label, reach to
    // the next symbol of their data section); none outside it.
    ExprNode *InsideVariable(Symbol *variable, Address address, uint64_t offset);
    // What AddressToNode may take beyond the symbols and recorded strings
    // (set by ConstantsToSymbols around its look-ups, by the constant's
    // use): addresses inside variables and data labels, strings no
    // instruction's text named.
    // (ProcAnalysis::addressNaming holds them.)
    enum : uint8_t { kNameInside = 1, kNameUnlistedStrings = 2 };
    // A string at the address of a read-only data section that no
    // instruction's text named (the word of a literal pool, an address
    // built from two halves), entered in the file's ranges; none when the
    // bytes there are no string starting after a 0.
    AddrRange *UnlistedStringAt(Address address);
    // Makes `node` a cast of the address of `target` to a pointer to `type`
    // ("char *" when none).
    void MakeAddressCast(ExprNode *node, ExprNode *target, Type *type);
    // The file's pointer type to `type`, made on first use.
    Type *PrintType(Type *type);
    // Calls of functions and procedures with results become assignments of
    // the result register; bare returns return it.
    void AssignCallResults();

    // --- Addresses known late (ProcAddresses.cpp) ---
    // Loads of words the file fixes (read-only, not an import slot) become
    // the words, then constants that name something at their address
    // become what they name (AddressToNode), in every expression.
    void AddressesToSymbols();
    // The same over one tree, `lowest` the lowest section start (a
    // constant below it is named only where it is read as a pointer),
    // `places` the registers and temporaries the procedure's statements
    // read as pointers (a constant given to one is an address; none: no
    // such places); the new root. `bounds`, when given, takes the calls
    // and comparisons of the new tree in pre-order (where AddressesToSymbols
    // names the ends of objects once every tree is named).
    ExprNode *ConstantsToSymbols(ExprNode *root, uint64_t lowest, const PointerPlaces *places,
                                 std::vector<ExprNode *> *bounds = nullptr);
    // An assignment of a load from a fixed word to an integer register or
    // temporary takes the word instead; true when it did.
    bool FoldConstantLoad(ExprNode *assign);
    // The word of 4 or 8 bytes at the address when a mapped section that
    // is not writable holds it in the file and no import slot lies there.
    bool ReadConstantWord(Address address, int size, int64_t &value);
    // A constant as an address of the processor's pointer width.
    uint64_t AddressBits(int64_t value) const;
    // The lowest start address of a mapped section other than 0.
    uint64_t LowestSectionStart() const;

    // --- Simplifications (ProcIdioms.cpp) ---
    // Constant operands folded in every statement root; a root that
    // becomes the constant 0 goes, as in TranslateIdioms.
    void FoldConstants();
    // The select idiom and identity removal on the trees of expression,
    // return, if, loop, switch and case statements.
    void SimplifyStatements();
    // A tail call whose result the next statement returns (x = f(...);
    // return x, both made from one jump) becomes return f(...).
    void ReturnTailCallResults();
    // Statement::Simplify on every statement (not part of the pipeline).
    void SimplifyAllStatements();
    // char-pointer offsets into members in every statement root (not part
    // of the pipeline).
    void ResolveCharPtrMembers();

    // --- Propagation steps (ProcPropagation.cpp, ProcWideArguments.cpp) ---
    // Each makes a new DataFlow in `dataFlow` (the former one deleted) in
    // its mode, runs it and dumps the procedure under its trace heading;
    // the answer is the run's (1: the restart flag was set).
    // `unknownCallsGiven`: the statements are those ComputeRegisterUsage
    // left (it gave the unknown callees' arguments already).
    int PropagateTemps(bool unknownCallsGiven = false);
    // Only the first step of a propagation run: the call arguments of
    // declared callees (and what they note in those callees), when a call
    // of a procedure declared to remove its arguments has it note them.
    // `calls`, when given, lists every statement that holds a call. True
    // when it ran (and may have changed the statements).
    bool AssignDeclaredCallArguments(const CallStatements *calls = nullptr);
    int PropagateExpressions(int32_t level);
    int RenameVariables();
    // A stub that jumps on through memory (`jumpsOut`) with a prototype
    // passes its parameters on: its one call, without arguments, gets the
    // prototype's parameters as arguments. Answers whether it did.
    bool ForwardStubArguments();
    // Arguments pushed as two words where the callee takes one 8-byte
    // parameter (a double on 32-bit x86): the pair becomes one argument,
    // the 8-byte variable its two halves read or the constant they make.
    // Answers how many pairs were joined (ProcWideArguments.cpp).
    int JoinWideArguments();
    // Joins the argument words of a struct passed by value into one
    // argument where the callee's declaration takes a struct there: the
    // struct variable they read whole, else the struct made of them
    // (ProcStructArguments.cpp). Answers the number of calls changed.
    int JoinStructArguments();
    // A struct parameter whose declaration places it at the address a
    // register brings in (the caller's copy PowerPC's and SPARC's ABIs
    // pass) is read by name where the body reads through that register:
    // "*(r + 4)" becomes "p.b", "r" "&p" (ProcStructArguments.cpp).
    // Answers the number of reads named.
    int NameStructParametersAtAddress();
    // An argument that is the address of a struct variable's first member
    // where the callee takes a pointer to that struct (or the buffer of a
    // struct it returns) passes the struct's address: make_pair(&(p.a), x)
    // becomes make_pair(&p, x) (ProcStructArguments.cpp). Answers the
    // number of arguments changed.
    int PassWholeStructAddresses();
    // The caller's copy of a struct passed by reference (a frame slot
    // the analysis named) takes the struct's type; the words of the slots
    // inside it read as its members ("_v48 = p.a" => "_v48.a = p.a").
    void TypeStructCopy(Variable *copy, const Type *type);
    // Removes the assignments of the temporaries listed that nothing reads
    // any more (a copy's address, once its call passes the copy).
    void DropUnreadTemps(const std::vector<int64_t> &temps);
    // The same where the convention passes arguments in registers first
    // and the stack holds no return address (ARM's soft-float double or
    // long long past r3: "strd r2, [sp]" before the call): the two stack
    // words of an 8-byte parameter, of a double or long long a call's
    // format names, or of a stack parameter a callee of the program hands
    // on whole, become one argument.
    int JoinStackPairsAfterRegisters();
    // Arguments of a call of a variadic callee that the convention passes
    // in two integer registers by the call's format (a double or a long
    // long on ARM and o32): the links of each pair become one argument,
    // the value the two words make (ProcPairArguments.cpp). Answers how
    // many pairs were joined.
    int JoinRegisterPairArguments();
    // A procedure that fills a structure whose address its caller passes
    // first (ProcHiddenResult.cpp). HiddenResultRegister: the register that
    // address comes in (-1 where it comes on the stack). FindsHiddenResult:
    // from the intermediate code of the inference, whether the procedure
    // stores through that register and returns it unchanged.
    // ReturnsThroughHiddenResult: that, or a return that removes the
    // address only (i386 System V). AssignHiddenResults: each call of such
    // a procedure becomes the assignment of its result to the buffer, the
    // address gone from the arguments; answers how many.
    int HiddenResultRegister() const;
    bool FindsHiddenResult();
    bool ReturnsThroughHiddenResult() const;
    int AssignHiddenResults();
    // The parameter the structure's address comes in (none for other
    // procedures), and the returns made to return that structure; answers
    // how many.
    const Variable *HiddenResultParam() const;
    // The parameter whose 8-byte value `param` is the second word of: the
    // register after a pair's first (pairParams), or the stack word after
    // an 8-byte stack parameter; null for any other parameter.
    const Variable *SecondWordOf(const Variable *param) const;
    int ReturnHiddenResult();
    // The same for one call.
    int JoinPairedFormatArguments(ExprNode *call);
    // The links of one call that the argument placement marked as the
    // first of a pair (ExprNode::kPairWide, kPairDouble) joined with the
    // link after them.
    int JoinMarkedPairs(ExprNode *call, const BasicBlock *block, int index);
    // The links of one call of a procedure without a prototype that pass
    // the two result registers of an earlier call returning 8 bytes in a
    // register pair (`pairStarts`: bit n, a pair may start in register
    // n): one argument, that call's value.
    int JoinResultPairs(ExprNode *call, const BasicBlock *block, int index, uint32_t pairStarts);
    // Fills pairParams, pairDoubles and pairResult from the procedure's
    // statements as the inference leaves them (ProcPairRegisters.cpp).
    void NotePairRegisters();
    // Whether the two words of a pair passed to the call at statement
    // `index` of the block are the two result registers of an earlier
    // call of the block that returns 8 bytes: `first` the temporary it
    // assigned, `second` the other result register read (or copied) with
    // no call between.
    bool IsResultPair(const ExprNode *first, const ExprNode *second, const BasicBlock *block, int index) const;
    // Whether `first` and `second` are the two registers of one of the
    // procedure's own pair parameters (pairParams) as they came in: no
    // call and no write of either between the entry and statement `index`
    // of the block.
    bool IsEntryPair(const ExprNode *first, const ExprNode *second, const BasicBlock *block, int index) const;
    // That value of the words at the lower (`first`) and the higher
    // address: JoinWords's, else the two combined by shift and or.
    ExprNode *PairValue(ExprNode *first, ExprNode *second, bool isDouble);
    // Each return of both result words, "__quad(high, low)", that are the
    // halves of one value becomes that value: a product ("(long long)a *
    // b"), a 64-bit place split in two; answers how many did
    // (ProcPairArguments.cpp).
    int JoinPairResults();
    // The same after the format argument of a call of a variadic callee
    // (its prototype or its own code says so) or of an unknown one: each
    // double or long long the format names joins its two words. Answers
    // how many pairs were joined.
    int JoinVariadicArguments(ExprNode *call, const Symbol *symbol);
    // The 8-byte value two words make, the low one first: the constant
    // they form (a double when `isDouble` or when it reads as one), the
    // 8-byte place they are the halves of, or the 8 bytes at the low
    // one's address; none when they are nothing of this. Two words of the
    // frame are read as one double, or with `isWide` one long long.
    ExprNode *JoinWords(ExprNode *low, ExprNode *high, bool isDouble, bool isWide = false);
    // Notes a stack parameter of the procedure whose two words JoinWords
    // joined (wideStackParams); any other variable is passed over.
    void NoteWideStackParameter(const Variable *low);
    // The 8-byte product whose low and high words are `low` and `high`
    // ("x * c" and "x * c >> 32" or "__mulh(x, c)", with gcc -O0's cross
    // products added): "(long long)x * c"; else null.
    ExprNode *ProductValue(ExprNode *low, ExprNode *high);

    // --- Frame references (ProcFrameReferences.cpp; others where noted) ---
    // The frame set-up, stack allocation and saved registers go; frame
    // slots become variables.
    void RemoveFrameReferences();
    // Gives a select condition without operands the flags register, compared with 0 (ProcFlagsFromResults.cpp).
    void AttachFlagsRegister(ExprNode *condition);
    // A new location node of the processor's flags register; none when it
    // has none (ProcFlagsFromResults.cpp).
    ExprNode *NewFlagsRegisterNode();
    // On a processor whose masked operations set the flags from their
    // results, once the statements are split: after the operation that a
    // test of the flags reads, "flags = result - 0"; before a subtraction,
    // the compare of its operands (BuildIR; ProcFlagsFromResults.cpp).
    void SetFlagsFromResults();
    // Part of SetFlagsFromResults: reads of the extend bit take the carry
    // of the operation that set it, past those that leave it.
    void ReadExtendFromItsSource(int flags);
    // Part of SetFlagsFromResults: a carry test of an addition (subtraction)
    // with a carry (borrow) in reads the carry out from the operands; false when the statements
    // do not have that form (the test is then left as it was).
    bool CarryOfCarryingSum(BasicBlock *block, int &reader, BasicBlock *sourceBlock, int source, uint32_t kind);
    // A conditional branch around blocks that only give one register a
    // constant becomes a select assignment of that register; the blocks
    // leave the block list (BuildIR, ProcSelects.cpp).
    void SelectsFromBranches();
    // The prologue and epilogue recognisers of RemoveFrameReferences.
    bool RemoveFramePointerSetup();
    // A frame set up on a path that never returns ("push rbp; mov rbp,
    // rsp" before a call of exit, which clang puts on the cold path
    // alone): the push and the copy go when nothing after them reads the
    // frame pointer.
    void RemoveColdFrameSetups();
    // The frame of a procedure that opens a register window: the entry's
    // "fp = sp; sp = sp - N" (SPARC's save) and each exit's "sp = fp"
    // before its return (the restore) go, and the frame is N bytes; true
    // when it went (every exit restores).
    bool RemoveWindowFrame();
    // The frame pointer set past the registers the entry pushed and the
    // stack set back from it before the pops (ARM's "push {fp, lr}; add
    // fp, sp, #4" ... "sub sp, fp, #4; pop {fp, pc}"); true when it went.
    bool RemovePushedFrame();
    // Registers kept for the caller that the opening statements store in
    // frame slots and the exits load back (MIPS "sw ra, 28(sp)" ... "lw
    // ra, 28(sp)"): both go when nothing else names the slot.
    void RemoveStoredSaves();
    // In a variadic procedure, the branch around the stores of the
    // floating-point argument registers into its save area, on a flags
    // register the caller set, goes: the stores stand with those of the
    // integer registers (ProcFloatSaveGuard.cpp). True when one went.
    bool DropFloatSaveGuard();
    // Loads and stores through a register that holds the address of a
    // frame slot name the slots they reach.
    void RewriteFrameCopies();
    // In a procedure whose frame slots are variables (`keepsFrame`): the
    // stack-pointer adjustments and the pops into registers nothing reads
    // afterwards (argument clean-up after calls) go, when nothing else
    // left reads or moves the stack pointer. The number removed (ProcStackPointerNoise.cpp).
    int RemoveStackPointerNoise();
    void RemoveStackAllocation();
    void RemoveSavedRegisters();
    // A block whose single successor starts with a return gets a return
    // of its own; a successor left without predecessors is marked
    // `returnCopied` (the structuring does not print it; ProcReturns.cpp).
    void DuplicateReturns();

    // --- Single-assignment values (ProcComputeFrame.cpp) ---
    // Constants and import pointers held by temporaries written once go
    // into their uses, and so do the values that copies between such
    // temporaries (and from register parameters) pass on; true when a use
    // was replaced.
    bool ComputeFrame();
    // The same over nodes BuildCallTree collected just before; with
    // `copiesOnly`, only the values of copies.
    bool ComputeFrame(const GrowableArray<ExprNode *> &nodes, bool copiesOnly = false);

    // --- If statements (ProcStructure.cpp) ---
    // Each block: its label first, an explicit goto, if or switch last.
    void CreateIfStatements();

    // --- Structuring (ProcStructureMerge.cpp, ProcStructureScopes.cpp) ---
    // Merges blocks by the or-chain, if-else and if-then patterns until
    // nothing changes, then walks the graph from the entry into one nested
    // statement list that the entry block, left alone in `blocks`, holds.
    // Every statement of the blocks left after merging is kept: a block
    // the walk does not reach follows with its label. Not reentrant.
    void StructureStatements();
    // The block patterns; true when the graph changed.
    bool StructureIfAndOr(BasicBlock *block);
    // Takes the assignments before the block's ending condition out of
    // the block when they are dead on the way to `taken`: into `rest`, the
    // other successor, or away when `rest` assigns them first too; false
    // (and nothing moved) when it cannot.
    bool SinkBeforeCondition(BasicBlock *m, BasicBlock *taken, BasicBlock *rest, const Statement *branch);
    // Puts the values of the temporaries assigned just before the block's
    // ending condition, and read nowhere else, into the condition.
    void FoldTemporariesIntoCondition(BasicBlock *b, Statement *branch);
    bool StructureIfElse(BasicBlock *block);
    bool StructureIfThen(BasicBlock *block);
    // One straight-line or branch-absorbing merge; true when one was made.
    bool MergeBlocks();
    // The scope walk and its cases.
    void StructureScopes();
    void StructureSequence(StructScope *scope);
    void StructureTwoWay(StructScope *scope);
    void StructureMultiway(StructScope *scope);
    void StructureLoop(StructScope *scope);
    void StructurePostTestedLoop(StructScope *scope);
    // Whether a pending scope structures the block; then a goto to it is
    // appended to the scope's list.
    bool EndsScope(BasicBlock *block, StructScope *scope);
    // The final simplification of the structured statements.
    void SimplifyStructuredStatements();
    // The block named by the goto that ends (last real statement) the then
    // / else list of the if statement; none when there is no such goto.
    BasicBlock *ThenGotoTarget(const Statement *branch) const;
    BasicBlock *ElseGotoTarget(const Statement *branch) const;

    // --- Resolved calls (ProcCallDest.cpp) ---
    // Records the call site's destination in the main file's indirect-jump
    // table and the project's "CallDest" section; true when it was new.
    bool RecordCallDest(Address callSite, Address destination);

    // --- Local variables for temporaries (ProcLocals.cpp) ---
    // Each temporary still used becomes the local "_t%lld" (an existing
    // one of that name with one location takes its place), and every
    // expression names the local where it used the temporary.
    void TempsToLocalVars();

    // --- Comments before the C text (ProcPrintComments.cpp) ---
    // "// Procedure ..." comments: callers, callees, depth-first id, blocks.
    void PrintHeaderComments(TStream &out) const;
    // "// Frame usage information:" with the stack sizes and register sets.
    void PrintFrameReport(TStream &out) const;

    // --- Facts kept across runs, and the run ---
    // The parameters (in declaration order) and the local variables: the
    // procedure's own variables (see NewVariable) and the describing
    // function's; neither list owns them. Every edit of the lists goes
    // through the members below (and RemoveLocal, ClearLocals).
    const GrowableArray<Variable *> &Params() const { return params; }
    const GrowableArray<Variable *> &Locals() const { return locals; }
    void AppendParam(Variable *variable) { params.Append(variable); }
    void InsertParam(int index, Variable *variable) { params.InsertAt(index, variable); }
    void ClearParams() { params.Clear(); }
    void AppendLocal(Variable *variable) { locals.Append(variable); }
    void RemoveLocalAt(int index) { locals.RemoveAt(index); }
    void ClearLocals() { locals.Clear(); }

    // The records and facts of the current analysis (see ProcAnalysis);
    // FreeAnalysis drops them.
    ProcAnalysis &Analysis() { return analysis_; }
    const ProcAnalysis &Analysis() const { return analysis_; }

    int32_t paramStackSize = 0;       // bytes of stack arguments
    // Further arguments follow the paramStackSize bytes of named ones: the
    // body takes the address of the slot past them (va_start).
    bool variadic = false;
    // Bytes of its arguments a return removes from the stack (ret N), with
    // kProcCalleePops. All of paramStackSize for a procedure that cleans
    // up after itself; only the hidden result address for one that returns
    // a structure on i386 System V, whose caller removes the rest.
    int32_t returnPopBytes = 0;
    int32_t localStackSize = 0;       // bytes of local stack space
    BitSet *changedRegs = nullptr;    // owned; none when not known
    BitSet *savedRegs = nullptr;      // owned
    BitSet *inputRegs = nullptr;      // owned
    BitSet *outputRegs = nullptr;     // owned
    // The alias roots of every register the code may write anywhere, with
    // what its calls may write (owned): a call of the procedure changes
    // only those of its convention's changed registers. None while not
    // known (not inferred, or inferring now): a call then changes them all.
    BitSet *writtenRegs = nullptr;
    uint32_t flags = 0;               // ProcFlags
    int32_t dfoId = 0;                // depth-first number in the call tree
    CallingConvention *convention = nullptr; // not owned
    Function *function = nullptr;     // the declared function describing it; not owned
    // The walker's block at the entry (none when there is none) and this
    // procedure's own exit block: set by CodeWalker::BuildProcBlocks, valid
    // until the walker's next reset.
    WalkBlock *entryWalkerBlock = nullptr;
    WalkBlock *exitWalkerBlock = nullptr;
    ProcList callees;                 // each once; not owned
    ProcList callers;                 // each once; not owned
    GrowableArray<Address> calleeSites; // call instructions to callees, each once
    GrowableArray<Address> callerSites; // call instructions of callers, each once
    GrowableArray<Address> callSites;   // filled only by AddCallSite
    uint8_t done = 0;                 // mark of the bottom-up passes
    uint8_t inferring = 0;            // set while the calling convention is inferred
    uint8_t opensWindow = 0;          // opens a register window of its own (SPARC's save):
                                      // its callers name its registers as the processor maps them
    uint8_t jumpsOut = 0;             // leaves through a jump to a computed place (a stub): it
                                      // may read registers its own code does not
    uint8_t hiddenResult = 0;         // fills the structure its caller's first argument points to
                                      // and returns that address (FindsHiddenResult)
    // Input registers that hold the two words of one 8-byte argument (bit
    // n: register n and n + 1; pairDoubles: a double), and whether the
    // two result registers return one 8-byte value, as the inference read
    // them off the calls the procedure makes (NotePairRegisters).
    uint32_t pairParams = 0;
    uint32_t pairDoubles = 0;
    // Bits: kPairResult (a callee's pair result returned), with
    // kPairResultDouble for a double; kOwnPairResult when the procedure's
    // own code makes the 64-bit value (not a callee's result passed on).
    uint8_t pairResult = 0;
    static constexpr uint8_t kPairResult = 1;
    static constexpr uint8_t kPairResultDouble = 2;
    static constexpr uint8_t kOwnPairResult = 4;
    // Stack parameters whose two words the procedure's own calls pass on
    // as one 8-byte argument (bit n: the parameter at frame offset 4n and
    // the word after it); its callers pass one value there.
    uint32_t wideStackParams = 0;
    // Parameters the procedure's own code reads as a float (4 bytes), so
    // that its callers' arguments there are floats: bit n of
    // floatRegParams the input register n, of floatStackParams the stack
    // word at frame offset 4n (NotePairRegisters).
    uint32_t floatRegParams = 0;
    uint32_t floatStackParams = 0;
    uint8_t variadicRegisters = 0;    // variadic with register arguments: reads the vector count
                                      // its callers set (x86-64 System V's al; the count and the
                                      // vector registers are then not among its inputs), or stores
                                      // its further register arguments into their home slots and
                                      // walks them there (Win64); its calls say what they pass
    uint8_t namedRegisters = 0;       // with variadicRegisters from the spill: the register
                                      // arguments named before the further ones (0: not known)
    // Entries of the procedures whose result a call here reads (the
    // result register live after the call), and of all those its calls
    // name, each list sorted, as the last inference found; `resultsNoted`
    // says that one did.
    std::vector<Address> resultsRead;
    std::vector<Address> callsSeen;
    // Of resultsRead, those whose result a call here reads only to return
    // it as this procedure's own (no statement reads it before a return):
    // read only when a caller of this procedure reads its result.
    std::vector<Address> resultsPassed;
    uint8_t resultsNoted = 0;
    // Set by the whole-file analysis: every caller's inference noted what
    // it reads, none reads the result register after calling this
    // procedure, and no declaration gives it a result. What the register
    // holds at the end is then left over from the work: it is no output.
    uint8_t resultUnread = 0;
    // What the whole-file analysis' last inference of the calling
    // convention would read again right after it (InferenceFingerprint.h);
    // 0 before any.
    uint64_t inferredInputs = 0;
    // ResultCandidate bits: the result registers the procedure's own code
    // leaves a value in, when the floating-point one is among them (set by
    // the inference).
    uint8_t resultCandidates = 0;
    // ResultRead bits, gathered from the inferences of its callers.
    uint8_t resultReads = 0;
    uint32_t codeSize = 0;            // bytes of the walker blocks of its blocks
    BinaryFile *file = nullptr;       // the file being analysed; not owned
    int32_t blockCount = 0;                   // blocks of the last build (kept after FreeAnalysis)
    Statistics stats;                         // counters of the last decompilation

    ProcDataRange inputRange;
    ProcDataRange localsRange;
    ProcDataRange outputRange;
    ProcDataRange savedRange;
    int32_t askedLevel = 0;           // the level the last decompilation was asked for
    int32_t ranLevel = 0;             // the level whose steps it ran (0 .. the highest built)

private:
    // GetChangedRegs: drops from `set` what the code never writes.
    void KeepWrittenRegisters(BitSet &set) const;
    GrowableArray<Variable *> params; // in declaration order; not owned
    GrowableArray<Variable *> locals; // not owned
    // The records of the current analysis; FreeAnalysis resets it.
    ProcAnalysis analysis_;
    // The procedure whose variables hold the types of the last type
    // analysis (NoteTypedVariables), whichever procedure it was: the mark
    // outlives that procedure's run by design, until any procedure's next
    // analysis starts (ForgetTypedVariables) or the procedure goes
    // (DropTypedMark). One for all procedures, as one procedure is
    // analysed at a time.
    static Proc *typedProc_;

    // Makes the seven pools when they are not there yet.
    void MakePools() { analysis_.MakePools(); }
    // The position of the entry of `locations` equal to the location (the
    // only one, as NoteLocation keeps them), or -1; through an index kept
    // in step with the list.
    int FindLocationEntry(const Location *location);
    // A new entry of `locations` for the place, with one use (the caller
    // knows none is equal to it).
    void AppendLocation(Location *location);

    // Code ranges of the last build, merged and ascending.
    std::vector<std::pair<uint64_t, uint64_t>> covered_;
    // Conditional jumps to another procedure's entry that are no tail
    // calls here (the stack pointer is not at its entry value when they
    // are taken): their targets' code stays in this procedure.
    std::vector<uint64_t> keptJumps_;
    ProcContext context_;                             // reaches the pools below
    // Every variable the procedure made (parameters, locals, register
    // variables, the locals of temporaries).
    ProcVariables variables_;
    // The locals the last inference left; each run starts from them.
    GrowableArray<Variable *> inferredLocals_;
    bool localsInferred_ = false;
};

// The procedure being decompiled, printed or statistically counted; none
// outside. ProcScope sets it.
extern Proc *gCurrentProc;
// The procedure whose calling convention is being inferred; none outside.
extern Proc *gInferringProc;

// The steps of the calling-convention inference after the register usage.
// kFull propagates the temporaries before it reads the stack offsets and
// frame addresses; kLean (the default) reads them through the temporaries
// and infers the same facts at a fraction of the cost. kFull stays to
// check that claim.
enum class InferenceSteps : uint8_t { kLean, kFull };
extern InferenceSteps gInferenceSteps;

// Makes the procedure current and installs its context for the life of the
// guard; restores both, also when an exception passes.
class ProcScope {
public:
    explicit ProcScope(Proc *proc);
    ~ProcScope();
    ProcScope(const ProcScope &) = delete;
    ProcScope &operator=(const ProcScope &) = delete;

private:
    Proc *savedProc_;
    ProcContextScope context_;
};

// Visits every expression of the procedure's statements (blocks in order,
// nested lists too): each root, and a for statement's initialisation, step
// and condition, is replaced by the rewrite's answer.
void ForEachExpression(Proc &proc, const std::function<ExprNode *(ExprNode *)> &rewrite);
// The same for one statement and the statements nested in it.
void ForEachExpressionInStatement(Statement *statement, const std::function<ExprNode *(ExprNode *)> &rewrite);
// Counts the tree on the current procedure's statistics (nodes, register
// and temporary nodes, casts, assembly nodes); answers the root.
ExprNode *CountNodeStatistics(ExprNode *root);
