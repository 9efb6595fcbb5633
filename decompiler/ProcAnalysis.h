// ProcAnalysis: the records of one analysis of a procedure, released
// together: the pools its nodes, trees, locations, micro-instructions,
// statements and bit sets live in, its blocks, the location index and the
// per-register access tables, the dominator analysis and the data flow,
// and the facts its steps find on the way (temporary numbers, the frame).
// Members are declared in dependency order (each names only records of
// the members above it), and Reset and the destructor release them from
// the last to the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <functional>
#include <unordered_map>
#include <vector>

#include "foundation/FlatIndex.h"
#include "foundation/GrowableArray.h"

class BasicBlock;
class DataFlow;
class InsnCode;
class DominatorAnalysis;
class ExprNode;
class Location;
class PoolAllocator;
class ProcContext;
struct StructureState;
class Variable;

// One distinct storage place the statements use, with its use count.
struct ProcLocation {
    Location *location; // the first Location met for the place; in the location pool
    int32_t uses;
};

// Positions of places by a key that equal places (Location::Equals) share
// and other places do not: kind, register and value for the numbered
// kinds, the text for names. Places equal to none (nowhere, GOT slots,
// unnamed names) have no key and are never entered.
class PlaceIndex {
public:
    // Empties the index; its room stays for the next filling.
    void clear()
    {
        numbered_.Clear();
        named_.clear();
    }
    // Empties the index and gives its room back.
    void release()
    {
        numbered_.Release();
        std::unordered_map<std::string, int>().swap(named_);
    }
    // Enters the place at `position` unless a place with its key is there.
    void emplace(const Location *location, int position);
    // The position entered for the place's key; -1 for none.
    int find(const Location *location) const;

private:
    struct Key {
        uint64_t value;
        uint32_t reg;
        uint8_t kind;
        bool operator==(const Key &other) const
        {
            return value == other.value && reg == other.reg && kind == other.kind;
        }
    };
    struct KeyHash {
        size_t operator()(const Key &key) const
        {
            return static_cast<size_t>((key.value * 0x9E3779B97F4A7C15ull) ^ (uint64_t{key.reg} << 8) ^ key.kind);
        }
    };
    // The key of a numbered place; false for a name or a place without one.
    static bool NumberedKey(const Location *location, Key &key);

    FlatIndex<Key, KeyHash> numbered_;
    std::unordered_map<std::string, int> named_;
};

class ProcAnalysis {
public:
    ProcAnalysis() = default;
    // Reset, then the pools and the dominator analysis themselves.
    ~ProcAnalysis();
    ProcAnalysis(const ProcAnalysis &) = delete;
    ProcAnalysis &operator=(const ProcAnalysis &) = delete;

    // Makes the pools, together and in this order, when they are not
    // there yet.
    void MakePools();
    // Releases every record of the run, the last member first: the data
    // flow, the dominator analysis' hold on the blocks, the access tables,
    // the location index, the blocks and their index, then the records of
    // the context and the pools themselves (the names the locations hold
    // freed first); the context's pool references become none. The
    // dominator analysis stays for the next run.
    void Reset(ProcContext &context);
    // Bytes the pools hand out plus one block record per block made.
    uint64_t MemoryUsage() const;
    // Appends the pools that exist to `pools` (to unlist many together).
    void CollectPools(std::vector<PoolAllocator *> &pools) const;
    // A new instruction record from the run's arena (the blocks' code
    // lists name them; Reset and the destructor free them).
    InsnCode *NewInsnCode();

    // The pools, made together on first use.
    PoolAllocator *nodePool = nullptr;      // "proc.nodes": ExprNode
    PoolAllocator *exprPool = nullptr;      // "proc.exprs": ExprTree
    PoolAllocator *locPool = nullptr;       // "proc.locs": Location
    PoolAllocator *instrPool = nullptr;     // "proc.instrs": MicroInstruction
    PoolAllocator *stmtPool = nullptr;      // "proc.stmts": Statement
    PoolAllocator *stmtBlockPool = nullptr; // "proc.stmtblock": StatementList
    PoolAllocator *bitSetPool = nullptr;    // "proc.bitset": BitSet headers
    // The blocks (their statements live in the pools).
    GrowableArray<BasicBlock *> allBlocks;    // every block made for this analysis; owned
    GrowableArray<BasicBlock *> blocks;       // current blocks: entry first, exit last
    GrowableArray<BasicBlock *> outputBlocks; // blocks in printing order (PrepareOutput)
    GrowableArray<Variable *> declaredLocals; // the locals the output declares, in order (PrepareOutput)
    GrowableArray<const Variable *> unnamedParams; // the parameters no statement names (PrepareOutput)
    BasicBlock *entryBlock = nullptr;         // made from the entry walker block
    BasicBlock *exitBlock = nullptr;          // every returning block leads here
    FlatIndex<int, std::hash<int>> byNumber;        // number -> last position in blocks
    FlatIndex<uint64_t, std::hash<uint64_t>> byStart; // walker start -> last position in blocks
    int indexedCount = -1;                    // blocks.Count() when indexed; -1 none
    // The places the statements use (Locations in the location pool).
    GrowableArray<ProcLocation> locations;      // every distinct place
    PlaceIndex locIndex;                         // place key -> position in locations
    int locIndexed = 0;                          // entries of locations in locIndex
    GrowableArray<ExprNode *> firstAccess;       // per register: the node that first reads or writes it
    GrowableArray<ExprNode *> lastAccess;        // per register: the node that last reads or writes it
    // The analyses over the blocks.
    DominatorAnalysis *dominators = nullptr; // owned; made by the first ComputeIntervals
    DataFlow *dataFlow = nullptr;            // owned; left by the last propagation step
    // The running structuring step's state (StructureStatements); none
    // outside it.
    StructureState *structuring = nullptr;
    // Rebuilds of the running calling-convention inference for jumps
    // that turned out to be no tail calls (each rebuild runs the inference
    // again inside it); 0 outside it. Reset leaves it.
    int keepRounds = 0;
    // Facts of the run, set by the steps that find them (Reset leaves
    // them: each is set afresh where the run starts needing it).
    int32_t maxTemp = 0; // highest temporary number in use (BuildStatements restarts it)
    int32_t minTemp = 0; // lowest temporary number seen
    // The frame slots are variables (RemoveFrameReferences ran).
    bool keepsFrame = false;
    // Proc::kNameInside, Proc::kNameUnlistedStrings: what AddressToNode
    // may name beyond the symbols and recorded strings, while
    // ConstantsToSymbols runs; 0 else.
    uint8_t addressNaming = 0;
    // The depth of the x87 register stack at the returns of the last build:
    // 1 when a value is left there, 0 when none; -1 when not known (no
    // floating-point stack code, or its depths not solved).
    int8_t floatReturnDepth = -1;
    // Each register's alias root, while ComputeRegisterUsage records the
    // accesses (asked for every call of a known procedure); empty else.
    std::vector<int> registerRoots;

private:
    // Instruction records come in arrays of this many, one allocation
    // each instead of one per instruction.
    static constexpr int kInsnChunk = 256;
    void FreeInsnCodes();
    GrowableArray<InsnCode *> insnChunks_; // owned arrays of kInsnChunk records
    int insnUsed_ = kInsnChunk;            // records taken from the last array
};
