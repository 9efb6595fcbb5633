// Section: address and offset arithmetic and the paged code map.
#include "binfile/Section.h"

#include <cstring>
#include <new>

#include "foundation/ReportError.h"

Section::~Section() = default;

// The cache counts only while lastPage_ is set, so index 0 cannot hit before any page is found. A
// missing page returns nullptr and leaves the cache as it was.
uint8_t *Section::PageFor(uint32_t index) const
{
    if (lastPage_ && lastIndex_ == index)
        return lastPage_;
    auto it = pages_.find(index);
    if (it == pages_.end())
        return nullptr;
    lastIndex_ = index;
    lastPage_ = it->second.get();
    return lastPage_;
}

// A page never written reads as all zeros, the same as a page filled with 0.
uint8_t Section::CodeMapByte(uint32_t offset) const
{
    if (!hasCodeMap_ || !ContainsOffset(offset))
        return 0;
    uint32_t rel = offset - fileOffset;
    const uint8_t *page = PageFor(rel / kCodePageSize);
    return page ? page[rel % kCodePageSize] : 0;
}

// hasCodeMap_ is set before the bounds check, so even a write outside the section marks the map as
// present.
void Section::SetCodeMapByte(uint32_t offset, uint8_t value)
{
    hasCodeMap_ = true;
    if (!ContainsOffset(offset))
        return;
    uint32_t rel = offset - fileOffset;
    uint32_t index = rel / kCodePageSize;
    uint8_t *page = PageFor(index);
    if (!page) {
        // Writing 0 where no page exists changes nothing, because it already reads 0. No page is
        // made.
        if (value == 0)
            return;
        // If allocation fails, the error is reported and the write is dropped; the map and
        // covered_ stay as they were.
        std::unique_ptr<uint8_t[]> made(new (std::nothrow) uint8_t[kCodePageSize]);
        if (!made) {
            ReportError("out of memory");
            return;
        }
        std::memset(made.get(), 0, kCodePageSize);
        page = made.get();
        pages_.emplace(index, std::move(made));
        lastIndex_ = index;
        lastPage_ = page;
    }
    uint8_t &slot = page[rel % kCodePageSize];
    // Only the length bits count. The old length is taken out and the new one put in, so rewriting
    // a byte never counts it twice. For example, 0x83 replaced by 0x05 changes covered_ by -3 + 5.
    covered_ -= slot & kCodeMapLengthMask;
    covered_ += value & kCodeMapLengthMask;
    slot = value;
}
