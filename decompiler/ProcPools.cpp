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

Proc *gCurrentProc = nullptr;

ProcScope::ProcScope(Proc *proc) : savedProc_(gCurrentProc), context_(proc ? &proc->Context() : nullptr)
{
    gCurrentProc = proc;
}

ProcScope::~ProcScope() { gCurrentProc = savedProc_; }

ProcContext &Proc::Context()
{
    MakePools();
    context_.file = file;
    context_.stats = &stats;
    context_.nodePool = nodePool;
    context_.locPool = locPool;
    context_.exprPool = exprPool;
    context_.stmtPool = stmtPool;
    context_.listPool = stmtBlockPool;
    return context_;
}

ExprNode *Proc::NewExprNode(uint32_t kind)
{
    MakePools();
    ExprNode *node = new (*nodePool) ExprNode;
    node->Init(kind);
    return node;
}

Location *Proc::NewLocation(uint32_t kind)
{
    MakePools();
    Location *location = new (*locPool) Location;
    location->kind = kind;
    return location;
}

Location *Proc::NewTempLocation()
{
    Location *location = NewLocation(kLocTemp);
    if (maxTemp < INT_MAX)
        ++maxTemp;
    location->value = maxTemp;
    return location;
}

Location *Proc::NewLocationAt(uint32_t kind, Address address)
{
    MakePools();
    return new (*locPool) Location(kind, address);
}

ExprTree *Proc::NewExprTree(ExprNode *root)
{
    MakePools();
    return new (*exprPool) ExprTree(root, nodePool, locPool);
}

ExprTree *Proc::NewExprTreeFrom(InsnCode &code)
{
    MakePools();
    // Built aside first: when building throws, no record is taken.
    ExprTree built(nullptr, nodePool, locPool);
    {
        ProcContextScope scope(&Context());
        built.Build(code, nodePool, locPool);
    }
    return new (*exprPool) ExprTree(built);
}

Statement *Proc::NewStatement(int32_t kind)
{
    MakePools();
    return new (*stmtPool) Statement(kind);
}

StatementList *Proc::NewStatementList(Statement *owner)
{
    return Context().NewStatementList(owner);
}

Statement *Proc::NewGoto(int32_t label) { return NewLabelStatement(kStmtGoto, label, Address()); }

InsnCode *Proc::NewInsnCode()
{
    InsnCode *code = new InsnCode;
    // Most instructions make one to four micro-instructions: room for four
    // at first instead of a first step of 128 (one per instruction adds up).
    code->items.Reserve(4);
    return code;
}

uint64_t Proc::MemoryUsage() const { return analysis_.MemoryUsage(); }

namespace {

// A text that equal places (Location::Equals) share and other places do
// not; empty for a place equal to none (nowhere, GOT slots, unnamed names).
std::string PlaceKey(const Location *location)
{
    char key[96];
    switch (location->kind) {
    case kLocRegister:
        std::snprintf(key, sizeof key, "1:%u", location->reg);
        return key;
    case kLocAbsolute:
        std::snprintf(key, sizeof key, "2:%" PRIu64, location->address.Value());
        return key;
    case kLocRegOffset:
        std::snprintf(key, sizeof key, "3:%u:%" PRId64, location->reg, location->value);
        return key;
    case kLocConstant:
    case kLocFrame:
    case kLocTemp:
        std::snprintf(key, sizeof key, "%u:%" PRId64, location->kind, location->value);
        return key;
    case kLocName:
        return location->name.HasBuffer() ? std::string("5:") + location->name.Text() : std::string();
    default:
        return std::string();
    }
}

} // namespace

int Proc::FindLocationEntry(const Location *location)
{
    // Someone emptied or shortened the list: index it again.
    if (analysis_.locIndexed > locations.Count()) {
        analysis_.locIndex.clear();
        analysis_.locIndexed = 0;
    }
    for (; analysis_.locIndexed < locations.Count(); ++analysis_.locIndexed) {
        const std::string key = PlaceKey(locations.Items()[analysis_.locIndexed].location);
        if (!key.empty())
            analysis_.locIndex.emplace(key, analysis_.locIndexed);
    }
    const std::string key = PlaceKey(location);
    if (key.empty())
        return -1;
    auto at = analysis_.locIndex.find(key);
    if (at == analysis_.locIndex.end())
        return -1;
    if (at->second < locations.Count() && locations.Items()[at->second].location->Equals(location))
        return at->second;
    // The index is out of step (an entry was changed in place): search.
    for (int i = locations.Count() - 1; i >= 0; --i)
        if (locations.Items()[i].location->Equals(location))
            return i;
    return -1;
}

void Proc::NoteLocation(Location *location)
{
    if (!location)
        return;
    if (location->kind == kLocTemp) {
        const int64_t number = location->value;
        const int32_t clamped = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int32_t>(number);
        if (clamped > maxTemp)
            maxTemp = clamped;
        if (clamped < minTemp)
            minTemp = clamped;
    }
    const int at = FindLocationEntry(location);
    if (at >= 0) {
        ++locations.Items()[at].uses;
        return;
    }
    // A procedure uses tens of thousands of temporaries: the table doubles
    // instead of growing 128 entries at a time.
    if (locations.Count() == locations.Capacity())
        locations.Reserve(locations.Capacity() < 128 ? 128 : locations.Capacity() * 2);
    locations.Append(ProcLocation{location, 1});
}

ExprNode *Proc::NoteLocationNode(ExprNode *node)
{
    if (node && (node->kind == kExprParamLocation || node->kind == kExprLocation) && node->payload.location)
        NoteLocation(node->payload.location);
    return node;
}

void Proc::RemoveLocation(const Location *location)
{
    if (!location)
        return;
    const int at = FindLocationEntry(location);
    if (at >= 0 && locations.Items()[at].uses > 0)
        --locations.Items()[at].uses;
}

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
        locations.Items()[at].uses = 0;
}
