// Proc: one procedure of the main file found by code discovery: its symbol
// identity, parameters and locals, the register sets and stack sizes of its
// calling convention, its callers and callees, and the walker blocks its
// code starts and ends with. Also PickSymbolByKind.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "binfile/Symbol.h"
#include "decompiler/ProcList.h"
#include "foundation/Address.h"
#include "foundation/GrowableArray.h"

class AddrLocation;
class BasicBlock;
class BinaryFile;
class BitSet;
class CallingConvention;
class Function;
class TStream;
struct WalkBlock;
struct WalkBranch;

// Proc::flags bits.
enum ProcFlags : uint32_t {
    kProcIndirectCalls = 0x1,     // makes indirect calls
    kProcIndirectJumps = 0x2,     // has indirect jumps with unresolved targets
    kProcCalleePops = 0x4,        // a return removes paramStackSize bytes of arguments
    kProcAssembly = 0x8,          // assembly procedure
    kProcFrameless = 0x10,        // the frame is addressed through the stack pointer
    kProcCallKnown = 0x20,        // parameters and register sets are known
    kProcHasConvention = 0x40,
    kProcBareReturn = 0x80,       // a return without a stack-release operand was seen
    kProcMixedReturns = 0x100,    // returns release different byte counts
    kProcRestart = 0x200,         // the pipeline must start again from the intermediate code
};

// A data range the user gave a procedure ("proc-range").
struct ProcDataRange {
    uint8_t set = 0;
    int32_t offset = 0;
    int32_t length = 0;
};

// A procedure: a Symbol of kind 6 at its entry address. The file's
// procedure list owns it.
class Proc : public Symbol {
public:
    // A procedure at the entry, without name, blocks, convention or file.
    explicit Proc(Address entry);
    // Deletes the register sets, the parameters, the locals and any blocks
    // not yet released.
    ~Proc() override;

    Address Entry() const { return GetAddress(); }

    // Gives the procedure its identity from the file's symbols at the entry
    // (a declared function there, else the first symbol there) and enters
    // it by address where needed; true when it was entered by address.
    bool BindSymbol(BinaryFile *file, Address entry);

    // Call graph: the other procedure once, the branch's address once.
    void AddCallee(Proc *callee, const WalkBranch *branch);
    void AddCaller(Proc *caller, const WalkBranch *branch);
    void AddCallSite(Address address);

    // The registers a call of this procedure reads / changes / leaves its
    // result in, as its callers see them. Each clears the set first.
    void GetInputRegs(BitSet &set) const;
    void GetChangedRegs(BitSet &set) const;
    void GetOutputRegs(BitSet &set) const;

    // The walker block reachable from the entry block that covers the
    // address, or none.
    WalkBlock *FindWalkerBlock(Address address) const;

    // --- Blocks (ProcBlocks.cpp) ---
    // A new block for the walker block, owned through allBlocks.
    BasicBlock *NewBasicBlock(WalkBlock *walkerBlock);
    // Makes blocks (entry block first, the others by start address, the
    // exit block last), their edges, entryBlock, exitBlock, blockCount,
    // codeSize and the covered ranges, from the walker's block graph.
    void BuildBlocks();
    // codeSize := the bytes of the walker blocks of allBlocks.
    void ComputeCodeSize();
    // Deletes every block and empties blocks and outputBlocks; entryBlock
    // and exitBlock become none. blockCount and the covered ranges stay.
    void FreeAnalysis();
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

    // The calling-convention inference of this procedure; it does nothing
    // yet.
    void InferCallingConvention();

    GrowableArray<Variable *> params; // owned, in declaration order
    GrowableArray<Variable *> locals; // owned
    int32_t paramStackSize = 0;       // bytes of stack arguments
    int32_t localStackSize = 0;       // bytes of local stack space
    BitSet *changedRegs = nullptr;    // owned; none when not known
    BitSet *savedRegs = nullptr;      // owned
    BitSet *inputRegs = nullptr;      // owned
    BitSet *outputRegs = nullptr;     // owned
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
    uint32_t codeSize = 0;            // bytes of the walker blocks of its blocks
    BinaryFile *file = nullptr;       // the file being analysed; not owned
    GrowableArray<BasicBlock *> blocks;       // current blocks: entry first, exit last
    GrowableArray<BasicBlock *> outputBlocks; // blocks in printing order
    GrowableArray<BasicBlock *> allBlocks;    // every block made for this analysis; owned
    BasicBlock *entryBlock = nullptr;         // made from entryWalkerBlock
    BasicBlock *exitBlock = nullptr;          // every returning block leads here
    int32_t blockCount = 0;                   // blocks of the last build (kept after FreeAnalysis)
    ProcDataRange inputRange;
    ProcDataRange localsRange;
    ProcDataRange outputRange;
    ProcDataRange savedRange;

private:
    // Code ranges of the last build, merged and ascending.
    std::vector<std::pair<uint64_t, uint64_t>> covered_;
};

// What PickSymbolByKind found among the symbols at one address: the last
// symbol of each kind met, and the one picked.
struct PickedSymbol {
    Symbol *picked = nullptr;
    Label *label = nullptr;
    Variable *variable = nullptr;
    Function *function = nullptr;
    Proc *proc = nullptr;
};

// Among the symbols entered at one address (the chain that starts at the
// entry), the procedure if there is one, else the variable, else the
// function, else the label; none when there is none of these. `out`, when
// given, gets the last symbol of each kind too (the variable beside a
// procedure, for instance).
Symbol *PickSymbolByKind(const AddrLocation *chain, PickedSymbol *out = nullptr);
