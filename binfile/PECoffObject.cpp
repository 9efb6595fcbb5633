// Object files read by the PE/COFF reader (MinGW's .o and .obj, i386 and
// x86-64): every section of an object starts at 0 in the file, its code
// and data hold placeholders where the linker writes addresses, and the
// symbols it uses from elsewhere have no address at all. The reader gives
// each section an address of its own, each external symbol a pointer-sized
// slot after the sections, and applies the relocations to the bytes that
// every later read sees.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "binfile/PECoffFile.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "ircore/Location.h"

namespace {

// Section characteristics of an object's sections.
enum : uint32_t {
    kCoffSectLinkInfo = 0x00000200,     // directives and the like: no bytes of the program
    kCoffSectLinkRemove = 0x00000800,   // not part of the image
    kCoffSectAlignMask = 0x00F00000,    // 1 << (n - 1) bytes for n = 1..14
    kCoffSectRelocOverflow = 0x01000000, // the first relocation holds the count
};

// Relocation types.
enum : uint16_t {
    kRelI386Dir32 = 0x06,
    kRelI386Dir32Nb = 0x07,
    kRelI386Rel32 = 0x14,
    kRelAmd64Addr64 = 0x01,
    kRelAmd64Addr32 = 0x02,
    kRelAmd64Addr32Nb = 0x03,
    kRelAmd64Rel32 = 0x04,   // up to kRelAmd64Rel32 + 5: the field is followed by 1 to 5 more bytes
    kRelAmd64Rel32_5 = 0x09,
};

constexpr uint32_t kRelocationSize = 10;
// Where the addresses given to an object's sections begin: far enough from
// 0 that a constant 0 or a small number is never taken for one.
constexpr uint64_t kObjectBase = 0x10000000;
// The laid-out sections end below this.
constexpr uint64_t kObjectLimit = 0xF0000000;

uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The C name of an external: without "__imp_" and, in a 32-bit file,
// without the underscore the compiler puts before C names and the "@N"
// of a stdcall name.
std::string BareName(const char *name, bool underscored)
{
    std::string bare(name ? name : "");
    if (bare.compare(0, 6, "__imp_") == 0)
        bare.erase(0, 6);
    if (underscored && bare.size() > 1 && bare[0] == '_')
        bare.erase(0, 1);
    // A stdcall name keeps the bytes of its arguments behind an "@".
    const std::string::size_type at = bare.rfind('@');
    if (underscored && at != std::string::npos && at > 0 && at + 1 < bare.size() &&
        bare.find_first_not_of("0123456789", at + 1) == std::string::npos)
        bare.erase(at);
    return bare;
}

} // namespace

void PECoffFile::LayOutObject()
{
    uint64_t next = kObjectBase;
    for (int i = 0; i < sectionHeaderCount; ++i) {
        CoffSectionHeader &header = sectionHeaders[i];
        if (header.characteristics & (kCoffSectLinkInfo | kCoffSectLinkRemove))
            continue;
        const uint32_t alignCode = (header.characteristics & kCoffSectAlignMask) >> 20;
        const uint64_t alignment = alignCode >= 1 && alignCode <= 14 ? uint64_t(1) << (alignCode - 1) : 16;
        const uint64_t size = header.rawDataSize > header.virtualSize ? header.rawDataSize : header.virtualSize;
        const uint64_t start = AlignUp(next, alignment);
        if (start + size > kObjectLimit)
            break;
        header.address = Address(start);
        next = start + size;
    }
    objectEnd_ = AlignUp(next, 16);
}

bool PECoffFile::ObjectSymbolAt(uint32_t index, CoffSymbol &symbol)
{
    if (index >= CoffRecordsInFile(*this, fileHeader.symbolTableOffset, fileHeader.symbolCount, kCoffSymbolSize))
        return false;
    Seek(fileHeader.symbolTableOffset + index * kCoffSymbolSize);
    ReadSymbol(symbol);
    return true;
}

void PECoffFile::CollectExternals()
{
    externals_.clear();
    const bool wide = fileHeader.machine == kCoffMachineAmd64;
    const uint64_t slotSize = wide ? 8 : 4;
    const uint32_t records = CoffRecordsInFile(*this, fileHeader.symbolTableOffset, fileHeader.symbolCount, kCoffSymbolSize);
    CoffSymbol symbol;
    for (uint32_t i = 0; i < records; i += 1u + symbol.auxCount) {
        Seek(fileHeader.symbolTableOffset + i * kCoffSymbolSize);
        ReadSymbol(symbol);
        if (symbol.sectionNumber != 0 || symbol.storageClass != kCoffClassExternal || !symbol.name || !*symbol.name)
            continue;
        const uint64_t slot = objectEnd_ + externals_.size() * slotSize;
        if (slot + slotSize > kObjectLimit + 0x0F000000)
            break;
        ObjectExternal external;
        external.index = i;
        external.address = slot;
        const bool pointer = std::strncmp(symbol.name, "__imp_", 6) == 0;
        // The import-table slot of a function is named as the other
        // readers name import slots; a function called directly is the
        // function itself, named by its C name as an import stub is;
        // anything else is a variable of its own name.
        if (pointer) {
            external.name = "__imp__" + BareName(symbol.name, !wide);
        } else if (IsCoffFunction(symbol.type)) {
            external.name = BareName(symbol.name, !wide);
            external.function = true;
        } else {
            external.name = symbol.name;
        }
        externals_.push_back(external);
    }
    if (externals_.empty())
        return;
    Section *section = new Section(this, fileSize, static_cast<uint32_t>(externals_.size() * slotSize));
    section->name = "(externals)";
    section->start = Address(objectEnd_);
    section->flags = kSectRead | kSectZeroFill;
    AddSection(section);
}

