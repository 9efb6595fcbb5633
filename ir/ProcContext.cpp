// The current procedure context and its pooled nodes and locations.
#include "ir/ProcContext.h"

#include <new>

#include "binfile/BinaryFile.h"
#include "foundation/PoolAllocator.h"
#include "ir/ExprNode.h"
#include "ir/Location.h"

namespace {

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
    ReleaseLocations();
    delete ownNodes_;
    delete ownLocs_;
}

Processor *ProcContext::GetProcessor() const
{
    if (processor)
        return processor;
    return file ? file->processor : nullptr;
}

PoolAllocator *ProcContext::OwnNodePool()
{
    if (!ownNodes_)
        ownNodes_ = new PoolAllocator("expr.nodes", sizeof(ExprNode));
    return ownNodes_;
}

PoolAllocator *ProcContext::OwnLocPool()
{
    if (!ownLocs_)
        ownLocs_ = new PoolAllocator("expr.locs", sizeof(Location));
    return ownLocs_;
}

ExprNode *ProcContext::NewNode(uint32_t kind)
{
    PoolAllocator *pool = nodePool ? nodePool : OwnNodePool();
    ExprNode *node = new (*pool) ExprNode;
    node->Init(kind);
    return node;
}

Location *ProcContext::NewLocation(const Location &from)
{
    PoolAllocator *pool = locPool ? locPool : OwnLocPool();
    Location *loc = new (*pool) Location(from);
    if (loc->name.HasBuffer())
        named_.push_back(loc);
    return loc;
}

void ProcContext::ReleaseLocations()
{
    for (Location *loc : named_)
        loc->name.Clear();
    named_.clear();
    named_.shrink_to_fit();
}

ProcContext &CurrentProcContext()
{
    return gInstalled ? *gInstalled : OwnContext();
}

ProcContext *SetCurrentProcContext(ProcContext *context)
{
    ProcContext *old = gInstalled;
    gInstalled = context;
    return old;
}
