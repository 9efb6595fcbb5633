// DataFlow: the data-flow analysis object of one procedure: the location
// index that numbers its registers and temporaries as bit indices, the pools
// its bit sets come from, the reaching definitions, and liveness per
// statement and per block.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/GrowableArray.h"
#include "ir/ExprNode.h"
#include "ir/FlatMap.h"
#include "ircore/BitSet.h"
#include "ircore/Location.h"

class Address;
class BasicBlock;
class CallingConvention;
class ExprTree;
class Function;
class PoolAllocator;
class Proc;
class Processor;
class Statement;
class Symbol;
struct CallSite;

// A reaching definition: the location, the value assigned to it and the
// statement that assigned it.
class NodeDef {
public:
    NodeDef(Location *location, ExprNode *value, Statement *statement)
        : location(location), value(value), statement(statement)
    {
    }
    virtual ~NodeDef() = default;

    Location *location;
    ExprNode *value;
    Statement *statement;
    std::vector<int> reads;   // location indices the value reads
    bool readsMemory = false; // the value loads from memory
    int depth = 1;            // levels of the value's tree
};

// A use of a location: where it is read.
class Use {
public:
    Use(Location *location, BasicBlock *block, Statement *statement, ExprNode *node)
        : location(location), block(block), statement(statement), node(node)
    {
    }
    virtual ~Use() = default;

    Location *location;
    BasicBlock *block;
    Statement *statement;
    ExprNode *node;
};

// An assignment to a register or temporary: the statement holding it.
class Assignment {
public:
    Assignment(Location *location, BasicBlock *block, Statement *statement, ExprNode *node)
        : location(location), block(block), statement(statement), node(node)
    {
    }
    virtual ~Assignment() = default;

    Location *location;
    BasicBlock *block;
    Statement *statement;
    ExprNode *node;
};

// The analysis of one procedure. The procedure makes a new one for each
// propagation step and deletes the former one first.
//
// Every register takes the index of the register at the end of its alias
// chain (al, ax and eax are one location), so a write of a narrower
// register also reads the rest of it. A temporary numbered v, inside the
// range of temporaries the procedure's statements held when the table was
// sized, takes index v + nRegs - frameBase. Other locations have none.
//
// The bit sets the analysis hands out (statement trees' and blocks' sets)
// come from pools it owns: they stay valid while the object lives and
// until the next AllocateBlockSets, which first clears every reference to
// them in the procedure's blocks and top-level statements; the destructor
// does the same, so delete the object while the blocks still list live
// statements (or after the blocks are gone).
class DataFlow {
public:
    explicit DataFlow(Proc *proc);
    virtual ~DataFlow();
    DataFlow(const DataFlow &) = delete;
    DataFlow &operator=(const DataFlow &) = delete;

    // nRegs from the processor of the procedure's file; frameBase and the
    // temporaries' range from the procedure's statements; nLocs; the defs
    // array; a fresh "expr.liveset" word pool (the sets handed out before
    // are forgotten, as AllocateBlockSets does). A procedure needing more
    // members than a bit set holds is not analysed (Usable() is false; a
    // trace line says so).
    void SizeLocationTable();
    // Whether the location table fits the bit sets.
    bool Usable() const { return usable_; }

    // A cleared set of nLocs members from the pools; past kSparseSetWords
    // words a sparse set whose list has no room yet: the liveness steps
    // give it room from the word pool as they fill it, a member set on it
    // directly puts its list on the heap (freed when the pools are
    // replaced).
    BitSet *NewBitSet();
    static const uint32_t kSparseSetWords = 8;
    // Whether the sets NewBitSet hands out are sparse ones (nLocs needs
    // more than kSparseSetWords words).
    bool HandsOutSparseSets() const { return (static_cast<uint32_t>(nLocs) + 31) / 32 > kSparseSetWords; }
    // A set from the pools (as NewBitSet's) holding the members of
    // `members`, a set of nLocs members: a sparse one's list in room of
    // its exact length from the word pool, so that a statement's set of a
    // few members takes a few bytes.
    BitSet *NewBitSetOf(const BitSet &members);
    // A cleared sparse set of nLocs members that the object keeps for
    // gathering one tree's uses (`which` 0) or definitions (1) before
    // NewBitSetOf copies them: its list stays on the heap from tree to
    // tree.
    BitSet &GatheringSet(int which)
    {
        BitSet &set = gathering_[which ? 1 : 0];
        if (!set.sparse || set.nbits != static_cast<uint32_t>(nLocs))
            set.InitSparse(static_cast<uint32_t>(nLocs));
        else
            set.count = 0; // ClearAll of a sparse set
        return set;
    }
    // Locations a procedure may always have; past them, at most four for
    // each temporary node its statements hold.
    static const uint32_t kAlwaysUsableLocations = 65535;

