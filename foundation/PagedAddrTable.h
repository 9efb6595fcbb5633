// The engine's address index: an ordered map from address to records,
// kept as an ordered list of pages of at most 256 entries each.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/AddrTable.h"
#include "foundation/RecordArena.h"

// Where Dump appends its text.
extern const char *const kAddrTableDumpPath;

// One page of a PagedAddrTable: up to 256 entries in ascending address
// order, linked through their list links (the first entry has no previous,
// the last no next). The page and its entries belong to the table's arena:
// no destructor of theirs runs.
class AddrTableSet : public TListItem<AddrTableSet> {
public:
    static constexpr int kCapacity = 256;

    ~AddrTableSet() override = default;

    AddrLocation *First() const { return count ? entries[0] : nullptr; }
    AddrLocation *Last() const { return count ? entries[count - 1] : nullptr; }
    uint64_t FirstKey() const { return keys[0]; }
    uint64_t LastKey() const { return keys[count - 1]; }
    // Index of the first entry whose address is not below / above `a`.
    int LowerBound(uint64_t a) const;
    int UpperBound(uint64_t a) const;
    // The same answers, tried first at `hint` and at the entries beside it
    // (lookups that walk through the table land there), by bisection
    // otherwise. Any hint gives the right answer; one outside the entries
    // is ignored.
    int LowerBoundNear(uint64_t a, int hint) const;
    int UpperBoundNear(uint64_t a, int hint) const;

    int32_t count = 0;
    // The entries' addresses, in entry order, so a page is bisected
    // without touching the entries themselves.
    uint64_t keys[kCapacity];
    AddrLocation *entries[kCapacity]; // the entries, ascending
};

// Ordered pages of at most 256 entries. An address in the gap before a
// page goes into that page, or at the end of the page before the gap when
// that one is full. When an address must go inside a full page, the
// entries below it move to the page before as far as that has room, else
// those above it to the page after; only when both are full is the page
// split into two halves of 128. Runs of rising or falling inserts so leave
// full pages behind them. Page lookups bisect the page list and
// remember the last page that covered a searched address; searches within
// a page start where the previous one ended (callers mostly ask for the
// same or the following entry). The pages, the entries and the further
// records at an address come from the table's own arena and go all
// together when the table is cleared or destroyed.
class PagedAddrTable : public AddrTable {
public:
    PagedAddrTable() = default;
    ~PagedAddrTable() override;

    void Clear() override;
    void Insert(Address address, void *data) override;
    AddrLocation *FindBefore(Address address) const override;
    AddrLocation *FindBeforeLocation(const AddrLocation *entry) const override;
    AddrLocation *Find(Address address) const override;
    AddrLocation *FindPrevious(Address address) const override;
    AddrLocation *FindNext(Address address) const override;
    AddrLocation *Next(const AddrLocation *entry) const override;
    AddrLocation *Previous(const AddrLocation *entry) const override;
    AddrLocation *First() const override;
    AddrLocation *Last() const override;
    const Address &FirstAddress() const override;
    const Address &LastAddress() const override;
    void Dump() const override;

    // The page a search for `address` lands on: the page that covers it,
    // or the page after the gap it falls in; none when the address is above
    // every entry.
    AddrTableSet *FindPage(Address address) const;
    // As FindPage, but none where the address falls in a gap.
    AddrTableSet *FindCoveringPage(Address address) const;

    // The pages, in ascending address order.
    const TList<AddrTableSet> &Pages() const { return pages_; }
    int32_t PageCount() const { return pages_.count; }
    // Writes the pages in the dump format to `f`.
    void DumpPages(FILE *f) const;

private:
    int FindPageIndex(uint64_t a) const;
    // Index in `page` of the first entry not below (LowerBound) or not at
    // or below (UpperBound) `a`, searched from where the last search in
    // that page ended; the answer becomes the next start.
    int LowerBoundIn(const AddrTableSet *page, uint64_t a) const;
    int UpperBoundIn(const AddrTableSet *page, uint64_t a) const;
    AddrTableSet *InsertPageAt(int index);
    void PutEntry(int pageIndex, int pos, AddrLocation *entry);
    void ShiftToPrevious(int index, int k);
    void ShiftToNext(int index, int k);
    void SplitPage(int index);
    // A new entry from the arena; null (after "out of memory") when there
    // is no memory for it.
    AddrLocation *NewEntry(Address address, void *data);

    TList<AddrTableSet> pages_;
    std::vector<AddrTableSet *> index_; // the pages again, for bisection
    std::vector<uint64_t> firstKeys_;   // each page's first address
    std::vector<uint64_t> lastKeys_;    // each page's last address, bisected
    mutable int lastHit_ = -1;          // index of the last covering page
    // The page the last search within a page went to and the index it
    // answered there: only a place to start, checked before it is used.
    mutable const AddrTableSet *hintPage_ = nullptr;
    mutable int hintPos_ = 0;
    RecordArena entries_{2048};         // every page and AddrLocation of the table
};
