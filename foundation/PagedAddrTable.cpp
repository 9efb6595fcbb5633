// The paged address table: ordered pages of at most 256 entries, found by
// bisection over the page list with a last-hit shortcut, searched within
// from where the last search ended.
#include "foundation/PagedAddrTable.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/RegularFile.h"
#include "foundation/ReportError.h"

const char *const kAddrTableDumpPath = "C:/temp/addrtbl.dmp";

namespace {

// Index of the first of `n` ascending keys for which `before` is false
// (the keys ahead of it all answer true). The halving moves its base with
// a conditional move rather than a branch: which way a search through a
// page goes is no pattern a processor could learn.
template <typename Before>
int Partition(const uint64_t *keys, int n, Before before)
{
    if (n <= 0)
        return 0;
    const uint64_t *base = keys;
    while (n > 1) {
        const int half = n / 2;
        base = before(base[half]) ? base + half : base;
        n -= half;
    }
    return static_cast<int>(base - keys) + (before(*base) ? 1 : 0);
}

// Partition, answered at `hint` or next to it when it lies there.
template <typename Before>
int PartitionNear(const uint64_t *keys, int n, int hint, Before before)
{
    if (hint >= 0 && hint <= n) {
        if (hint == 0 || before(keys[hint - 1])) {
            if (hint == n || !before(keys[hint]))
                return hint;
            if (hint + 1 == n || !before(keys[hint + 1]))
                return hint + 1;
        } else if (hint == 1 || before(keys[hint - 2])) {
            return hint - 1;
        }
    }
    return Partition(keys, n, before);
}

} // namespace

int AddrTableSet::LowerBound(uint64_t a) const
{
    return Partition(keys, count, [a](uint64_t key) { return key < a; });
}

int AddrTableSet::UpperBound(uint64_t a) const
{
    return Partition(keys, count, [a](uint64_t key) { return key <= a; });
}

int AddrTableSet::LowerBoundNear(uint64_t a, int hint) const
{
    return PartitionNear(keys, count, hint, [a](uint64_t key) { return key < a; });
}

int AddrTableSet::UpperBoundNear(uint64_t a, int hint) const
{
    return PartitionNear(keys, count, hint, [a](uint64_t key) { return key <= a; });
}

PagedAddrTable::~PagedAddrTable() { Clear(); }

void PagedAddrTable::Clear()
{
    if (gDebugAddrTables)
        Dump();
    // The pages, the entries and their chains live in the arena: no
    // destructor of theirs runs (the chain's would delete records one by
    // one).
    entries_.Release();
    index_.clear();
    firstKeys_.clear();
    lastKeys_.clear();
    pages_.Reset();
    count = 0;
    lastHit_ = -1;
    hintPage_ = nullptr;
    hintPos_ = 0;
}

// Index of the first page whose last entry is not below `a` (it covers `a`
// or follows the gap `a` falls in); -1 when `a` is above every entry.
// Pages are never empty. A covering answer becomes the last-hit page.
int PagedAddrTable::FindPageIndex(uint64_t a) const
{
    const int n = static_cast<int>(index_.size());
    if (n == 0)
        return -1;
    int lo = 0;
    if (lastHit_ >= 0 && lastHit_ < n) {
        if (a >= firstKeys_[lastHit_]) {
            if (a <= lastKeys_[lastHit_])
                return lastHit_;
            // Everything up to the last-hit page lies below `a`; the page
            // after it answers runs of ascending lookups.
            lo = lastHit_ + 1;
            if (lo < n && a <= lastKeys_[lo]) {
                if (a >= firstKeys_[lo])
                    lastHit_ = lo;
                return lo;
            }
        }
    }
    if (a > lastKeys_[n - 1])
        return -1;
    lo += Partition(lastKeys_.data() + lo, n - lo, [a](uint64_t key) { return key < a; });
    if (a >= firstKeys_[lo])
        lastHit_ = lo;
    return lo;
}

int PagedAddrTable::LowerBoundIn(const AddrTableSet *page, uint64_t a) const
{
    const int pos = page->LowerBoundNear(a, page == hintPage_ ? hintPos_ : -1);
    hintPage_ = page;
    hintPos_ = pos;
    return pos;
}

