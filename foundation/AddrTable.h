// Ordered maps from target address to untyped records: the entry type and
// the abstract interface every address table offers.
#pragma once

#include <cstdint>

#include "foundation/Address.h"
#include "foundation/TListItem.h"

// Set to nonzero to dump tables to the debug dump file on Clear and after
// every insert that changed them.
extern uint8_t gDebugAddrTables;

// One entry of an address table: an address with its record, plus further
// records at the same address on a singly linked chain. Its list links are
// its own rather than a TListItem's, so an entry carries no vtable (a table
// holds millions of them); nothing deletes one through a base pointer.
class AddrLocation {
public:
    AddrLocation() = default;
    AddrLocation(Address a, void *d) : address(a), data(d) {}
    AddrLocation(const AddrLocation &) = delete;
    AddrLocation &operator=(const AddrLocation &) = delete;
    // Destroys the whole chain.
    ~AddrLocation();

    AddrLocation *next = nullptr;     // following entry of the table, none at the end
    AddrLocation *previous = nullptr; // preceding entry, none at the start
    Address address;
    void *data = nullptr;          // caller's record, never owned
    AddrLocation *chain = nullptr; // next record at this address (owned)
    // Last record of the chain that starts here (set on the entry itself),
    // so that appending to a long chain does not walk it.
    AddrLocation *chainTail = nullptr;
};

// Abstract ordered map from address to one or more records. Every lookup
// answers an entry or none; the base class answers none everywhere.
class AddrTable {
public:
    AddrTable() = default;
    AddrTable(const AddrTable &) = delete;
    AddrTable &operator=(const AddrTable &) = delete;
    virtual ~AddrTable() {}

    // Removes every entry (the records are not touched).
    virtual void Clear() {}
    // Same as Clear.
    virtual void Reset() { Clear(); }
    // Adds the pair (address, data).
    virtual void Insert(Address, void *) {}
    // Last entry below the address within the page that covers it.
    virtual AddrLocation *FindBefore(Address) const { return nullptr; }
    // FindBefore of the entry's address.
    virtual AddrLocation *FindBeforeLocation(const AddrLocation *) const { return nullptr; }
    // The entry at exactly this address.
    virtual AddrLocation *Find(Address) const { return nullptr; }
    // Last entry below the address.
    virtual AddrLocation *FindPrevious(Address) const { return nullptr; }
    // First entry above the address.
    virtual AddrLocation *FindNext(Address) const { return nullptr; }
    // Entry after / before the given one.
    virtual AddrLocation *Next(const AddrLocation *) const { return nullptr; }
    virtual AddrLocation *Previous(const AddrLocation *) const { return nullptr; }
    // Entries with the lowest / highest address.
    virtual AddrLocation *First() const { return nullptr; }
    virtual AddrLocation *Last() const { return nullptr; }
    // Address of First / Last, else the zero address.
    virtual const Address &FirstAddress() const { return gZeroAddress; }
    virtual const Address &LastAddress() const { return gZeroAddress; }
    // Number of entries (distinct addresses; chained records not counted).
    virtual int32_t GetCount() const { return count; }
    virtual int32_t GetSize() const { return count; }
    // Appends a debug dump of the table to the dump file.
    virtual void Dump() const {}

protected:
    int32_t count = 0;
};
