// IndirectJumpTable and IndirectJump.
#include "binfile/IndirectJumpTable.h"

bool IndirectJump::AddTarget(Address target)
{
    // A duplicate target is refused with false; otherwise the result of Append is returned.
    if (HasTarget(target))
        return false;
    return targets.Append(target);
}

IndirectJumpTable::~IndirectJumpTable() = default;

// Entries are keyed by the jump address. The returned entry is whatever Find yields for that
// address after the insert. A null jump gives none.
AddrLocation *IndirectJumpTable::Add(IndirectJump *jump)
{
    if (!jump)
        return nullptr;
    Insert(jump->jump, jump);
    return Find(jump->jump);
}

IndirectJump *IndirectJumpTable::AddJump(Address jump, Address table)
{
    // The record is left in the table; DeleteRecords frees it.
    IndirectJump *record = new IndirectJump(jump, table);
    Add(record);
    return record;
}

IndirectJump *IndirectJumpTable::FindJump(Address jump) const
{
    AddrLocation *entry = Find(jump);
    return entry ? static_cast<IndirectJump *>(entry->data) : nullptr;
}

void IndirectJumpTable::DeleteRecords()
{
    // Every record on each entry's chain is deleted before Clear drops the entries, which do not
    // delete their data.
    for (AddrLocation *e = First(); e; e = Next(e))
        for (AddrLocation *c = e; c; c = c->chain)
            delete static_cast<IndirectJump *>(c->data);
    Clear();
}

const char *JumpTableFormatName(const IndirectJump *jump)
{
    static const char *const kNames[] = {"a4", "a8", "o2", "o4", "o8", "g4", "c4"};
    if (!jump)
        return "?";
    uint32_t mode = static_cast<uint32_t>(jump->mode);
    // A mode past the end of the name table gives "?", as does a null jump.
    return mode < sizeof kNames / sizeof kNames[0] ? kNames[mode] : "?";
}
