// The current procedure context and its pooled nodes and locations.
#include "ir/ProcContext.h"

#include <new>

#include "binfile/BinaryFile.h"
#include "foundation/PoolAllocator.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"

namespace {

// The context SetCurrentProcContext installed, not owned here; null means CurrentProcContext
// answers the context of its own.
ProcContext *gInstalled = nullptr;

ProcContext &OwnContext()
{
    // Built on first use, so it is destroyed before the pool list it joins.
    static ProcContext context;
    return context;
}

} // namespace

ProcContext::~ProcContext()
{
    // The lists' item arrays and the locations' names live in objects from the pools, so they are
    // released before the context's own pools are deleted.
    ReleaseAnalysis();
    delete ownNodes_;
    delete ownLocs_;
    delete ownExprs_;
    delete ownStmts_;
    delete ownLists_;
}

Processor *ProcContext::GetProcessor() const
{
    if (processor)
        return processor;
    return file ? file->processor : nullptr;
}

PoolAllocator *ProcContext::Pick(PoolAllocator *given, PoolAllocator *&own, const char *name,
                                 uint32_t objectSize)
{
    // A given pool is used only when its records are large enough for the object. For example, a
    // nodePool whose records are smaller than an ExprNode falls back to the own "expr.nodes" pool.
    if (given && given->ObjectSize() >= objectSize)
        return given;
    // Made once through the reference and kept, so every later Pick for the same kind reuses it.
    if (!own)
        own = new PoolAllocator(name, objectSize);
    return own;
}

ExprNode *ProcContext::NewNode(uint32_t kind)
{
    PoolAllocator *pool = Pick(nodePool, ownNodes_, "expr.nodes", sizeof(ExprNode));
    ExprNode *node = new (*pool) ExprNode;
    node->Init(kind);
    return node;
}

Location *ProcContext::NewLocation(const Location &from)
{
    return NewLocationIn(nullptr, from);
}

Location *ProcContext::NewLocationIn(PoolAllocator *pool, const Location &from)
{
    // A null pool or one with records too small for a Location falls back to the location pool, as
    // NewLocation does.
    if (!pool || pool->ObjectSize() < sizeof(Location))
        pool = Pick(locPool, ownLocs_, "expr.locs", sizeof(Location));
    Location *loc = new (*pool) Location(from);
    // Only copies that hold a name buffer are remembered, since only those have anything for
    // ReleaseLocations to free.
    if (loc->name.HasBuffer())
        named_.push_back(loc);
    return loc;
}

void ProcContext::ReleaseLocations()
{
    for (Location *loc : named_)
        loc->name.Clear();
    named_.clear();
    // Clearing keeps the vector's capacity; shrink_to_fit also gives back its own storage.
    named_.shrink_to_fit();
}

ExprTree *ProcContext::NewExprTree(ExprNode *root)
{
    PoolAllocator *pool = Pick(exprPool, ownExprs_, "expr.trees", sizeof(ExprTree));
    // The tree is handed the same node and location pools that NewNode and NewLocation pick.
    return new (*pool) ExprTree(root, Pick(nodePool, ownNodes_, "expr.nodes", sizeof(ExprNode)),
                                Pick(locPool, ownLocs_, "expr.locs", sizeof(Location)));
}

Statement *ProcContext::NewStatement(int32_t kind)
{
    PoolAllocator *pool = Pick(stmtPool, ownStmts_, "expr.stmts", sizeof(Statement));
    return new (*pool) Statement(kind);
}

StatementList *ProcContext::NewStatementList(Statement *owner)
{
    PoolAllocator *pool = Pick(listPool, ownLists_, "expr.stmtblock", sizeof(StatementList));
    StatementList *list = new (*pool) StatementList(owner);
    // Remembered so that ReleaseLists can free its item array before the pools go.
    lists_.push_back(list);
    return list;
}

void ProcContext::ReleaseLists()
{
    for (StatementList *list : lists_)
        list->items.Clear();
    lists_.clear();
    lists_.shrink_to_fit();
}

ProcContext &CurrentProcContext()
{
    return gInstalled ? *gInstalled : OwnContext();
}

ProcContext *SetCurrentProcContext(ProcContext *context)
{
    // The former context is answered so that the caller, as ProcContextScope does, can reinstall
    // it.
    ProcContext *old = gInstalled;
    gInstalled = context;
    return old;
}
