// Proc: the pools of one analysis, the record factories, the bookkeeping of
// the storage places the statements use, and the current procedure.
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <string>
#include <new>

#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "foundation/PoolAllocator.h"
#include "ircore/BitSet.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"

// The procedure ProcScope makes current, null outside any scope; each scope puts back the one it
// found on destruction, so scopes nest.
Proc *gCurrentProc = nullptr;

// The previous procedure is saved before being replaced. Taking the context of a non-null
// procedure also makes its pools, since Context() calls MakePools; a null procedure leaves the
// context null.
ProcScope::ProcScope(Proc *proc) : savedProc_(gCurrentProc), context_(proc ? &proc->Context() : nullptr)
{
    gCurrentProc = proc;
}

ProcScope::~ProcScope() { gCurrentProc = savedProc_; }

// The fields are copied again on every call, so after MakePools the returned context always points
// at the current pools; the same member object is returned each time.
ProcContext &Proc::Context()
{
    MakePools();
    context_.file = file;
    context_.stats = &stats;
    context_.nodePool = analysis_.nodePool;
    context_.locPool = analysis_.locPool;
    context_.exprPool = analysis_.exprPool;
    context_.stmtPool = analysis_.stmtPool;
    context_.listPool = analysis_.stmtBlockPool;
    return context_;
}

ExprNode *Proc::NewExprNode(uint32_t kind)
{
    MakePools();
    ExprNode *node = new (*analysis_.nodePool) ExprNode;
    node->Init(kind);
    return node;
}

Location *Proc::NewLocation(uint32_t kind)
{
    MakePools();
    Location *location = new (*analysis_.locPool) Location;
    location->kind = kind;
    return location;
}

// Numbers continue above the highest temporary seen, including those NoteLocation raised maxTemp
// for: with maxTemp 7 the new temporary gets 8. At INT_MAX the counter stops, so further
// temporaries all get INT_MAX.
Location *Proc::NewTempLocation()
{
    Location *location = NewLocation(kLocTemp);
    if (analysis_.maxTemp < INT_MAX)
        ++analysis_.maxTemp;
    location->value = analysis_.maxTemp;
    return location;
}

Location *Proc::NewLocationAt(uint32_t kind, Address address)
{
    MakePools();
    return new (*analysis_.locPool) Location(kind, address);
}

ExprTree *Proc::NewExprTree(ExprNode *root)
{
    MakePools();
    return new (*analysis_.exprPool) ExprTree(root, analysis_.nodePool, analysis_.locPool);
}

ExprTree *Proc::NewExprTreeFrom(InsnCode &code)
{
    MakePools();
    // Built aside first: when building throws, no record is taken.
    ExprTree built(nullptr, analysis_.nodePool, analysis_.locPool);
    {
        // The procedure's context is made current while Build runs, so nodes and places it creates
        // come from this procedure's pools.
        ProcContextScope scope(&Context());
        built.Build(code, analysis_.nodePool, analysis_.locPool);
    }
    return new (*analysis_.exprPool) ExprTree(built);
}

Statement *Proc::NewStatement(int32_t kind)
{
    MakePools();
    return new (*analysis_.stmtPool) Statement(kind);
}

// Going through Context() also makes the pools before the list is taken.
StatementList *Proc::NewStatementList(Statement *owner)
{
    return Context().NewStatementList(owner);
}

Statement *Proc::NewGoto(int32_t label) { return NewLabelStatement(kStmtGoto, label, Address()); }

InsnCode *Proc::NewInsnCode()
{
    InsnCode *code = analysis_.NewInsnCode();
    // Most instructions make one to four micro-instructions: room for four
    // at first instead of a first step of 128 (one per instruction adds up).
    if (code)
        code->items.Reserve(4);
    return code;
}

uint64_t Proc::MemoryUsage() const { return analysis_.MemoryUsage(); }

// Fields the kind does not use are zeroed, so equal places give equal keys: register 5 gives
// {kLocRegister, 5, 0}, and register 5 plus 8 gives {kLocRegOffset, 5, 8}. Names and any other
// kind return false and are left to the name map or not indexed.
bool PlaceIndex::NumberedKey(const Location *location, Key &key)
{
    key.kind = location->kind;
    key.reg = 0;
    key.value = 0;
    switch (location->kind) {
    case kLocRegister:
        key.reg = location->reg;
        return true;
    case kLocAbsolute:
        key.value = location->address.Value();
        return true;
    case kLocRegOffset:
        key.reg = location->reg;
        key.value = static_cast<uint64_t>(location->value);
        return true;
    case kLocConstant:
    case kLocFrame:
    case kLocTemp:
        key.value = static_cast<uint64_t>(location->value);
        return true;
    default:
        return false;
    }
}

