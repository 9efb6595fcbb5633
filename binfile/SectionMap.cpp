// SectionMap: placing regions with cut and trim, merging, and look-ups.
#include "binfile/SectionMap.h"

#include <algorithm>

#include "binfile/Section.h"

SectionMap::~SectionMap()
{
    regions_.DeleteAll();
}

void SectionMap::InsertSorted(Section *region)
{
    int i = 0;
    while (i < regions_.Count() && !(regions_[i]->start > region->start))
        ++i;
    regions_.InsertAt(i, region);
    indexValid_ = false;
}

void SectionMap::InsertAt(int index, Section *region)
{
    regions_.InsertAt(index, region);
    indexValid_ = false;
}

void SectionMap::SortByOffset()
{
    std::stable_sort(regions_.begin(), regions_.end(),
                     [](const Section *a, const Section *b) { return a->fileOffset < b->fileOffset; });
    indexValid_ = false;
}

// The new region N = [O, E) wins every byte it covers. Each region R is
// looked at once, in array order:
//   R starts at O          -> R loses its first S bytes (its start moves by
//                             S), or is deleted when N covers it all
//   R begins before O and  -> R ends at O; its part behind N, if any, becomes
//     ends after it           a new region continuing N's mapping
//   R begins inside N      -> R loses its part under N and continues N's
//                             mapping, or is deleted when N covers it all
// The tails split off are placed by start address, then N itself.
// Ends are computed in 64 bits so that a region claiming bytes beyond
// 4 GiB cannot wrap around to the start of the file.
void SectionMap::AddSection(Section *region)
{
    if (!region || region->size == 0)
        return;
    const uint64_t O = region->fileOffset;
    const uint64_t S = region->size;
    const uint64_t E = O + S;
    const uint32_t E32 = static_cast<uint32_t>(std::min<uint64_t>(E, UINT32_MAX));
    const uint32_t S32 = region->size;

    std::vector<Section *> tails;
    int out = 0;
    const int n = regions_.Count();
    Section **items = regions_.Items();
    for (int i = 0; i < n; ++i) {
        Section *r = items[i];
        const uint64_t ro = r->fileOffset;
        const uint64_t rend = ro + r->size;
        bool keep = true;
        if (ro == O) {
            if (S < r->size) {
                r->fileOffset = E32;
                r->size -= S32;
                if (!r->start.IsZero())
                    r->start += S32;
            } else {
                keep = false;
            }
        } else if (ro < O && O < rend) {
            if (E < rend) {
                Section *tail = new Section(region->owner, E32, static_cast<uint32_t>(rend - E));
                if (!region->start.IsZero())
                    tail->start = region->start + S32;
                tail->name = r->name;
                tail->flags = r->flags;
                tails.push_back(tail);
            }
            r->size = static_cast<uint32_t>(O - ro);
        } else if (O < ro && ro < E) {
            if (E < rend) {
                r->size -= static_cast<uint32_t>(E - ro);
                r->fileOffset = E32;
                if (!r->start.IsZero())
                    r->start = region->start + S32;
            } else {
                keep = false;
            }
        }
        if (keep)
            items[out++] = r;
        else
            delete r;
    }
    while (regions_.Count() > out)
        regions_.RemoveAt(regions_.Count() - 1);
    for (Section *tail : tails)
        InsertSorted(tail);
    InsertSorted(region);
}

bool SectionMap::MergeAdjacent()
{
    if (regions_.Count() < 2)
        return false;
    bool merged = false;
    int out = 0;
    Section **items = regions_.Items();
    const int n = regions_.Count();
    Section *p = items[0];
    items[out++] = p;
    for (int i = 1; i < n; ++i) {
        Section *q = items[i];
        if (static_cast<uint64_t>(p->fileOffset) + p->size == q->fileOffset) {
            // The joined size cannot pass the end of a 32-bit file.
            uint64_t joined = static_cast<uint64_t>(p->size) + q->size;
            p->size = static_cast<uint32_t>(std::min<uint64_t>(joined, UINT32_MAX - p->fileOffset));
            delete q;
            merged = true;
        } else {
            p = q;
            items[out++] = q;
        }
    }
    while (regions_.Count() > out)
        regions_.RemoveAt(regions_.Count() - 1);
    indexValid_ = false;
    return merged;
}

