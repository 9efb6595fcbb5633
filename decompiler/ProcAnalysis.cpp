// ProcAnalysis: making the pools, releasing one run's records, and the
// pools' size.
#include "decompiler/ProcAnalysis.h"

#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/DominatorAnalysis.h"
#include "decompiler/dataflow/DataFlow.h"
#include "foundation/PoolAllocator.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "ircore/BitSet.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"

namespace {

// Frees the name a pooled Location holds before its pool drops it (the
// processors make named places in the pool directly). Few hold one: the
// others are passed over without the call.
void ReleaseLocationName(void *record)
{
    Location *location = static_cast<Location *>(record);
    if (location->name.HasBuffer())
        location->name.Clear();
}

// Arrays of instruction records that dropped analyses gave back, for the
// next analysis to take: their records' micro-instruction lists keep the
// room they grew, so the next build allocates none for them (the whole-file
// analysis builds every procedure in turn). At most this many are kept.
constexpr size_t kSpareInsnChunks = 64;

// Never destroyed: analyses that outlive the static objects' destruction
// (the workspace's) still give their arrays back.
std::vector<InsnCode *> &SpareInsnChunks()
{
    static std::vector<InsnCode *> *spare = new std::vector<InsnCode *>;
    return *spare;
}

} // namespace

ProcAnalysis::~ProcAnalysis()
{
    delete dataFlow;
    if (dominators)
        dominators->Release();
    for (int i = allBlocks.Count() - 1; i >= 0; --i)
        delete allBlocks.Items()[i];
    FreeInsnCodes();
    delete dominators;
    if (locPool)
        locPool->ForEachRecord(ReleaseLocationName);
    // The pools leave the pool list in the reverse order of their making.
    for (PoolAllocator *pool : {bitSetPool, stmtBlockPool, stmtPool, instrPool, locPool, exprPool, nodePool})
        delete pool;
}

void ProcAnalysis::MakePools()
{
    if (nodePool)
        return;
    // Made together, in this order, the first time the procedure builds
    // anything, so that the many procedures never decompiled hold none.
    nodePool = new PoolAllocator("proc.nodes", sizeof(ExprNode));
    exprPool = new PoolAllocator("proc.exprs", sizeof(ExprTree));
    locPool = new PoolAllocator("proc.locs", sizeof(Location));
    instrPool = new PoolAllocator("proc.instrs", sizeof(MicroInstruction));
    stmtPool = new PoolAllocator("proc.stmts", sizeof(Statement));
    stmtBlockPool = new PoolAllocator("proc.stmtblock", sizeof(StatementList));
    bitSetPool = new PoolAllocator("proc.bitset", sizeof(BitSet));
}

void ProcAnalysis::Reset(ProcContext &context)
{
    // The data-flow object clears the set references of the blocks.
    delete dataFlow;
    dataFlow = nullptr;
    // The dominator analysis names the blocks: it lets go of them first.
    if (dominators)
        dominators->Release();
    firstAccess.Clear();
    lastAccess.Clear();
    // Every Location, node and access entry named here lives in the pools.
    locations.Clear();
    // The indexes give their room back: the whole-file analysis resets
    // every procedure once, and what it kept would stay until exit.
    locIndex.release();
    locIndexed = 0;
    byNumber.Release();
    byStart.Release();
    indexedCount = -1;
    blocks.Clear();
    outputBlocks.Clear();
    declaredLocals.Clear();
    unnamedParams.Clear();
    entryBlock = nullptr;
    exitBlock = nullptr;
    for (int i = allBlocks.Count() - 1; i >= 0; --i)
        delete allBlocks.Items()[i];
    allBlocks.Clear();
    FreeInsnCodes();
    context.ReleaseAnalysis();
    if (locPool)
        locPool->ForEachRecord(ReleaseLocationName);
    // The pools go as well, the last made first (each leaves the end of
    // the pool list): the whole-file analysis resets every procedure once
    // and would otherwise keep seven empty pools per procedure until
    // exit. The next run makes them again (MakePools), and the context
    // takes them then (Proc::Context); until then it names none.
    for (PoolAllocator **pool : {&bitSetPool, &stmtBlockPool, &stmtPool, &instrPool, &locPool, &exprPool, &nodePool}) {
        delete *pool;
        *pool = nullptr;
    }
    context.nodePool = nullptr;
    context.locPool = nullptr;
    context.exprPool = nullptr;
    context.stmtPool = nullptr;
    context.listPool = nullptr;
}

InsnCode *ProcAnalysis::NewInsnCode()
{
    if (insnUsed_ == kInsnChunk) {
        std::vector<InsnCode *> &spare = SpareInsnChunks();
        InsnCode *chunk = nullptr;
        if (!spare.empty()) {
            chunk = spare.back();
            spare.pop_back();
        } else {
            chunk = new InsnCode[kInsnChunk];
        }
        if (!insnChunks_.Append(chunk)) {
            delete[] chunk;
            return nullptr;
        }
        insnUsed_ = 0;
    }
    InsnCode *code = &insnChunks_.Items()[insnChunks_.Count() - 1][insnUsed_++];
    code->Recycle();
    return code;
}

void ProcAnalysis::FreeInsnCodes()
{
    std::vector<InsnCode *> &spare = SpareInsnChunks();
    for (int i = insnChunks_.Count() - 1; i >= 0; --i) {
        InsnCode *chunk = insnChunks_.Items()[i];
        if (spare.size() < kSpareInsnChunks)
            spare.push_back(chunk);
        else
            delete[] chunk;
    }
    insnChunks_.Clear();
    insnUsed_ = kInsnChunk;
}

void ProcAnalysis::CollectPools(std::vector<PoolAllocator *> &pools) const
{
    for (PoolAllocator *pool : {nodePool, exprPool, locPool, instrPool, stmtPool, stmtBlockPool, bitSetPool})
        if (pool)
            pools.push_back(pool);
}

uint64_t ProcAnalysis::MemoryUsage() const
{
    uint64_t total = 0;
    for (const PoolAllocator *pool : {nodePool, locPool, exprPool, instrPool, stmtPool, stmtBlockPool})
        if (pool)
            total += pool->TotalBytes();
    return total + static_cast<uint64_t>(allBlocks.Count()) * sizeof(BasicBlock);
}