    // The index of a location, or -1 when it has none: registers by the
    // root of their alias chain, temporaries of the noted range.
    int LocationIndex(const Location *location) const;
    // The index of a location node (kExprParamLocation, kExprLocation) or a
    // temporary node (kExprTemp); -1 for any other node, a location
    // without an index and a register parameter's incoming value
    // (kExprParamLocation of a register), which reads no register.
    int NodeIndex(const ExprNode *node) const;
    // The index of register `number` (its alias root); -1 outside the
    // processor's registers.
    int RegisterIndex(int number) const;
    // Whether register `number` is not the root of its alias chain and a
    // write to it leaves the rest of the root register alive (not so for
    // a register whose write clears the rest, x86_64's eax of rax).
    bool IsPartialRegister(int number) const;
    // Whether a write of the register fills its root (x86_64's esi of rsi).
    bool IsWholeWrite(int number) const
    {
        return number >= 0 && number < nRegs && static_cast<size_t>(number) < wholeWrite_.size() &&
               wholeWrite_[static_cast<size_t>(number)];
    }
    // The processor of the procedure's file; none when not known.
    Processor *GetProcessor() const { return processor_; }
    // The stack pointer's index (the main file's processor, else the
    // procedure's); -1 when neither is known.
    int StackPointerIndex() const;

    // Adds the procedure's output registers.
    void AddReturnUses(BitSet &set) const;
    // Adds every temporary index (nRegs .. nLocs - 1).
    void AddStackSlots(BitSet &set) const;
    // Adds every register index.
    void AddAllRegisters(BitSet &set) const;
    // The convention a call follows when its callee tells nothing: the
    // processor's default for the procedure's file; none without one.
    CallingConvention *DefaultConvention() const;
    // Adds the indices of the registers a call of an unknown callee may
    // change: the default convention's changed and output registers, or
    // every register when the processor has no default convention.
    void AddUnknownCallRegisters(BitSet &set) const;
    // Adds a callee's input registers / changed registers. A changed
    // register that is part of a larger one also goes to `partial` (the
    // rest of the larger register lives on), when given.
    void AddInputRegs(Proc *callee, BitSet &set) const;
    // Adds the input registers of a call's callee that the call does not
    // carry as arguments: a register its convention placed as an argument
    // is read through that argument (whatever value went into it), not
    // again by the call itself.
    void AddCallInputRegs(const ExprNode *call, Proc *callee, BitSet &set) const;
    // Most argument links a convention places on one call.
    static constexpr int kMaxConventionLinks = 64;
    // A callee's registers by location index, each list in register order
    // (an index repeated where registers share a root): those it changes,
    // those of them that are part of a larger register (the rest of the
    // larger register lives on), what AddInputRegs adds, and those it
    // leaves a result in.
    struct CalleeIndices {
        std::vector<int> changed;
        std::vector<int> partial;
        std::vector<int> inputs;
        std::vector<int> outputs;
    };
    // The callee's indices, worked out at its first call and kept for the
    // object's life (see calleeIndices_); the answer lasts as long.
    const CalleeIndices &IndicesOfCallee(const Proc *callee);
    // AddCallInputRegs from the callee's indices.
    void AddCallInputIndices(const ExprNode *call, const Proc *callee, const CalleeIndices &indices,
                             BitSet &set) const;

    // Reaching definitions by index (none outside 0 .. nLocs - 1).
    NodeDef *GetDef(int index) const;
    void KillDef(int index);
    void ClearDefs();
    // A new definition, listed in nodeDefs.
    NodeDef *AddDef(Location *location, ExprNode *value, Statement *statement);