int PagedAddrTable::UpperBoundIn(const AddrTableSet *page, uint64_t a) const
{
    const int pos = page->UpperBoundNear(a, page == hintPage_ ? hintPos_ : -1);
    hintPage_ = page;
    hintPos_ = pos;
    return pos;
}

AddrTableSet *PagedAddrTable::FindPage(Address address) const
{
    int i = FindPageIndex(address.Value());
    return i < 0 ? nullptr : index_[i];
}

AddrTableSet *PagedAddrTable::FindCoveringPage(Address address) const
{
    AddrTableSet *page = FindPage(address);
    if (page && address.Value() < page->FirstKey())
        return nullptr;
    return page;
}

// Makes an empty page at position `index` of the page list; null (after
// "out of memory") when there is no memory for it.
AddrTableSet *PagedAddrTable::InsertPageAt(int index)
{
    void *block = entries_.Allocate(sizeof(AddrTableSet), alignof(AddrTableSet));
    if (!block) {
        ReportError("out of memory");
        return nullptr;
    }
    AddrTableSet *page = new (block) AddrTableSet;
    const int n = static_cast<int>(index_.size());
    pages_.InsertBefore(page, index < n ? index_[index] : nullptr);
    index_.insert(index_.begin() + index, page);
    firstKeys_.insert(firstKeys_.begin() + index, 0);
    lastKeys_.insert(lastKeys_.begin() + index, 0);
    if (lastHit_ >= index)
        ++lastHit_;
    return page;
}

// Puts a new entry at position `pos` of a page that has room.
void PagedAddrTable::PutEntry(int pageIndex, int pos, AddrLocation *entry)
{
    AddrTableSet *page = index_[pageIndex];
    const int n = page->count;
    AddrLocation *before = pos > 0 ? page->entries[pos - 1] : nullptr;
    AddrLocation *after = pos < n ? page->entries[pos] : nullptr;
    std::memmove(&page->keys[pos + 1], &page->keys[pos], sizeof(uint64_t) * (n - pos));
    std::memmove(&page->entries[pos + 1], &page->entries[pos], sizeof(AddrLocation *) * (n - pos));
    page->keys[pos] = entry->address.Value();
    page->entries[pos] = entry;
    entry->previous = before;
    entry->next = after;
    if (before)
        before->next = entry;
    if (after)
        after->previous = entry;
    ++page->count;
    ++count;
    firstKeys_[pageIndex] = page->FirstKey();
    lastKeys_[pageIndex] = page->LastKey();
}

// Moves the first `k` entries of the page at `index` to the end of the
// page before it, which has room for them; the page keeps at least one.
void PagedAddrTable::ShiftToPrevious(int index, int k)
{
    AddrTableSet *page = index_[index];
    AddrTableSet *prev = index_[index - 1];
    const int rest = page->count - k;
    AddrLocation *joint = prev->entries[prev->count - 1];
    std::memcpy(&prev->keys[prev->count], page->keys, sizeof(uint64_t) * k);
    std::memcpy(&prev->entries[prev->count], page->entries, sizeof(AddrLocation *) * k);
    prev->count += k;
    std::memmove(page->keys, &page->keys[k], sizeof(uint64_t) * rest);
    std::memmove(page->entries, &page->entries[k], sizeof(AddrLocation *) * rest);
    page->count = rest;
    joint->next = prev->entries[prev->count - k];
    prev->entries[prev->count - k]->previous = joint;
    prev->entries[prev->count - 1]->next = nullptr;
    page->entries[0]->previous = nullptr;
    lastKeys_[index - 1] = prev->LastKey();
    firstKeys_[index] = page->FirstKey();
}

// Moves the last `k` entries of the page at `index` to the front of the
// page after it, which has room for them; the page keeps at least one.
void PagedAddrTable::ShiftToNext(int index, int k)
{
    AddrTableSet *page = index_[index];
    AddrTableSet *next = index_[index + 1];
    const int rest = page->count - k;
    AddrLocation *joint = next->entries[0];
    std::memmove(&next->keys[k], next->keys, sizeof(uint64_t) * next->count);
    std::memmove(&next->entries[k], next->entries, sizeof(AddrLocation *) * next->count);
    std::memcpy(next->keys, &page->keys[rest], sizeof(uint64_t) * k);
    std::memcpy(next->entries, &page->entries[rest], sizeof(AddrLocation *) * k);
    next->count += k;
    page->count = rest;
    next->entries[k - 1]->next = joint;
    joint->previous = next->entries[k - 1];
    next->entries[0]->previous = nullptr;
    page->entries[rest - 1]->next = nullptr;
    lastKeys_[index] = page->LastKey();
    firstKeys_[index + 1] = next->FirstKey();
}

