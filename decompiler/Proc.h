// Proc: one procedure of the main file found by code discovery: its symbol
// identity, parameters and locals, the register sets and stack sizes of its
// calling convention, its callers and callees, and the walker blocks its
// code starts and ends with. Also PickSymbolByKind.
#pragma once

#include <cstdint>

#include "binfile/Symbol.h"
#include "decompiler/ProcList.h"
#include "foundation/Address.h"
#include "foundation/GrowableArray.h"

class AddrLocation;
class BinaryFile;
class BitSet;
class CallingConvention;
class Function;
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
    // Deletes the register sets, the parameters and the locals.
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
    ProcDataRange inputRange;
    ProcDataRange localsRange;
    ProcDataRange outputRange;
    ProcDataRange savedRange;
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
