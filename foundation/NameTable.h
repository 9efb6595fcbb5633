// NameTable: the string-keyed hash table behind a file's symbol names, where
// one name can stand for several program objects.
#pragma once

#include <cstdint>

#include "foundation/GrowableArray.h"
#include "foundation/String.h"

// One name with every item filed under it, in the order they were added.
// The items are not owned.
class NameEntry {
public:
    NameEntry(const char *name, void *firstItem);

    const String &Name() const { return name_; }
    const char *Text() const { return name_.Text(); }
    const GrowableArray<void *> &Items() const { return items_; }
    int ItemCount() const { return items_.Count(); }
    // The item at `index`; null after "out of bounds access".
    void *Item(int index) const { return items_.At(index); }

    // Files one more item under the name.
    void AddItem(void *item) { items_.Append(item); }

private:
    String name_;                 // the exact name
    GrowableArray<void *> items_; // not owned
};

// Hash table of 573 buckets from exact (case-sensitive) names to their
// NameEntry. Buckets are made on first use; each keeps its entries in the
// order their names were first added. The table owns its entries: pointers
// to them stay valid until the table is destroyed.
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

    // The entries of one bucket, or null while it is unused.
    const GrowableArray<NameEntry *> *Bucket(int index) const;

private:
    GrowableArray<NameEntry *> *buckets_[kBucketCount]; // null until used
};