    // --- Propagation (DataFlowPropagate.cpp) ---
    // Deepest tree a substitution may make: a run of hostile increments
    // cannot build a chain deep enough to exhaust a recursive walk.
    static constexpr int kMaxTreeDepth = 300;

    // The indices (and memory) a value reads, its depth and whether it has
    // effects of its own.
    void DescribeValue(const ExprNode *value, NodeDef &def, bool &effects) const;
    // Makes `def` the index's reaching definition and notes what its value
    // reads, so that a write of those locations can forget it.
    void SetDef(int index, NodeDef *def);
    // Forgets the definition at `defIndex` when `value` reads the location
    // of `index`; true when it did.
    bool KillDefsUsing(int index, const ExprNode *value, int defIndex);
    // Forgets every reaching definition whose value reads the index.
    void KillDefsReading(int index);
    // Forgets every reaching definition whose value loads from memory.
    void KillDefsReadingMemory();
    // Forgets the index's definition and those reading it (a write).
    void KillWrite(int index);
    // What a call does to the reaching definitions: the registers the
    // callee changes or leaves its result in lose their definitions and
    // those reading them (every register when the callee is not known or
    // when no call is given), and every definition loading memory goes.
    void KillForCall(const ExprNode *call = nullptr);
    // Forgets every reaching definition (an untranslated instruction).
    void KillAll();
    // The definition of a written register or temporary: the index's
    // definition and those reading it are forgotten; unless the value
    // reads the location (any part of its register) or has effects of its
    // own (a call, an increment, an assignment, a push or pop), it becomes
    // the reaching definition. Answers it, or none.
    NodeDef *RecordDef(Location *location, ExprNode *value, Statement *statement);
    // The replacement for the register or temporary node `node` read by
    // the statement (the node itself when it stays). `depth` is the
    // node's level in its tree (root 1).
    // Whether location `index` is live into one successor of `block` only,
    // which has no other predecessor.
    bool ReadOnlyAfter(const BasicBlock *block, int index) const;
    // Whether location `index` is the processor's flags register and
    // `value` the compare (or subtraction) that set it.
    bool IsFlagsCompare(int index, const ExprNode *value) const;
    // Whether the index is the flags register's.
    bool IsFlagsRegisterIndex(int index) const;
    ExprNode *SubstituteUse(ExprNode *node, Statement *statement, int depth = 1);
    // Replaces the register and temporary reads of the tree by their
    // definitions' values, operands first; answers the new root. Write
    // targets (assignment, increment and pop operands) are not reads.
    // `effectFree`, when given, is set when the tree is known to hold no
    // node that changes anything (so KillEffects has nothing to do there);
    // false says only that it was not looked at or holds one.
    ExprNode *SubstituteUses(ExprNode *tree, Statement *statement, bool *effectFree = nullptr);
    // One block's statements in order (marks it visited).
    void PropagateBlock(BasicBlock *block);
    // Depth first from the entry block; a block with one predecessor
    // starts from the simple definitions that predecessor ended with.
    void PropagateForward();
    // Whether a value may travel into a following block.
    static bool IsSimpleValue(const ExprNode *value);
    // Keeps only definitions of constants, symbols and addresses of
    // symbols whose index is live after their defining statement.
    void KeepLiveSimpleDefs();
    // Substitutions made so far (rule 3 and 4 replacements).
    uint64_t substitutions = 0;