// Moves the lower half of the full page at `index` into a new page just
// before it.
void PagedAddrTable::SplitPage(int index)
{
    AddrTableSet *page = index_[index];
    AddrTableSet *lower = InsertPageAt(index);
    if (!lower)
        return;
    const int half = AddrTableSet::kCapacity / 2;
    const int rest = page->count - half;
    std::memcpy(lower->keys, page->keys, sizeof(uint64_t) * half);
    std::memcpy(lower->entries, page->entries, sizeof(AddrLocation *) * half);
    lower->count = half;
    std::memmove(page->keys, &page->keys[half], sizeof(uint64_t) * rest);
    std::memmove(page->entries, &page->entries[half], sizeof(AddrLocation *) * rest);
    page->count = rest;
    lower->entries[half - 1]->next = nullptr;
    page->entries[0]->previous = nullptr;
    firstKeys_[index] = lower->FirstKey();
    lastKeys_[index] = lower->LastKey();
    firstKeys_[index + 1] = page->FirstKey();
}

AddrLocation *PagedAddrTable::NewEntry(Address address, void *data)
{
    void *block = entries_.Allocate(sizeof(AddrLocation), alignof(AddrLocation));
    if (!block) {
        ReportError("out of memory");
        return nullptr;
    }
    return new (block) AddrLocation(address, data);
}

void PagedAddrTable::Insert(Address address, void *data)
{
    const uint64_t a = address.Value();
    for (;;) {
        const int pi = FindPageIndex(a);
        if (pi < 0) {
            // Above every entry, or the table is empty.
            AddrLocation *entry = NewEntry(address, data);
            if (!entry)
                return;
            int last = static_cast<int>(index_.size()) - 1;
            if ((last < 0 || index_[last]->count >= AddrTableSet::kCapacity) && !InsertPageAt(++last))
                return;
            PutEntry(last, index_[last]->count, entry);
            break;
        }
        AddrTableSet *page = index_[pi];
        if (a < page->FirstKey()) {
            // In the gap before this page: first in it; when it is full,
            // last in the page before the gap, or alone in a new page
            // between them when that one is full too.
            AddrLocation *entry = NewEntry(address, data);
            if (!entry)
                return;
            if (page->count < AddrTableSet::kCapacity) {
                PutEntry(pi, 0, entry);
            } else if (pi > 0 && index_[pi - 1]->count < AddrTableSet::kCapacity) {
                PutEntry(pi - 1, index_[pi - 1]->count, entry);
            } else {
                if (!InsertPageAt(pi))
                    return;
                PutEntry(pi, 0, entry);
            }
            break;
        }
        const int pos = LowerBoundIn(page, a);
        AddrLocation *e = page->entries[pos];
        if (page->keys[pos] == a) {
            if (e->data == data)
                return;
            AddrLocation *record = NewEntry(address, data);
            if (!record)
                return;
            AddrLocation *tail = e->chainTail ? e->chainTail : e;
            tail->chain = record;
            e->chainTail = record;
            break;
        }
        if (page->count < AddrTableSet::kCapacity) {
            AddrLocation *entry = NewEntry(address, data);
            if (!entry)
                return;
            PutEntry(pi, pos, entry);
            break;
        }
        // The page is full. Entries below the new one move to the end of
        // the page before it, or those above it to the front of the page
        // after it, as far as those have room: runs of ascending (or
        // descending) inserts then leave full pages behind them. Only
        // when both neighbours are full is the page split.
        if (pi > 0 && index_[pi - 1]->count < AddrTableSet::kCapacity) {
            ShiftToPrevious(pi, std::min(AddrTableSet::kCapacity - index_[pi - 1]->count, pos));
            continue;
        }
        if (pi + 1 < static_cast<int>(index_.size()) && index_[pi + 1]->count < AddrTableSet::kCapacity) {
            ShiftToNext(pi, std::min(AddrTableSet::kCapacity - index_[pi + 1]->count, page->count - pos));
            continue;
        }
        const size_t pages = index_.size();
        SplitPage(pi);
        if (index_.size() == pages)
            return; // no memory for the new page
    }
    if (gDebugAddrTables)
        Dump();
}

