// A radix tree over 32-bit addresses with paged tables as leaves. Only
// Insert, FindEntry, Clear and Dump do work; its lookups answer none.
#pragma once

#include <cstdint>

#include "foundation/PagedAddrTable.h"

// One node of the radix tree: 32 children, selected by a 5-bit group of
// the address. Children of the third level are leaf tables.
class AddrPageTableEntry : public TListItem<AddrPageTableEntry> {
public:
    static constexpr int kChildren = 32;

    ~AddrPageTableEntry() override;

    uint32_t key = 0;       // the address bits that lead to this node
    uint16_t lowestUsed = 0;  // lowest used child index
    uint16_t highestUsed = 0; // highest used child index
    bool leafLevel = false;   // children are leaf tables, not nodes
    union Child {
        AddrPageTableEntry *node;
        PagedAddrTable *leaf;
    } children[kChildren] = {};
};

class LargeAddrTable : public AddrTable {
public:
    LargeAddrTable() = default;
    ~LargeAddrTable() override;

    void Clear() override;
    // Enters the pair into the leaf for its low 32 bits (the table's own
    // count does not change).
    void Insert(Address address, void *data) override;
    void Dump() const override;

    // The page of the leaf table that a search for the address lands on;
    // none for an address of 2^32 or more, or where the path is missing.
    AddrTableSet *FindEntry(Address address) const;

private:
    // The leaf for `a`, made with the nodes on its path when `make` is set.
    PagedAddrTable *Leaf(uint32_t a, bool make);

    TList<AddrPageTableEntry> roots_;
};