    // --- Calls (DataFlowCalls.cpp) ---
    // Arguments placed by the callees' conventions: for every expression
    // statement, the first call of its tree (CreateCallArgumentsFor); then
    // the register arguments of calls whose callee's inputs are not known
    // (AddUnknownCallArguments).
    void CreateCallArguments();
    void CreateCallArgumentsFor(ExprNode *tree, const BasicBlock *block = nullptr, int index = -1);
    // The first call of the tree (node, left operands, right operands)
    // when its callee is a symbol, directly or through a dereference of
    // casts: the calls CreateCallArgumentsFor gives arguments. None else.
    static ExprNode *SymbolCall(ExprNode *tree, Symbol *&symbol);
    // Gives the call the register arguments the function's convention
    // (else its parameters' own places, or the procedure's parameters)
    // names, up to the first parameter not in a register, ahead of the
    // arguments it has; a call that carries them already is left alone.
    // A callee-cleans convention sets the procedure's pop count (0x20).
    void AssignCallArguments(ExprNode *call, Function *function, Proc *callee, const BasicBlock *block = nullptr,
                             int index = -1);
    // Propagation through a call met at `index` of the block: its reads
    // are substituted, its callee resolved, its pushed or stored arguments
    // collected and its effects kill definitions; answers the node that
    // replaces the call (an assignment of the result register when a bare
    // call got its arguments and has a result).
    ExprNode *PropagateStatement(ExprNode *call, Statement *statement, BasicBlock *block, int index,
                                 bool rightOfAssignment);
    // The calls-parameters step: every block depth first from the entry,
    // reaching definitions cleared around each; answers the calls whose
    // pushed arguments were collected.
    int PropagateIntoCalls();
    int PropagateIntoBlockCalls(BasicBlock *block);
    // A bare call of a procedure whose pop count is known: its pushed
    // arguments when the caller removes them. Answers the call.
    ExprNode *PropagateIntoCall(ExprNode *call, Statement *statement, BasicBlock *block, int index,
                                bool *converted = nullptr);

    // --- Imports (DataFlowRun.cpp) ---
    // The node under any casts and at most one address-of; none when the
    // chain does not end within kMaxTreeDepth.
    static ExprNode *UnderCastsAndAddressOf(ExprNode *operand);
    // A dereference of an import-slot variable ("__imp__NAME", looking
    // through casts and one address-of) whose function is found.
    bool IsImportCall(ExprNode *node);
    // The function NAME (the name without "__imp__") among the main file's
    // labels and functions, else in the project's other files; the node
    // becomes a symbol node of it. None when not found (the node stays).
    Symbol *FindImportedProc(ExprNode *node, const char *name);
    // The function a register holds at a call in `block`, statement
    // `index`, when the procedure writes that register (any part of it)
    // once where the call may follow (an epilogue's restore does not
    // count), with the load of an import slot whose function is found, and
    // that write comes before the call on every path (gcc hoists
    // "mov __imp_isspace,%rdi" out of the loop that calls through %rdi): a
    // new symbol node of the function; none otherwise.
    ExprNode *ImportLoadedOnce(const ExprNode *reg, const BasicBlock *block, int index);

    // --- Dead assignments (DataFlowDeadCode.cpp) ---
    // Every expression statement assigning a register or temporary, blocks
    // and statements in order; the caller owns the records.
    void CollectAssignments(GrowableArray<Assignment *> &list);
    // Every read of the location in the procedure (any register of its
    // alias chain counts); the caller owns the records.
    void FindUsesOf(Location *location, GrowableArray<Use *> &list);
    // Removes assignments whose location nothing reads; with
    // `stripCallResults` an unread call result keeps only the call.
    // Answers whether anything changed. Only with flagRemoveUnused.
    bool RemoveDeadAssignments(bool stripCallResults);
    // The same with the reads per index it works from: counted afresh
    // unless `readsCurrent` says that `reads` still counts the statements
    // as they are (a pass that changed nothing left them so). `reads` ends
    // as the pass leaves them (empty when it did not count).
    bool RemoveDeadAssignments(bool stripCallResults, std::vector<uint32_t> &reads, bool readsCurrent);
    // Removes assignments of named places that the processor says only
    // the procedure itself reads (Processor::IsProcedureLocalName) when
    // no statement of the procedure reads the place. Answers whether
    // anything changed. Only with flagRemoveUnused.
    bool RemoveUnreadLocalNames();
    // Removes assignments of a register whose value no path reads (not
    // live after the statement, by the live-out sets of the last
    // liveness), also where other assignments of it are read. Answers
    // whether anything changed. Only with flagRemoveUnused.
    bool RemoveUnreadRegisterValues();
    // Whether the value a statement of the block leaves in the register of
    // that index, read by no path, may still reach a call that takes it
    // without carrying it as an argument (see RemoveUnreadRegisterValues).
    bool MayReachCallUnannounced(const BasicBlock *block, int from, int index) const;