bool PECoffFile::ObjectSymbolAddress(uint32_t index, uint64_t &address)
{
    // The externals ascend by index.
    auto external = std::lower_bound(externals_.begin(), externals_.end(), index,
                                     [](const ObjectExternal &e, uint32_t i) { return e.index < i; });
    if (external != externals_.end() && external->index == index) {
        address = external->address;
        return true;
    }
    CoffSymbol symbol;
    if (!ObjectSymbolAt(index, symbol))
        return false;
    if (symbol.sectionNumber < 1 || symbol.sectionNumber > sectionHeaderCount)
        return false;
    const CoffSectionHeader &header = sectionHeaders[symbol.sectionNumber - 1];
    if (header.address.Value() == 0)
        return false;
    address = header.address.Value() + symbol.value;
    return true;
}

void PECoffFile::ApplyObjectRelocations()
{
    const bool wide = fileHeader.machine == kCoffMachineAmd64;
    // Relocations read over all sections: a well-formed object holds each
    // in its own ten bytes, so the file size bounds them even when
    // sections share one table.
    uint64_t budget = fileSize / kRelocationSize;
    for (int i = 0; i < sectionHeaderCount; ++i) {
        const CoffSectionHeader &header = sectionHeaders[i];
        if (header.relocationCount == 0 || header.rawDataPointer == 0 || header.address.Value() == 0)
            continue;
        uint32_t count = CoffRecordsInFile(*this, header.relocationPointer, header.relocationCount, kRelocationSize);
        uint32_t first = 0;
        if ((header.characteristics & kCoffSectRelocOverflow) && header.relocationCount == 0xFFFF && count > 0) {
            Seek(header.relocationPointer);
            count = CoffRecordsInFile(*this, header.relocationPointer, ReadU32(), kRelocationSize);
            first = 1;
        }
        for (uint32_t r = first; r < count && budget > 0; ++r, --budget) {
            Seek(header.relocationPointer + r * kRelocationSize);
            const uint32_t offset = ReadU32();
            const uint32_t symbolIndex = ReadU32();
            const uint16_t type = ReadU16();
            uint32_t width = 4;
            int64_t pcBias = 0; // 0: an absolute field
            bool relative = false;
            if (!wide) {
                if (type == kRelI386Rel32)
                    relative = true;
                else if (type != kRelI386Dir32 && type != kRelI386Dir32Nb)
                    continue;
            } else if (type == kRelAmd64Addr64) {
                width = 8;
            } else if (type >= kRelAmd64Rel32 && type <= kRelAmd64Rel32_5) {
                relative = true;
                pcBias = type - kRelAmd64Rel32;
            } else if (type != kRelAmd64Addr32 && type != kRelAmd64Addr32Nb) {
                continue;
            }
            if (offset > header.rawDataSize || header.rawDataSize - offset < width)
                continue;
            uint64_t target = 0;
            if (!ObjectSymbolAddress(symbolIndex, target))
                continue;
            const uint32_t at = header.rawDataPointer + offset;
            if (at < header.rawDataPointer || static_cast<uint64_t>(at) + width > fileSize)
                continue;
            uint8_t bytes[8] = {};
            Seek(at);
            Read(bytes, width);
            uint64_t value = 0;
            for (uint32_t b = width; b-- > 0;)
                value = (value << 8) | bytes[b];
            if (relative)
                value += target - (header.address.Value() + offset + 4 + static_cast<uint64_t>(pcBias));
            else
                value += target;
            for (uint32_t b = 0; b < width; ++b)
                bytes[b] = static_cast<uint8_t>(value >> (8 * b));
            PatchBytes(at, bytes, width);
        }
    }
}

void PECoffFile::NameExternals()
{
    const uint8_t slotSize = fileHeader.machine == kCoffMachineAmd64 ? 8 : 4;
    for (const ObjectExternal &external : externals_)
        symbols.AddExternalSlot(Address(external.address), external.name, external.function, slotSize);
}