Section *SectionMap::FindByOffset(uint32_t offset) const
{
    if (!indexValid_)
        BuildIndex();
    Section *found = static_cast<Section *>(offsetIndex_.Find(offset));
    if (!found || found->ContainsOffset(offset))
        return found;
    // A region changed behind the map's back: walk.
    indexValid_ = false;
    for (Section *r : regions_)
        if (r->ContainsOffset(offset))
            return r;
    return nullptr;
}

Section *SectionMap::FindByAddressLinear(Address address) const
{
    for (Section *r : regions_)
        if (r->IsMapped() && r->ContainsAddress(address))
            return r;
    return nullptr;
}

// End address of a region; one that would wrap past the top of the address
// space ends there.
static uint64_t EndOf(const Section *r)
{
    uint64_t end = r->start.Value() + r->size;
    return end < r->start.Value() ? UINT64_MAX : end;
}

void SectionMap::BuildIndex() const
{
    index_.clear();
    maxEnd_.clear();
    lastHit_ = SIZE_MAX;
    indexSorted_ = true;
    offsetIndex_.Clear();
    for (Section *r : regions_)
        offsetIndex_.Add(r->fileOffset, r->size, r);
    offsetIndex_.Build();
    for (int i = 0; i < regions_.Count(); ++i) {
        Section *r = regions_[i];
        if (!r->IsMapped())
            continue;
        Entry e{r->start.Value(), EndOf(r), r->flags, i, r};
        if (!index_.empty() && e.start < index_.back().start)
            indexSorted_ = false;
        index_.push_back(e);
    }
    // A map in file order need not be in address order (a PE image's
    // .bss, placed behind every section with file bytes).
    if (!indexSorted_)
        std::stable_sort(index_.begin(), index_.end(), [](const Entry &a, const Entry &b) { return a.start < b.start; });
    uint64_t maxEnd = 0;
    for (const Entry &e : index_) {
        maxEnd = std::max(maxEnd, e.end);
        maxEnd_.push_back(maxEnd);
    }
    indexValid_ = true;
}

// With the mapped regions in ascending start order, the regions that may
// hold the address are those starting at or below it; the first of them
// whose end lies above it is the first k where the running highest end
// passes the address. In a map whose array is in start order that is the
// answer; otherwise the holder first in array order is looked for from k on.
Section *SectionMap::FindByAddress(Address address) const
{
    if (!indexValid_)
        BuildIndex();
    const uint64_t a = address.Value();
    // Look-ups come in runs inside one region: the last answer stands when
    // the search below would stop at it again (it holds the address, and
    // every entry before it ends at or below the address) and its region
    // is still as indexed.
    if (lastHit_ < index_.size()) {
        const Entry &e = index_[lastHit_];
        if (e.start <= a && a < e.end && (lastHit_ == 0 || maxEnd_[lastHit_ - 1] <= a) &&
            e.region->start.Value() == e.start && e.region->flags == e.flags && EndOf(e.region) == e.end)
            return e.region;
    }
    // Entries starting at or below a: [0, limit).
    auto lim = std::upper_bound(index_.begin(), index_.end(), a,
                                [](uint64_t v, const Entry &e) { return v < e.start; });
    size_t limit = static_cast<size_t>(lim - index_.begin());
    auto hit = std::upper_bound(maxEnd_.begin(), maxEnd_.begin() + limit, a);
    if (hit == maxEnd_.begin() + limit)
        return nullptr;
    const Entry *found = nullptr;
    for (size_t k = static_cast<size_t>(hit - maxEnd_.begin()); k < limit; ++k) {
        const Entry &e = index_[k];
        if (e.end <= a)
            continue;
        // A region changed behind the map's back: answer by walking.
        if (e.region->start.Value() != e.start || e.region->flags != e.flags || EndOf(e.region) != e.end) {
            indexValid_ = false;
            return FindByAddressLinear(address);
        }
        if (!found || e.position < found->position)
            found = &e;
        if (indexSorted_) {
            lastHit_ = k;
            break;
        }
    }
    return found ? found->region : nullptr;
}

bool SectionMap::OffsetToAddress(uint32_t offset, Address &out) const
{
    Section *r = FindByOffset(offset);
    if (!r)
        return false;
    out = r->AddressOf(offset);
    return true;
}

uint32_t SectionMap::AddressToOffset(Address address) const
{
    Section *r = FindByAddress(address);
    return r ? r->FileOffsetOf(address) : 0xFFFFFFFFu;
}