// A name place without a buffer, or a kind with no key, is not indexed, and find answers -1 for
// it.
void PlaceIndex::emplace(const Location *location, int position)
{
    Key key;
    if (NumberedKey(location, key))
        numbered_.Add(key, position);
    else if (location->kind == kLocName && location->name.HasBuffer())
        named_.emplace(location->name.Text(), position);
}

int PlaceIndex::find(const Location *location) const
{
    Key key;
    if (NumberedKey(location, key))
        return numbered_.Find(key);
    if (location->kind == kLocName && location->name.HasBuffer()) {
        auto at = named_.find(location->name.Text());
        return at == named_.end() ? -1 : at->second;
    }
    return -1;
}

// The index is built lazily: locIndexed counts entries already indexed, so with 3 indexed and 5
// listed only positions 3 and 4 are added. A hit is confirmed with Equals before it is trusted.
int Proc::FindLocationEntry(const Location *location)
{
    // Someone emptied or shortened the list: index it again.
    if (analysis_.locIndexed > analysis_.locations.Count()) {
        analysis_.locIndex.clear();
        analysis_.locIndexed = 0;
    }
    for (; analysis_.locIndexed < analysis_.locations.Count(); ++analysis_.locIndexed)
        analysis_.locIndex.emplace(analysis_.locations.Items()[analysis_.locIndexed].location, analysis_.locIndexed);
    const int at = analysis_.locIndex.find(location);
    if (at < 0)
        return -1;
    if (at < analysis_.locations.Count() && analysis_.locations.Items()[at].location->Equals(location))
        return at;
    // The index is out of step (an entry was changed in place): search.
    for (int i = analysis_.locations.Count() - 1; i >= 0; --i)
        if (analysis_.locations.Items()[i].location->Equals(location))
            return i;
    return -1;
}

// A temporary's number is clamped to the int32 range before it moves minTemp or maxTemp: a value
// of 5000000000 counts as INT_MAX. A place already listed gets one more use; a new one is appended
// with one use.
void Proc::NoteLocation(Location *location)
{
    if (!location)
        return;
    if (location->kind == kLocTemp) {
        const int64_t number = location->value;
        const int32_t clamped = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int32_t>(number);
        if (clamped > analysis_.maxTemp)
            analysis_.maxTemp = clamped;
        if (clamped < analysis_.minTemp)
            analysis_.minTemp = clamped;
    }
    const int at = FindLocationEntry(location);
    if (at >= 0) {
        ++analysis_.locations.Items()[at].uses;
        return;
    }
    AppendLocation(location);
}

// Capacity grows 0, 128, 256, 512 and so on.
void Proc::AppendLocation(Location *location)
{
    // A procedure uses tens of thousands of temporaries: the table doubles
    // instead of growing 128 entries at a time.
    if (analysis_.locations.Count() == analysis_.locations.Capacity())
        analysis_.locations.Reserve(analysis_.locations.Capacity() < 128 ? 128 : analysis_.locations.Capacity() * 2);
    analysis_.locations.Append(ProcLocation{location, 1});
}

// Only location nodes that carry a location are noted. The node is returned unchanged so the call
// can wrap an expression.
ExprNode *Proc::NoteLocationNode(ExprNode *node)
{
    if (node && (node->kind == kExprParamLocation || node->kind == kExprLocation) && node->payload.location)
        NoteLocation(node->payload.location);
    return node;
}

// Every location in the copy is noted, so the use counts include the copy's places as well as the
// original's.
ExprNode *Proc::CopyNotedTree(const ExprNode *tree)
{
    ExprNode *made = ExprNode::CopyTree(tree, false);
    GrowableArray<ExprNode *> nodes;
    ExprNode::CollectNodes(made, nodes);
    for (ExprNode *node : nodes)
        NoteLocationNode(node);
    return made;
}

// The count stops at zero, and the entry stays in the table.
void Proc::RemoveLocation(const Location *location)
{
    if (!location)
        return;
    const int at = FindLocationEntry(location);
    if (at >= 0 && analysis_.locations.Items()[at].uses > 0)
        --analysis_.locations.Items()[at].uses;
}

// Only the last local, searching from the end, whose first place equals the given one is dropped
// from the list. The entry's use count is then set to zero outright, unlike RemoveLocation, which
// takes off one use.
void Proc::RemoveUse(const Location *location)
{
    if (!location)
        return;
    for (int i = locals.Count() - 1; i >= 0; --i) {
        Variable *local = locals.Items()[i];
        const VarLocation *first = local && !local->locations.IsEmpty() ? local->locations.Items()[0] : nullptr;
        if (first && first->location && first->location->Equals(location)) {
            // Unlisted only: the procedure or the describing function
            // owns it.
            locals.RemoveAt(i);
            break;
        }
    }
    const int at = FindLocationEntry(location);
    if (at >= 0)
        analysis_.locations.Items()[at].uses = 0;
}