    // --- The steps (DataFlowRun.cpp) ---
    // Calls whose callee is a variable and became a symbol get their
    // destination recorded; 1 (restart flag set) when one was new.
    int FindAddressTakenLocals();
    // The whole step in the object's mode; see DataFlowRun.cpp.
    int Run();
    // Single-use substitution over every block.
    void SubstituteSingleUses();
    // A register parameter's incoming value prints as its register: where
    // a statement still assigns that register by name, the incoming value
    // read past that assignment goes through a temporary copied from it at
    // the entry instead. Answers whether anything changed.
    bool KeepIncomingApart();
    // The two pipeline steps run on the procedure, whose data-flow object
    // is deleted afterwards. Answer Run's result.
    static int PropagateTemps(Proc *proc);
    static int PropagateExpressions(Proc *proc, int optLevel);

    // --- Liveness (DataFlowLiveness.cpp) ---
    // Clears the set references of the blocks and their statements, then
    // replaces the word pool ("proc.liveset") and the header pool
    // ("proc.bitset"); each block gets four new sets.
    void AllocateBlockSets();
    // Uses and definitions of every statement that takes part in liveness
    // (StatementTree); the former set references of every top-level
    // statement's trees are cleared first.
    void ComputeStatementUseDef();
    // The whole liveness: block sets, statement sets, the block summaries,
    // the fixed point over the blocks and each statement's live-out set.
    // False when the procedure is not analysed (Usable() false). Raises
    // BitSetMismatch when sets of different sizes meet.
    bool ComputeLiveness();
    // The tree whose sets represent the statement in liveness: an
    // expression or if statement with a root, or an assembly statement
    // with a tree; none for any other statement.
    static ExprTree *StatementTree(Statement *statement);
    // Clears the set references of the procedure's blocks and top-level
    // statements.
    void ForgetSets();
    // Replaces the set pools and gives each block four new sets, without
    // the walk over the statements that AllocateBlockSets makes first.
    void MakeBlockSets();

    // --- Register uncoloring (RegisterUncolor.cpp, RegisterWebs.cpp) ---
    // Splits every register but the stack pointer into its webs, each web
    // a temporary of its own (a RegisterUncolorer's run). Answers how many
    // registers were split.
    int UncolorRegisters();
    // Whether the tree refers to register `reg` (or a register inside it):
    // adds 1 to `flags` for a read, 2 for a write.
    bool ReferencesRegister(int reg, ExprNode *tree, uint16_t &flags);

    // --- Renaming mode (DataFlowRename.cpp) ---
    // Run's renaming mode (a RegisterRenamer's run): register assignments
    // collected, merges placed, versions from the entry block, the
    // assignments deleted. Answers 0.
    int RunRenamingMode();

    uint8_t flagRename = 0;        // renaming mode
    uint8_t flagFull = 0;          // register uncoloring and call destinations
    uint8_t flagIterate = 1;       // repeat while something is removed
    uint8_t flagRemoveUnused = 0;  // dead-assignment removal allowed
    // The unknown callees' arguments were given on these very statements
    // (AddUnknownCallArguments), and since then calls only gained argument
    // links: a second run would give none, as every call's registers then
    // written are a part of those at the first.
    uint8_t flagUnknownCallsGiven = 0;
    int32_t nLocs = 0;             // location indices
    int32_t regBase = 0;           // index of register 0 (always 0)
    int32_t frameBase = 0;         // lowest temporary number
    int32_t nRegs = 0;             // registers of the procedure's processor
    std::vector<NodeDef *> defs;   // reaching definition per index; not owned
    GrowableArray<NodeDef *> nodeDefs; // every definition made; in defStore_
    Proc *proc;                    // the procedure analysed; not owned
    GrowableArray<ExprNode *> processedCalls; // calls whose pushes were collected
    GrowableArray<Assignment *> assignments;  // renaming mode; owned

private:
    // Appends to a list that may grow to the procedure's size: the room is
    // doubled when full, so that a long list is not copied over at every
    // 128 entries.
    template <typename T>
    static bool AppendGrowing(GrowableArray<T> &list, T element)
    {
        if (list.Count() == list.Capacity() && list.Count() >= GrowableArray<T>::kGrowBy &&
            !list.Reserve(list.Count() <= INT32_MAX / 2 ? list.Count() * 2 : INT32_MAX))
            return false;
        return list.Append(element);
    }

