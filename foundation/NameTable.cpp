// The name hash table and its entries.
#include "foundation/NameTable.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/ReportError.h"

NameEntry::NameEntry(const char *name, void *firstItem) : NameEntry(name, firstItem, NameTable::FullHash(name)) {}

NameEntry::NameEntry(const char *name, void *firstItem, uint32_t hash) : text_(name ? name : ""), hash_(hash)
{
    AddItem(firstItem);
}

NameEntry::~NameEntry()
{
    if (items_ != &inline_)
        delete[] items_;
}

void *NameEntry::Item(int index) const
{
    if (index < 0 || index >= count_) {
        ReportError("out of bounds access");
        return nullptr;
    }
    return items_[index];
}

bool NameEntry::AddItem(void *item)
{
    if (count_ == capacity_) {
        // Doubling keeps a name that many objects share (a common local
        // label, an overloaded import) linear to fill.
        if (capacity_ > INT_MAX / 2) {
            ReportError("out of memory");
            return false;
        }
        int capacity = capacity_ * 2;
        void **grown = new (std::nothrow) void *[static_cast<size_t>(capacity)];
        if (!grown) {
            ReportError("out of memory");
            return false;
        }
        std::memcpy(grown, items_, static_cast<size_t>(count_) * sizeof(void *));
        if (items_ != &inline_)
            delete[] items_;
        items_ = grown;
        capacity_ = capacity;
    }
    items_[count_++] = item;
    return true;
}

namespace {

// The index starts at this many slots and doubles when three quarters full.
constexpr uint32_t kFirstIndexSize = 64;

// Spreads the bits of the name hash over the low bits that pick a slot (the
// name hash's low bits depend only on the low bits of the name's bytes).
uint32_t Spread(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

} // namespace

NameTable::NameTable()
{
    for (GrowableArray<NameEntry *> *&bucket : buckets_)
        bucket = nullptr;
}

NameTable::~NameTable()
{
    // The entries live in the arena: only their item arrays are released.
    for (GrowableArray<NameEntry *> *&bucket : buckets_) {
        if (bucket) {
            for (NameEntry *entry : *bucket)
                entry->~NameEntry();
            delete bucket;
            bucket = nullptr;
        }
    }
    std::free(slots_);
}

uint32_t NameTable::FullHash(const char *name)
{
    uint32_t h = 0;
    if (name)
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
            h = *p + h * 65599u;
    return h;
}

int NameTable::Hash(const char *name) { return static_cast<int>(FullHash(name) % kBucketCount); }

NameTable::Slot *NameTable::Probe(const char *name, uint32_t hash) const
{
    const uint32_t mask = slotCount_ - 1;
    for (uint32_t i = Spread(hash) & mask;; i = (i + 1) & mask) {
        Slot *slot = &slots_[i];
        if (!slot->entry || (slot->hash == hash && std::strcmp(slot->entry->Text(), name) == 0))
            return slot;
    }
}

bool NameTable::Rehash(uint32_t size)
{
    // Zero-filled: every slot starts free.
    Slot *grown = static_cast<Slot *>(std::calloc(size, sizeof(Slot)));
    if (!grown) {
        ReportError("out of memory");
        return false;
    }
    Slot *old = slots_;
    uint32_t oldCount = slotCount_;
    slots_ = grown;
    slotCount_ = size;
    const uint32_t mask = size - 1;
    for (uint32_t k = 0; k < oldCount; ++k) {
        if (!old[k].entry)
            continue;
        uint32_t i = Spread(old[k].hash) & mask;
        while (slots_[i].entry)
            i = (i + 1) & mask;
        slots_[i] = old[k];
    }
    std::free(old);
    return true;
}

bool NameTable::GrowIndex()
{
    if (slotCount_ > (UINT32_MAX >> 2)) {
        ReportError("out of memory");
        return false;
    }
    return Rehash(slotCount_ ? slotCount_ * 2 : kFirstIndexSize);
}

bool NameTable::Reserve(int names)
{
    if (names <= count_)
        return true;
    // Three quarters full at most, as when growing one step at a time.
    const uint64_t need = static_cast<uint64_t>(names) * 4 / 3 + 1;
    uint64_t size = slotCount_ ? slotCount_ : kFirstIndexSize;
    while (size < need)
        size *= 2;
    if (size == slotCount_)
        return true;
    if (size > (UINT32_MAX >> 1) + 1ull) {
        ReportError("out of memory");
        return false;
    }
    return Rehash(static_cast<uint32_t>(size));
}

NameEntry *NameTable::Find(const char *name) const
{
    if (!name)
        name = "";
    if (count_ == 0)
        return nullptr;
    return Probe(name, FullHash(name))->entry;
}

NameEntry *NameTable::Add(const char *name, void *item) { return AddName(name, item, true); }

NameEntry *NameTable::AddKept(const char *name, void *item) { return AddName(name, item, false); }

void NameTable::Keep(std::shared_ptr<const void> block)
{
    if (block)
        kept_.push_back(std::move(block));
}

NameEntry *NameTable::AddName(const char *name, void *item, bool copy)
{
    if (!name)
        name = "";
    const uint32_t hash = FullHash(name);
    if (count_ > 0) {
        if (NameEntry *entry = Probe(name, hash)->entry) {
            entry->AddItem(item);
            return entry;
        }
    }
    // At most three quarters of the slots are taken, so probes stay short.
    if (static_cast<uint64_t>(count_ + 1) * 4 > static_cast<uint64_t>(slotCount_) * 3 && !GrowIndex())
        return nullptr;
    GrowableArray<NameEntry *> *&bucket = buckets_[hash % kBucketCount];
    if (!bucket)
        bucket = new GrowableArray<NameEntry *>;
    if (bucket->Count() == bucket->Capacity() && bucket->Capacity() > INT_MAX - GrowableArray<NameEntry *>::kGrowBy) {
        ReportError("out of memory");
        return nullptr;
    }
    // The entry, then its text (unless the text is kept elsewhere).
    const size_t length = copy ? std::strlen(name) + 1 : 0;
    void *block = arena_.Allocate(sizeof(NameEntry) + length, alignof(NameEntry));
    if (!block) {
        ReportError("out of memory");
        return nullptr;
    }
    const char *text = name;
    if (copy) {
        char *copied = static_cast<char *>(block) + sizeof(NameEntry);
        std::memcpy(copied, name, length);
        text = copied;
    }
    NameEntry *entry = new (block) NameEntry(text, item, hash);
    if (!bucket->Append(entry)) {
        entry->~NameEntry();
        return nullptr;
    }
    Slot *slot = Probe(name, hash);
    slot->entry = entry;
    slot->hash = hash;
    ++count_;
    return entry;
}

const GrowableArray<NameEntry *> *NameTable::Bucket(int index) const
{
    if (index < 0 || index >= kBucketCount)
        return nullptr;
    return buckets_[index];
}