AddrLocation *PagedAddrTable::Find(Address address) const
{
    const uint64_t a = address.Value();
    const int pi = FindPageIndex(a);
    if (pi < 0)
        return nullptr;
    if (a < firstKeys_[pi])
        return nullptr;
    const AddrTableSet *page = index_[pi];
    const int pos = LowerBoundIn(page, a);
    return page->keys[pos] == a ? page->entries[pos] : nullptr;
}

AddrLocation *PagedAddrTable::FindNext(Address address) const
{
    const uint64_t a = address.Value();
    const int pi = FindPageIndex(a);
    if (pi < 0)
        return nullptr;
    const AddrTableSet *page = index_[pi];
    const int pos = UpperBoundIn(page, a);
    if (pos < page->count)
        return page->entries[pos];
    return pi + 1 < static_cast<int>(index_.size()) ? index_[pi + 1]->First() : nullptr;
}

AddrLocation *PagedAddrTable::FindPrevious(Address address) const
{
    const uint64_t a = address.Value();
    const int pi = FindPageIndex(a);
    if (pi < 0)
        return Last();
    const AddrTableSet *page = index_[pi];
    const int pos = LowerBoundIn(page, a);
    if (pos > 0)
        return page->entries[pos - 1];
    return pi > 0 ? index_[pi - 1]->Last() : nullptr;
}

AddrLocation *PagedAddrTable::FindBefore(Address address) const
{
    const uint64_t a = address.Value();
    const int pi = FindPageIndex(a);
    if (pi < 0)
        return nullptr;
    const AddrTableSet *page = index_[pi];
    const int pos = LowerBoundIn(page, a);
    return pos > 0 ? page->entries[pos - 1] : nullptr;
}

AddrLocation *PagedAddrTable::FindBeforeLocation(const AddrLocation *entry) const
{
    return entry ? FindBefore(entry->address) : nullptr;
}

AddrLocation *PagedAddrTable::Next(const AddrLocation *entry) const
{
    if (!entry)
        return nullptr;
    return entry->next ? entry->next : FindNext(entry->address);
}

AddrLocation *PagedAddrTable::Previous(const AddrLocation *entry) const
{
    if (!entry)
        return nullptr;
    return entry->previous ? entry->previous : FindPrevious(entry->address);
}

AddrLocation *PagedAddrTable::First() const
{
    return pages_.first ? pages_.first->First() : nullptr;
}

AddrLocation *PagedAddrTable::Last() const
{
    return pages_.last ? pages_.last->Last() : nullptr;
}

const Address &PagedAddrTable::FirstAddress() const
{
    AddrLocation *e = First();
    return e ? e->address : gZeroAddress;
}

const Address &PagedAddrTable::LastAddress() const
{
    AddrLocation *e = Last();
    return e ? e->address : gZeroAddress;
}

void PagedAddrTable::DumpPages(FILE *f) const
{
    for (const AddrTableSet *page = pages_.first; page; page = page->next) {
        if (!page->count)
            continue;
        std::fprintf(f, "Page: %08lX - %08lX\n", static_cast<unsigned long>(page->FirstKey()),
                     static_cast<unsigned long>(page->LastKey()));
        for (int i = 0; i < page->count; ++i) {
            const AddrLocation *e = page->entries[i];
            std::fprintf(f, "  %08X\n", static_cast<unsigned>(e->address.Value() & 0xFFFFFFFFu));
            for (const AddrLocation *c = e->chain; c; c = c->chain)
                std::fprintf(f, "     next: %08lX\n",
                             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(c)));
        }
    }
}

void PagedAddrTable::Dump() const
{
    FILE *f = OpenRegularFile(kAddrTableDumpPath, "a");
    if (!f)
        return;
    DumpPages(f);
    std::fclose(f);
}