    // Forgets every definition made (nodeDefs and their records).
    void ReleaseNodeDefs();
    // Replaces *pool by a new pool of that name and record size.
    static void ReplacePool(PoolAllocator *&pool, const char *name, uint32_t objectSize);
    // Frees the heap storage (a sparse list, words) of every set handed
    // out since the pools were made; the sets' records stay in the pool.
    void ReleaseSetStorage();
    // Replaces the word pool (named `wordPoolName`) and the header pool;
    // the sets handed out before die with them. Each record of either pool
    // holds up to a quarter of the `expectedSets` sets, handed out one
    // after the other: a procedure of many statements asks the allocator
    // for a few large records, not for a small one every few sets.
    void ReplaceSetPools(const char *wordPoolName, uint64_t expectedSets);
    // An empty set header from the header pool's newest record.
    BitSet *NextSetHeader();
    // `words` words (at most one set's) from the word pool's newest record.
    uint32_t *NextWords(uint32_t words)
    {
        uint32_t *taken = WordsAhead(words);
        TakeWords(words);
        return taken;
    }
    // The next `words` words (at most one set's) of the word pool, not yet
    // taken: a list may be merged there before its length is known, and
    // TakeWords then takes what it came to. A new record when the newest
    // has fewer left.
    uint32_t *WordsAhead(uint32_t words)
    {
        if (wordsLeftCount_ < words)
            NewWordRecord();
        return wordsLeft_;
    }
    void TakeWords(uint32_t words)
    {
        wordsLeft_ += words;
        wordsLeftCount_ -= words;
    }
    // Makes a new record of the word pool the newest.
    void NewWordRecord();
    // Each block's summary of its statements (last to first), then the
    // fixed point, then the statements' live-out sets.
    void SummariseBlocks();
    void SolveBlocks();
    void ComputeStatementLiveOut();

    // Kills what the statement's tree writes besides its root assignment.
    void KillEffects(ExprNode *root, bool rootIsRecorded);
    // Adds the indices of the registers a call changes or leaves a result
    // in, of the known procedure or else of the declared function; false
    // when they are not known.
    bool CalleeRegisters(Proc *known, Function *function, BitSet &indices);

    // The parts of PropagateStatement (DataFlowCalls.cpp).
    struct CallResolution;
    // Records that the call of the statement goes to `destination` (full
    // mode); a new record sets the procedure's restart flag.
    void NoteCallDest(const Statement *statement, Address destination);
    // Notes the function's result when it returns a value.
    void AddDeclaredResult(CallResolution &r, Function *f) const;
    // A prototype's stack bytes; with "..." as many more as the caller
    // passes.
    int32_t PrototypeArgumentBytes(const CallResolution &r, Function *f);
    // The callee by its symbol (step 2): a label, an import slot, a
    // function, a procedure.
    void ResolveCallee(CallResolution &r);
    // A label at the one address resolved by name in other files.
    void ResolveLabelCallee(CallResolution &r, Symbol *label);
    // A function: its pushed arguments by the prototype of another file,
    // its call destination, or the procedure or label of its name.
    void ResolveFunctionCallee(CallResolution &r);
    // What the prototype tells (step 3): result, pop count, byte count.
    void ApplyPrototype(CallResolution &r);
    // What the known procedure tells (step 4): pop count, byte count.
    void ApplyKnownProc(CallResolution &r);
    // The stack arguments (step 5); true when those of a callee not known
    // were taken from the pushes.
    bool CollectCallArguments(CallResolution &r);
    // A bare call whose result register is read after it: the result
    // assignment; else the call.
    ExprNode *ResultWhenRead(CallResolution &r);
    // Arguments by the prototype of another file and by the byte count
    // (CallArgumentCollector).
    bool CollectPrototypeArguments(CallSite &site, Function *function);
    bool PropagateIntoCallArgs(CallSite &site, int32_t bytes, bool calleeCleans, Proc *known,
                               Function *function);
    // The result assignment of a call; a declared result wider than the
    // result register (a pointer or a long where that register is eax)
    // goes into the wider register that holds it.
    ExprNode *AssignCallResult(CallSite &site, const BitSet &results, const Function *declared = nullptr);
    // Whether a statement after the call reads the result register (or the
    // register `resultReg`) before
    // one writes it (a bare return, which reads every output, does not
    // count; past the block's end liveness has said so).
    bool ResultReadAfter(const CallSite &site, int resultReg = -1);
    void KillCallRegisters(const BitSet &registers);
    bool IsProcessed(const ExprNode *call) const { return processedCalls.IndexOf(const_cast<ExprNode *>(call)) >= 0; }

