// DecodedTable: kept decodings in pages of 256 addresses.
#include "decompiler/discovery/DecodedTable.h"

DecodedTable::Page *DecodedTable::PageOf(uint64_t address, bool make)
{
    const uint64_t key = address >> kPageBits;
    // A one-page cache skips the hash lookup for runs of nearby addresses. It is updated only when
    // a page exists, so a failed lookup keeps the previous page cached.
    if (last_ && lastKey_ == key)
        return last_;
    auto found = pages_.find(key);
    Page *page = nullptr;
    if (found != pages_.end())
        page = found->second.get();
    else if (make)
        page = (pages_[key] = std::make_unique<Page>()).get();
    if (page) {
        last_ = page;
        lastKey_ = key;
    }
    return page;
}

const DecodedTable::Entry *DecodedTable::Find(const Section *section, Address address)
{
    Page *page = PageOf(address.Value(), false);
    if (!page || page->section != section)
        return nullptr;
    const uint8_t slot = page->slot[address.Value() & kPageMask];
    return slot ? &page->entries[slot - 1u] : nullptr;
}

DecodedTable::Entry *DecodedTable::Add(const Section *section, Address address)
{
    // Estimated size: each page plus two pointers of map overhead, and each entry counted twice
    // for vector growth. Once the limit is reached, nothing more is kept.
    if (pages_.size() * (sizeof(Page) + 2 * sizeof(void *)) + count_ * 2 * sizeof(Entry) >= kMaxBytes)
        return nullptr;
    Page *page = PageOf(address.Value(), true);
    // The first Add claims the page for its section, and later adds from another section are
    // refused. An entry limit of 255 keeps entry number plus one within a byte.
    if (!page->section)
        page->section = section;
    uint8_t &slot = page->slot[address.Value() & kPageMask];
    if (page->section != section || slot != 0 || page->entries.size() >= 255)
        return nullptr;
    page->entries.emplace_back();
    slot = static_cast<uint8_t>(page->entries.size());
    ++count_;
    return &page->entries.back();
}

void DecodedTable::Clear()
{
    // Resetting last_ keeps the cache from pointing into a freed page.
    pages_.clear();
    last_ = nullptr;
    lastKey_ = 0;
    count_ = 0;
}
