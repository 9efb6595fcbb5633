// Symbol, Label and Variable.
#include "binfile/Symbol.h"

#include <atomic>

#include "foundation/NameTable.h"

// Relaxed ordering is enough here, because readers only compare the count with a stamp they took
// earlier and nothing else is ordered by it.
static std::atomic<uint64_t> gSymbolChanges{0};

void NoteSymbolChange()
{
    gSymbolChanges.fetch_add(1, std::memory_order_relaxed);
}

uint64_t SymbolChangeCount()
{
    return gSymbolChanges.load(std::memory_order_relaxed);
}

const char *Symbol::NameText() const
{
    return name ? name->Text() : "";
}

bool VarLocation::Holds(Address address) const
{
    if (address < start)
        return false;
    // A negative length is everywhere from the start on.
    if (length < 0)
        return true;
    // The difference is unsigned and taken only when the address is at or past the start, so with
    // start 0x1000 and length 16, 0x100F is held and 0x1010 is not.
    return address.Value() - start.Value() < static_cast<uint64_t>(length);
}

Variable::~Variable()
{
    locations.DeleteAll();
}

VarLocation *Variable::AddLocation(Location *location, Address start, int32_t length)
{
    VarLocation *v = new VarLocation;
    v->location = location;
    v->start = start;
    v->length = length;
    // When the append fails, the new VarLocation is deleted, null is returned and no change is
    // noted.
    if (!locations.Append(v)) {
        delete v;
        return nullptr;
    }
    NoteSymbolChange();
    return v;
}

Location *Variable::FindLocationAt(Address address) const
{
    // The first place added wins where ranges overlap.
    for (VarLocation *v : locations)
        if (v && v->Holds(address))
            return v->location;
    return nullptr;
}