    const ExprNode *handledCall_ = nullptr;          // the call PropagateStatement killed for
    // While SubstituteUses walks a tree whose reads all happen before its
    // one effect: definitions of plain reads consumed in it, which its
    // further reads of the place take too (killed when the walk ends).
    bool holdPlainReads_ = false;
    std::vector<int> heldReads_;
    // While SubstituteUses walks a tree with an effect that may come before
    // its reads (a call or store below its root, not the root's own call):
    // no value read from memory goes in, since the effect may change it.
    bool effectBeforeReads_ = false;
    // While PropagateStatement reads the register a call goes through.
    bool calleeRead_ = false;
    // FloatResultRoot of processor_ (fixed for the object) once asked; -2
    // before.
    int floatResultRoot_ = -2;
    std::vector<int> touched_;                       // indices given a definition since ClearDefs
    std::vector<std::vector<int>> readers_;          // per index: indices whose definitions may read it (none: made by SetDef)
    std::vector<int> memoryReaders_;                 // indices whose definitions may load memory
    std::unordered_map<BasicBlock *, std::vector<std::pair<int, NodeDef *>>> savedDefs_; // simple definitions at block ends
    Processor *processor_ = nullptr;  // of the procedure's file
    std::vector<int> registerIndex_;  // register number -> index of its alias root
    uint64_t extensions_ = 0;           // zero extensions made by substitution
    std::vector<uint8_t> wholeWrite_; // register number -> a write of it sets all of its root
    int64_t lowTemp_ = 0;             // temporaries of the noted range
    int64_t highTemp_ = -1;
    bool hasTemps_ = false;
    bool usable_ = true;
    PoolAllocator *wordPool_ = nullptr;   // words of the sets handed out
    PoolAllocator *headerPool_ = nullptr; // BitSet records
    uint32_t *wordsLeft_ = nullptr;       // the rest of the word pool's newest record
    uint32_t wordsLeftCount_ = 0;
    BitSet *headersLeft_ = nullptr;       // the rest of the header pool's newest record
    uint32_t headersLeftCount_ = 0;
    uint32_t headersPerRecord_ = 1;       // BitSet headers in one record of the header pool
    // The header pool's records, oldest first: every set handed out since
    // the pools were made lies in one (the newest holds
    // headersPerRecord_ - headersLeftCount_ of them).
    std::vector<BitSet *> headerRecords_;
    // Whether a sparse set was handed out since the pools were made: only
    // such a set may hold storage of the heap (a word set's words are the
    // pool's).
    bool sparseHandedOut_ = false;
    // The sets GatheringSet answers; their storage is the object's own.
    BitSet gathering_[2];
    // Puts a callee's indices into `to`.
    void FillCalleeIndices(const Proc *callee, CalleeIndices &to) const;
    // The indices a call's convention links stand for, into `covered`
    // (kMaxConventionLinks entries); answers how many.
    int LinkedIndices(const ExprNode *call, int *covered) const;
    // The callees' indices (IndicesOfCallee): entry i of calleeIndices_
    // for the callee that calleeSlots_ maps to i + 1 (a deque keeps the
    // entries where they are as it grows). An entry stays right for the
    // object's life: it follows from the location indices, fixed when the
    // object is made, and from what Proc::GetChangedRegs, GetInputRegs and
    // GetOutputRegs read, the callee's own register sets (changed, input,
    // output, written), its `convention`, `opensWindow` and `resultUnread`.
    // Those are set when the file is opened (register usage, frame
    // inference, conventions, unread results) and changed only by the
    // file's steps between procedures, never while one procedure's data
    // flow object lives: a new object reads the callee again.
    FlatMap<const Proc *, uint32_t> calleeSlots_;
    std::deque<CalleeIndices> calleeIndices_;
    // The records of the definitions nodeDefs lists, made one after the
    // other in blocks rather than each on its own (a deque keeps them where
    // they are as it grows).
    std::deque<NodeDef> defStore_;
};

