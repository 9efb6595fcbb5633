// BasicBlock: one block of a procedure under decompilation: the walker
// block it was made from, its instructions' micro-code, its statements, its
// control-flow edges, its stack offsets, its liveness sets and what the
// dominator analysis attaches to it; with the block dumps.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/GrowableArray.h"

class BitSet;
class ExprNode;
class InsnCode;
class Location;
class Loop;
class Proc;
class Statement;
class StatementList;
class TStream;
struct WalkBlock;

// A block of one procedure. The procedure makes it (Proc::NewBasicBlock)
// and owns it; destroying it frees its sets, its lists and its
// instructions' micro-code records (the micro-instructions, statements and
// expression trees live in the procedure's pools).
class BasicBlock {
public:
    // Number given to a block that is not numbered yet.
    static constexpr uint16_t kUnnumbered = 0xFFFF;

    explicit BasicBlock(WalkBlock *walkerBlock);
    ~BasicBlock();
    BasicBlock(const BasicBlock &) = delete;
    BasicBlock &operator=(const BasicBlock &) = delete;

    // Forgets the liveness sets (they live in the procedure's pools), frees
    // the dominator, post-dominator and spare sets, clears `visited` and
    // frees the dominator lists, the two trees and the frontier.
    void FreeSets();

    // --- Statements ---
    // Appends all statements of the list and empties it.
    void AppendStatements(StatementList &list);
    // Appends all statements to the list and empties `statements`.
    void MoveStatementsTo(StatementList &list);
    // Empties the statement and instruction lists (the instructions'
    // micro-code records are freed).
    void ClearStatements();
    // Removes the last occurrence of the statement, keeping the order of
    // the rest.
    void RemoveStatement(Statement *statement);
    // Removes the last statement when it is a goto to `block`.
    void DropLastStatementIf(const BasicBlock *block);
    // The first statement that is neither a label nor an expression
    // statement without a tree; none (index: the statement count) when
    // there is none.
    Statement *FindFirstStatement(int &index) const;
    Statement *FirstStatement() const;
    // Every expression statement whose root is a sequence (kExprSequence)
    // becomes consecutive statements with the same address:
    //   (a ; b) ; c  =>  a, b, c
    void SplitSequences();
    // From the last statement to the first: an expression statement
    // without a root goes; every other root is rewritten by
    // ExprNode::FoldDerefOfAddress.
    void SimplifyStatements();

    // --- Stack offsets (BasicBlockStackOffsets.cpp) ---
    // stackIn, stackOut, stackMax and fpOffset from 0 and the stack flags
    // cleared; each expression statement gets the offset before it, and
    // pushes, pops, stack-pointer arithmetic, calls of procedures that
    // remove their arguments and returns move stackOut. Returns also note
    // the owner's release count (flags 4, 0x80, 0x100). `throughTemps`
    // also takes the frame pointer set from a temporary that holds the
    // stack pointer plus a constant ("lea rbp, [rsp+32]" before the
    // temporaries are propagated: t = rsp + 32; rbp = t).
    void ComputeStackOffsets(bool throughTemps = false);
    // Frame addresses (stack or frame pointer plus a constant, or a
    // dereference of either) are rewritten by proc.LocationToVariable;
    // each root is then folded (*&x => x).
    void TrackFrameOffsets(Proc &proc);
    // Appends to `slots` a frame Location (from the procedure's location
    // pool) for each frame address the statements form, once per offset.
    // `throughTemps` as for ComputeStackOffsets. With `addressed`, the
    // offsets whose address a statement assigns whole ("r = fp + 12", the
    // slot's address kept rather than its value read) go there too, and
    // with `accessed` every other offset formed. With `stored`, each
    // offset a whole register is stored at, with the register's alias root.
    void RewriteFrameAccesses(Proc &proc, GrowableArray<Location *> &slots, bool throughTemps = false,
                              std::vector<int64_t> *addressed = nullptr, std::vector<int64_t> *accessed = nullptr,
                              std::vector<std::pair<int64_t, int>> *stored = nullptr);
    // Adds stackIn to the stack offset of every expression statement.
    void ShiftStatementOffsets();
    // Records the register accesses of every expression statement's tree
    // into the two tables (none: not recorded there).
    void RewriteStackAccesses(GrowableArray<ExprNode *> *first, GrowableArray<ExprNode *> *last, Proc &proc);
    // Looks up the section of each goto through memory at (x + constant);
    // changes nothing.
    void ScanAddressConstants() const;

