// The name hash table and its entries.
#include "foundation/NameTable.h"

#include <cstring>

NameEntry::NameEntry(const char *name, void *firstItem) : name_(name ? name : "")
{
    items_.Append(firstItem);
}

NameTable::NameTable()
{
    for (GrowableArray<NameEntry *> *&bucket : buckets_)
        bucket = nullptr;
}

NameTable::~NameTable()
{
    for (GrowableArray<NameEntry *> *&bucket : buckets_) {
        if (bucket) {
            bucket->DeleteAll();
            delete bucket;
            bucket = nullptr;
        }
    }
}

int NameTable::Hash(const char *name)
{
    uint32_t h = 0;
    if (name)
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
            h = *p + h * 65599u;
    return static_cast<int>(h % kBucketCount);
}

NameEntry *NameTable::Find(const char *name) const
{
    if (!name)
        name = "";
    const GrowableArray<NameEntry *> *bucket = buckets_[Hash(name)];
    if (!bucket)
        return nullptr;
    for (NameEntry *entry : *bucket)
        if (std::strcmp(entry->Text(), name) == 0)
            return entry;
    return nullptr;
}

NameEntry *NameTable::Add(const char *name, void *item)
{
    if (!name)
        name = "";
    if (NameEntry *entry = Find(name)) {
        entry->AddItem(item);
        return entry;
    }
    GrowableArray<NameEntry *> *&bucket = buckets_[Hash(name)];
    if (!bucket)
        bucket = new GrowableArray<NameEntry *>;
    NameEntry *entry = new NameEntry(name, item);
    if (!bucket->Append(entry)) {
        delete entry;
        return nullptr;
    }
    return entry;
}

const GrowableArray<NameEntry *> *NameTable::Bucket(int index) const
{
    if (index < 0 || index >= kBucketCount)
        return nullptr;
    return buckets_[index];
}