// The index look-ups and the reaching-definition slots are asked for at
// every node the propagation and liveness walks meet: they are inline.

inline int DataFlow::RegisterIndex(int number) const
{
    if (number < 0 || number >= nRegs)
        return -1;
    return registerIndex_[static_cast<size_t>(number)];
}

inline int DataFlow::LocationIndex(const Location *location) const
{
    if (!location)
        return -1;
    if (location->kind == kLocRegister)
        return RegisterIndex(location->reg);
    if (location->kind == kLocTemp && hasTemps_ && location->value >= lowTemp_ && location->value <= highTemp_)
        return static_cast<int>(location->value - lowTemp_) + nRegs;
    return -1;
}

inline int DataFlow::NodeIndex(const ExprNode *node) const
{
    if (!node)
        return -1;
    // A register parameter's incoming value stays what it was whatever
    // the register holds later: no read of the register.
    if (node->kind == kExprParamLocation && node->payload.location &&
        node->payload.location->kind == kLocRegister && !(node->payload.location->flags & kLocMemory))
        return -1;
    if (node->kind == kExprLocation || node->kind == kExprParamLocation)
        return LocationIndex(node->payload.location);
    if (node->kind == kExprTemp) {
        // As LocationIndex for a temporary of that number (without making
        // a Location, whose name has a destructor to run).
        const int64_t number = node->payload.value;
        if (hasTemps_ && number >= lowTemp_ && number <= highTemp_)
            return static_cast<int>(number - lowTemp_) + nRegs;
        return -1;
    }
    return -1;
}

inline NodeDef *DataFlow::GetDef(int index) const
{
    if (index < 0 || index >= static_cast<int>(defs.size()))
        return nullptr;
    return defs[static_cast<size_t>(index)];
}

inline void DataFlow::KillDef(int index)
{
    if (index >= 0 && index < static_cast<int>(defs.size()))
        defs[static_cast<size_t>(index)] = nullptr;
}

// The current data-flow object: the one whose statement sets are being
// computed (ComputeUsesDefs makes it current while it works). None when
// no computation is running. Nothing reads it to find its analysis: each
// step is given the data-flow object it works for.
DataFlow *CurrentDataFlow();
// Makes `dataFlow` current; answers the former one.
DataFlow *SetCurrentDataFlow(DataFlow *dataFlow);

// Makes a data-flow object current for the life of the scope; the former
// one is current again when it ends, also when an exception passes.
class CurrentDataFlowScope {
public:
    explicit CurrentDataFlowScope(DataFlow *dataFlow) : former_(SetCurrentDataFlow(dataFlow)) {}
    ~CurrentDataFlowScope() { SetCurrentDataFlow(former_); }
    CurrentDataFlowScope(const CurrentDataFlowScope &) = delete;
    CurrentDataFlowScope &operator=(const CurrentDataFlowScope &) = delete;

private:
    DataFlow *former_;
};

// One argument a convention places on a call: a sequence node marked as
// the convention's link, holding a location node of `loc`, made in the
// current procedure's context. The caller chains the links by `right`.
// The link keeps the register it was made for (its payload's value):
// the value substituted into it later no longer names it.
ExprNode *NewConventionLink(Location *loc);
// The register a convention link was made for; -1 for any other node.
int ConventionLinkRegister(const ExprNode *link);
// The place an argument link reads for the register of `where` (a whole
// 64-bit register) when the last write before statement `index` of the
// block sets its low 32 bits, which clears the upper half: that half (ecx
// for rcx; r8 to r15 as 4 bytes, r8d). `where` stays as it is otherwise.
void NarrowArgumentPlace(Processor *cpu, Location &where, const BasicBlock *block, int index);
// The register number of that place: `reg`'s 32-bit half when it has a
// register of its own, else `reg` with `bytes` 4 when the write sets its
// low 4 bytes (0 otherwise).
int NarrowArgumentRegister(Processor *cpu, int reg, const BasicBlock *block, int index, int &bytes);
