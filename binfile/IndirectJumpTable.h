// IndirectJumpTable: per file, the indirect jumps and calls whose targets
// are known, keyed by the address of the jump or call instruction.
#pragma once

#include <cstdint>

#include "foundation/Address.h"
#include "foundation/GrowableArray.h"
#include "foundation/PagedAddrTable.h"

// One indirect jump or call: its instruction, the table its targets are read
// from (or the destination a user gave), and the targets known so far.
class IndirectJump {
public:
    IndirectJump(Address jump, Address table) : jump(jump), table(table) {}

    // Appends the target unless it is already listed; true when appended.
    bool AddTarget(Address target);
    bool HasTarget(Address target) const { return targets.IndexOf(target) >= 0; }

    Address jump;                   // the key
    Address table;                  // table of target addresses in the file
    GrowableArray<Address> targets; // each once, in the order found
    // Entries of the table: the count the user gave (countGiven), which
    // bounds every read of the table, else the number of entries the last
    // read took. The project file saves it, so that the table read when the
    // project is loaded again is the same.
    int32_t entryCount = 0;
    bool countGiven = false;
    // Entries the range check guarding the jump lets through, when the
    // walker found one (0: none); it bounds reads unless a count was given.
    int32_t rangeCount = 0;
    // The most entries one read of the table took: a count saved with the
    // project is never below it, so the targets known come back.
    int32_t entriesRead = 0;
    // A call destination ("add-proc-dest" or one the decompiler resolved):
    // no table is read for it, and the project's "CallDest" lines, not its
    // jump tables, bring it back.
    bool callDest = false;
    // Entry format: 0 "a4" absolute of the pointer size (what every table
    // was saved as before the format was read), 1 "a8" absolute of 8
    // bytes, 2 "o2", 3 "o4", 4 "o8" signed offsets from the table, 5 "g4"
    // signed 4-byte offsets from the global-offset-table pointer, 6 "c4"
    // 4-byte entries that are instructions themselves (a branch table: the
    // jump lands on the entry, which branches on).
    int32_t mode = 0;
};

// The mode of a table of branch instructions.
constexpr int32_t kJumpModeCode = 6;

// The records of one file. Several records may share a jump address.
// Destroying the table destroys the entries, not the records: their owner
// (the symbol table) deletes them first.
class IndirectJumpTable : public PagedAddrTable {
public:
    IndirectJumpTable() = default;
    ~IndirectJumpTable() override;

    // Enters the record under its jump address; answers the table entry.
    AddrLocation *Add(IndirectJump *jump);
    // A new record (no targets, mode 0) entered under the jump address.
    IndirectJump *AddJump(Address jump, Address table);
    // The first record at exactly that jump address, or none.
    IndirectJump *FindJump(Address jump) const;
    // Deletes every record the table holds, then empties it.
    void DeleteRecords();
};

// "a4", "a8", "o2", "o4", "o8", "g4" or "c4" for modes 0 to 6, "?" otherwise.
const char *JumpTableFormatName(const IndirectJump *jump);
