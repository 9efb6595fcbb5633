// NameTable: the string-keyed hash table behind a file's symbol names, where
// one name can stand for several program objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/GrowableArray.h"
#include "foundation/RecordArena.h"
#include "foundation/String.h"

// One name with every item filed under it, in the order they were added.
// The items are not owned. The name's text is not copied: it must live as
// long as the entry (the table keeps it right behind the entry). Most names
// stand for one object, so the first item lives in the entry itself and a
// heap array is taken only for a second one.
class NameEntry {
public:
    NameEntry(const char *name, void *firstItem);
    // The same, for a table that knows the name's hash already.
    NameEntry(const char *name, void *firstItem, uint32_t hash);
    ~NameEntry();
    NameEntry(const NameEntry &) = delete;
    NameEntry &operator=(const NameEntry &) = delete;

    // The items as a range for iteration, in the order added.
    class ItemRange {
    public:
        ItemRange(void *const *first, int count) : first_(first), count_(count) {}
        void *const *begin() const { return first_; }
        void *const *end() const { return first_ + count_; }
        int Count() const { return count_; }

    private:
        void *const *first_;
        int count_;
    };

    // A copy of the name.
    String Name() const { return String(text_); }
    const char *Text() const { return text_; }
    ItemRange Items() const { return ItemRange(items_, count_); }
    int ItemCount() const { return count_; }
    // The item at `index`; null after "out of bounds access".
    void *Item(int index) const;

    // Files one more item under the name; false (after "out of memory")
    // when the item array cannot grow.
    bool AddItem(void *item);

    // The full hash of the name (see NameTable::Hash).
    uint32_t FullHash() const { return hash_; }

private:
    const char *text_;         // the exact name, not owned
    void *inline_ = nullptr;   // the first item, while there is only one
    void **items_ = &inline_;  // the items: &inline_, or an owned array
    int count_ = 0;            // items filed
    int capacity_ = 1;         // items the array holds
    uint32_t hash_ = 0;        // full hash of the name
};

// Hash table from exact (case-sensitive) names to their NameEntry. The
// names are filed in 573 buckets by Hash (made on first use, each keeping
// its entries in the order their names were first added); look-ups go
// through a second index that grows with the table, so a file with a
// hundred thousand names finds each in a few probes. The table owns its
// entries and their texts, kept side by side in its arena (or, for names
// added with AddKept, in blocks it keeps alive): pointers to them stay
// valid until the table is destroyed.
class NameTable {
public:
    static constexpr int kBucketCount = 573;

    NameTable();
    ~NameTable();
    NameTable(const NameTable &) = delete;
    NameTable &operator=(const NameTable &) = delete;

    // The bucket of `name`: h = byte + h * 65599 (mod 2^32) over its bytes,
    // then h modulo 573.
    static int Hash(const char *name);

    // The entry of exactly `name`, or null.
    NameEntry *Find(const char *name) const;
    // Files `item` under `name`, making the entry on first use. Returns the
    // entry (null when a new entry could not be stored).
    NameEntry *Add(const char *name, void *item);
    // As Add, but a new entry takes `name` itself as its text instead of a
    // copy: the text must live as long as the table (see Keep).
    NameEntry *AddKept(const char *name, void *item);
    // Keeps `block` (the texts that AddKept was or will be given) alive
    // until the table is destroyed.
    void Keep(std::shared_ptr<const void> block);

    // Makes room in the look-up index for `names` names in all, so that
    // filling the table up to there does not grow it step by step (a
    // reader that knows how many names are coming says so first). False
    // when the room could not be had; the table stays as it was.
    bool Reserve(int names);

    // The entries of one bucket, or null while it is unused.
    const GrowableArray<NameEntry *> *Bucket(int index) const;
    // The number of distinct names.
    int Count() const { return count_; }

    // The full 32-bit hash of which Hash takes the remainder.
    static uint32_t FullHash(const char *name);

private:
    // One place of the look-up index: an entry with its full hash beside
    // it, so that probing and regrowing do not visit the entries.
    struct Slot {
        NameEntry *entry;
        uint32_t hash;
    };

    // The index slot holding `name`'s entry, or the free slot (no entry)
    // where it would go.
    Slot *Probe(const char *name, uint32_t hash) const;
    // Makes the index `size` slots (a power of two above the names filed).
    bool Rehash(uint32_t size);
    // Doubles the index (or makes its first one); false when it cannot.
    bool GrowIndex();
    // Add, with the name copied into the arena or taken as it is.
    NameEntry *AddName(const char *name, void *item, bool copy);

    GrowableArray<NameEntry *> *buckets_[kBucketCount]; // null until used
    Slot *slots_ = nullptr;       // open-addressed index, a power of two in size
    RecordArena arena_;           // the entries, each followed by its text
    std::vector<std::shared_ptr<const void>> kept_; // texts of AddKept
    uint32_t slotCount_ = 0;
    int count_ = 0;         // names filed
};