    // --- Graph edits and loops ---
    // Clears `visited` of every block of the list.
    static void ClearVisited(const GrowableArray<BasicBlock *> &blocks);
    // Takes the block out of its successors' predecessor lists and its
    // predecessors' successor lists, then empties its own two lists.
    void Detach();
    // Removes `block` from the dominator lists, the two trees and the
    // frontier; clears idom and ipdom when they are it; removes it from
    // the members of every loop of `loops` and clears a loop's header when
    // it is it.
    void ForgetBlock(const BasicBlock *block);
    // With one loop, that loop; else among the loops this block heads,
    // the one with the most (outermost) or fewest (innermost) members,
    // the first on a tie; none when it heads none.
    Loop *OutermostLoop() const;
    Loop *InnermostLoop() const;
    // When `loop` is in `loops`: its members leave every other loop of
    // `loops`, then it leaves `loops`.
    void RemoveLoopFromOthers(Loop *loop);

    // --- Dumps ---
    // The block dump: heading, edges, stack offsets and liveness sets, or
    // the dead-block line.
    void Dump(TStream &out) const;
    // The dominator lines: dominators, post-dominators, the immediate
    // ones, the two trees, the frontier and the loops; nothing for a dead
    // block.
    void DumpDominators(TStream &out) const;
    // With gShowBlocks, Dump and DumpDominators first; then each statement
    // (counted in the current procedure's statistics), or without
    // statements the tree of each instruction's micro-code and "\n".
    void Print(TStream &out, int indent) const;
    // Print for every block of the list.
    static void PrintAll(const GrowableArray<BasicBlock *> &blocks, TStream &out, int indent);
    // The title, then "L%-3d " per block, lines broken before 240
    // characters and continued under the title; ends with "\n".
    static void PrintList(TStream &out, const char *title, const GrowableArray<BasicBlock *> &blocks);

    // Appends the block to the list unless it is there; true when appended.
    static bool AppendOnce(GrowableArray<BasicBlock *> &list, BasicBlock *block);

    uint16_t number = kUnnumbered;         // bit index of the dominator analysis
    uint16_t dfoNumber = 0;                // reverse post-order number
    uint8_t visited = 0;                   // mark of depth-first walks
    bool returnCopied = false;             // its return went into every predecessor (DuplicateReturns)
    WalkBlock *walkerBlock = nullptr;      // start and size; none for a block made without one
    GrowableArray<InsnCode *> code;        // in address order; in the procedure's arena
    GrowableArray<Statement *> statements; // in the procedure's pools
    GrowableArray<BasicBlock *> predecessors;
    GrowableArray<BasicBlock *> successors; // branch targets first, fall-through last
    int32_t stackIn = 0;                   // stack offset at entry
    int32_t stackOut = 0;                  // stack offset after the statements walked
    int32_t stackMax = 0;                  // largest offset seen
    int32_t spOffset = 0;                  // running stack-pointer offset
    int32_t fpOffset = 0;                  // stack offset held in the frame pointer
    uint8_t fpHeldIn = 0;                  // the frame pointer holds a stack address at entry
    uint32_t stackFlags = 0;
    BitSet *useRegs = nullptr;             // liveness sets: in the procedure's pools
    BitSet *defRegs = nullptr;
    BitSet *liveIn = nullptr;
    BitSet *liveOut = nullptr;
    GrowableArray<BasicBlock *> dominatorList; // in block-number order, itself included
    BitSet *dominatorSet = nullptr;            // owned working set
    GrowableArray<BasicBlock *> postDominatorList;
    BitSet *postDominatorSet = nullptr;        // owned working set
    GrowableArray<BasicBlock *> domChildren;
    BasicBlock *idom = nullptr;                // none for the entry
    GrowableArray<BasicBlock *> postDomChildren;
    BasicBlock *ipdom = nullptr;               // none for the exit
    BitSet *frontierSet = nullptr;             // owned spare set
    GrowableArray<BasicBlock *> frontier;      // dominance frontier
    GrowableArray<Loop *> loops;               // natural loops holding the block; not owned
    Proc *owner = nullptr;
};

// Sort order of a procedure's blocks: by the start of their walker blocks,
// ascending; equal starts compare equal (-1, 0, 1).
int CompareBlockStart(const BasicBlock *a, const BasicBlock *b);
