// Section: one section or segment of an executable file mapped into the
// target address space, or one region of the file map, with its code map.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "foundation/Address.h"
#include "foundation/String.h"

class BinaryFile;

// Section flag bits.
enum SectionFlags : uint32_t {
    kSectRead = 0x01,
    kSectWrite = 0x02,
    kSectExecute = 0x04,  // holds code: walked, scanned for strings and signatures
    kSectData = 0x08,
    kSectInfo = 0x10,     // a file-map region (headers, tables, string tables)
    kSectZeroFill = 0x20, // occupies addresses but no file bytes beyond its size
    // A region with any of these bits is mapped into the address space.
    kSectMappedMask = kSectRead | kSectWrite | kSectExecute | kSectZeroFill,
};

// Code-map byte: length of the instruction starting there, and the walker's mark.
enum : uint8_t {
    kCodeMapLengthMask = 0x1F,
    kCodeMapIndirect = 0x20,
    kCodeMapMark = 0x80,
};

// A range of the file (file offset, size) and where it lies in the target
// address space (start; 0 when not mapped). The code map holds one byte per
// byte of the section: the length of the instruction decoded there, 0 where
// none starts. It is kept in pages made on first write, so a section that
// claims more bytes than the file holds costs nothing until code is found.
class Section {
public:
    // Bytes per code-map page.
    static constexpr uint32_t kCodePageSize = 4096;

    explicit Section(BinaryFile *owner) : owner(owner) {}
    Section(BinaryFile *owner, uint32_t fileOffset, uint32_t size)
        : owner(owner), fileOffset(fileOffset), size(size) {}
    Section(const Section &) = delete;
    Section &operator=(const Section &) = delete;
    ~Section();

    // fileOffset <= offset < fileOffset + size.
    bool ContainsOffset(uint32_t offset) const { return offset >= fileOffset && offset - fileOffset < size; }
    // start <= address < start + size.
    bool ContainsAddress(Address address) const
    {
        return address >= start && address.Value() - start.Value() < size;
    }
    // Any of read, write, execute or zero-fill: found by address.
    bool IsMapped() const { return (flags & kSectMappedMask) != 0; }
    // File offset of an address: low 32 bits of address - start + fileOffset.
    uint32_t FileOffsetOf(Address address) const
    {
        return static_cast<uint32_t>(address.Value()) + fileOffset - static_cast<uint32_t>(start.Value());
    }
    // Target address of a file offset: start + (offset - fileOffset).
    Address AddressOf(uint32_t offset) const { return start + static_cast<int64_t>(static_cast<uint32_t>(offset - fileOffset)); }

    // The code-map byte at a file offset; 0 without a map or outside the section.
    uint8_t CodeMapByte(uint32_t offset) const;
    uint8_t CodeMapByteAt(Address address) const { return CodeMapByte(FileOffsetOf(address)); }
    // Stores a code-map byte at a file offset inside the section (ignored outside).
    void SetCodeMapByte(uint32_t offset, uint8_t value);
    void SetCodeMapByteAt(Address address, uint8_t value) { SetCodeMapByte(FileOffsetOf(address), value); }
    // True once a code-map byte has been written.
    bool HasCodeMap() const { return hasCodeMap_; }
    // Sum of the instruction lengths of the map: bytes covered by decoded
    // instructions. Kept up to date as the map is written.
    uint32_t CoveredBytes() const { return static_cast<uint32_t>(covered_); }

    BinaryFile *owner = nullptr; // not owned
    String name;                 // section or region name
    String viewCommand;          // file-map regions: the command that shows the region
    uint32_t fileOffset = 0;     // first byte in the file
    uint32_t size = 0;           // bytes in the file
    uint32_t flags = 0;          // SectionFlags
    Address start;               // target address of the first byte; 0 = not mapped

private:
    uint8_t *PageFor(uint32_t index) const;

    // Code-map pages by page index (offset within the section / page size).
    std::unordered_map<uint32_t, std::unique_ptr<uint8_t[]>> pages_;
    mutable uint32_t lastIndex_ = 0;     // page index of lastPage_
    mutable uint8_t *lastPage_ = nullptr; // the page last looked up, for runs of reads
    uint64_t covered_ = 0;
    bool hasCodeMap_ = false;
};
