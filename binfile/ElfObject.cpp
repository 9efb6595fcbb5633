// Relocatable ELF objects (.o): every section starts at 0, the code and
// data hold placeholders where the linker writes addresses, and the
// symbols the object uses from elsewhere have no address at all. The
// reader gives each allocated section an address of its own, each
// undefined symbol a pointer-sized slot after the sections, and applies
// the relocations of the common absolute and pc-relative kinds of each
// processor to the bytes every later read sees.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "binfile/ELFFile.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "ircore/Location.h"

namespace {

// The laid-out sections and the externals' slots end below this.
constexpr uint64_t kObjectLimit = kElfObjectLimit;
constexpr uint64_t kMipsObjectGp = kElfMipsObjectGp;
// The GOT's words reach from gp - 0x7FF0 to gp + 0x7FFF.
constexpr size_t kMipsObjectGotWords = 0xFFF0 / 4;

constexpr uint64_t kNoAddress = 0;
// The NULs LoadTable puts behind a table.
constexpr uint64_t kSpareBytes = 4;

uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

uint64_t Field(const uint8_t *bytes, uint32_t n, bool big)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < n; ++i)
        value = big ? (value << 8) | bytes[i] : value | (static_cast<uint64_t>(bytes[i]) << (8 * i));
    return value;
}

void PutField(uint8_t *bytes, uint32_t n, bool big, uint64_t value)
{
    for (uint32_t i = 0; i < n; ++i)
        bytes[big ? n - 1 - i : i] = static_cast<uint8_t>(value >> (8 * i));
}

int64_t SignExtend(uint64_t value, int bits)
{
    const uint64_t sign = uint64_t(1) << (bits - 1);
    value &= (sign << 1) - 1;
    return static_cast<int64_t>((value ^ sign) - sign);
}

// How one relocation kind writes its field.
enum class Write {
    kNone,
    kWord,       // S + A into `width` bytes
    kPcWord,     // S + A - P into `width` bytes
    kArmBranch,  // ARM B/BL: (S + A - P) >> 2 into the low 24 bits
    kArmMovw,    // ARM MOVW: the low half of S + A as imm4:imm12
    kArmMovt,    // ARM MOVT: the high half of S + A
    kMipsJump,   // MIPS J/JAL: (S + A) >> 2 into the low 26 bits
    kMipsHi16,   // MIPS: the high half of S + AHL, rounded for the low one
    kMipsLo16,   // MIPS: the low half of S + A
    kPpcBranch,  // PowerPC B/BL: S + A - P into bits 2..25
    kHalfLo,     // the low half of S + A (2 bytes)
    kHalfHi,     // the high half of S + A (2 bytes)
    kHalfHa,     // the high half of S + A, rounded for a signed low half
    kSparcCall,  // SPARC CALL: (S + A - P) >> 2 into the low 30 bits
    kSparcHi22,  // SPARC SETHI: (S + A) >> 10 into the low 22 bits
    kSparcLo10,  // SPARC: the low 10 bits of S + A
    kGotPc,      // G + A - P (i386's _GLOBAL_OFFSET_TABLE_ in a pc-relative sum)
    kGotOff,     // S + A - G (i386: an address from the GOT's)
    kGotLoad,    // i386 "mov x@GOT(%reg), %r": made "lea x@GOTOFF(%reg), %r"
    kGotPcLoad,  // x86-64 "mov x@GOTPCREL(%rip), %r": made "lea x(%rip), %r"
    kMipsGot,    // MIPS "lw r, %got(x)(gp)" or %call16: a slot of the object's GOT
};

struct Kind {
    Write write = Write::kNone;
    uint32_t width = 4; // bytes of the field
    bool call = false;  // a call or jump names a function
};

// The relocation kinds of each processor (the absolute and pc-relative
// data and call kinds; the rest are left as the file holds them).
Kind KindOf(uint16_t machine, uint32_t type)
{
    switch (machine) {
    case kEm386:
        switch (type) {
        case 1: return {Write::kWord, 4, false};  // R_386_32
        case 2: return {Write::kPcWord, 4, false}; // R_386_PC32
        case 4: return {Write::kPcWord, 4, true};  // R_386_PLT32
        case 9: return {Write::kGotOff, 4, false}; // R_386_GOTOFF
        case 10: return {Write::kGotPc, 4, false}; // R_386_GOTPC
        case 3:                                     // R_386_GOT32
        case 43: return {Write::kGotLoad, 4, false}; // R_386_GOT32X
        default: return {};
        }
    case kEmX86_64:
        switch (type) {
        case 1: return {Write::kWord, 8, false};   // R_X86_64_64
        case 2: return {Write::kPcWord, 4, false};  // R_X86_64_PC32
        case 4: return {Write::kPcWord, 4, true};   // R_X86_64_PLT32
        case 10:                                    // R_X86_64_32
        case 11: return {Write::kWord, 4, false};   // R_X86_64_32S
        case 24: return {Write::kPcWord, 8, false}; // R_X86_64_PC64
        case 9:                                     // R_X86_64_GOTPCREL
        case 41:                                    // R_X86_64_GOTPCRELX
        case 42: return {Write::kGotPcLoad, 4, false}; // R_X86_64_REX_GOTPCRELX
        default: return {};
        }
    case kEmArm:
        switch (type) {
        case 2: return {Write::kWord, 4, false};   // R_ARM_ABS32
        case 3: return {Write::kPcWord, 4, false};  // R_ARM_REL32
        case 1:                                      // R_ARM_PC24
        case 27:                                     // R_ARM_PLT32
        case 28:                                     // R_ARM_CALL
        case 29: return {Write::kArmBranch, 4, true}; // R_ARM_JUMP24
        case 43: return {Write::kArmMovw, 4, false};  // R_ARM_MOVW_ABS_NC
        case 44: return {Write::kArmMovt, 4, false};  // R_ARM_MOVT_ABS
        default: return {};
        }
    case kEmMips:
    case kEmMipsRs4Be:
        switch (type) {
        case 2: return {Write::kWord, 4, false};     // R_MIPS_32
        case 4: return {Write::kMipsJump, 4, true};  // R_MIPS_26
        case 5: return {Write::kMipsHi16, 4, false}; // R_MIPS_HI16
        case 6: return {Write::kMipsLo16, 4, false}; // R_MIPS_LO16
        case 9: return {Write::kMipsGot, 4, false};  // R_MIPS_GOT16
        case 11: return {Write::kMipsGot, 4, true};  // R_MIPS_CALL16
        default: return {};
        }
    case kEmPpc:
        switch (type) {
        case 1: return {Write::kWord, 4, false};      // R_PPC_ADDR32
        case 4: return {Write::kHalfLo, 2, false};    // R_PPC_ADDR16_LO
        case 5: return {Write::kHalfHi, 2, false};    // R_PPC_ADDR16_HI
        case 6: return {Write::kHalfHa, 2, false};    // R_PPC_ADDR16_HA
        case 10:                                      // R_PPC_REL24
        case 18: return {Write::kPpcBranch, 4, true}; // R_PPC_PLTREL24
        case 26: return {Write::kPcWord, 4, false};   // R_PPC_REL32
        default: return {};
        }
    case kEm68k:
        switch (type) {
        case 1: return {Write::kWord, 4, false};   // R_68K_32
        case 2: return {Write::kWord, 2, false};   // R_68K_16
        case 4: return {Write::kPcWord, 4, false}; // R_68K_PC32
        case 5: return {Write::kPcWord, 2, false}; // R_68K_PC16
        case 7: return {Write::kPcWord, 4, true};  // R_68K_PLT32
        case 8: return {Write::kPcWord, 2, true};  // R_68K_PLT16
        default: return {};
        }
    case kEmSparc:
    case kEmSparc32Plus:
    case kEmSparcV9:
        switch (type) {
        case 3: return {Write::kWord, 4, false};      // R_SPARC_32
        case 6: return {Write::kPcWord, 4, false};    // R_SPARC_DISP32
        case 7:                                       // R_SPARC_WDISP30
        case 8: return {Write::kSparcCall, 4, true};  // R_SPARC_WPLT30
        case 9: return {Write::kSparcHi22, 4, false}; // R_SPARC_HI22
        case 12: return {Write::kSparcLo10, 4, false}; // R_SPARC_LO10
        case 32: return {Write::kWord, 8, false};     // R_SPARC_64
        default: return {};
        }
    default:
        return {};
    }
}

// An x86 call or jump (E8/E9) before a pc-relative field: the field names a
// function, as a PLT kind does.
bool X86CallBefore(BinaryFile &file, uint64_t fieldOffset)
{
    if (fieldOffset == 0)
        return false;
    uint8_t opcode = 0;
    file.Seek(static_cast<uint32_t>(fieldOffset - 1));
    file.Read(&opcode, 1);
    return opcode == 0xE8 || opcode == 0xE9;
}

// Makes the mov (8B) whose 32-bit displacement field lies at `fieldAt` (at
// `offset` in its section) a lea (8D), when the ModRM byte before the field
// passes `modrmFits`; false when it does not (or there is no room for it).
template <typename ModrmFits>
bool RelaxGotLoad(BinaryFile &file, uint64_t fieldAt, uint64_t offset, ModrmFits modrmFits)
{
    uint8_t code[2] = {};
    if (offset < 2)
        return false;
    file.Seek(static_cast<uint32_t>(fieldAt - 2));
    file.Read(code, 2);
    if (code[0] != 0x8B || !modrmFits(code[1]))
        return false;
    const uint8_t lea = 0x8D;
    file.PatchBytes(static_cast<uint32_t>(fieldAt - 2), &lea, 1);
    return true;
}

} // namespace

uint64_t ELFFile::SectionAddress(size_t index) const
{
    if (header_.e_type == kEtRel)
        return index < objectAddresses_.size() ? objectAddresses_[index] : kNoAddress;
    return index < sectionHeaders_.size() ? sectionHeaders_[index].sh_addr : kNoAddress;
}

void ELFFile::LayOutObject()
{
    objectAddresses_.assign(sectionHeaders_.size(), kNoAddress);
    // MIPS position-independent code reaches its own data through the GOT's
    // 64 KB pages: the sections start past a page's start, so that no
    // symbol's address is a page (read as that symbol).
    uint64_t next = kElfObjectBase + (IsMipsPic() ? 0x1000 : 0);
    for (size_t i = 1; i < sectionHeaders_.size(); ++i) {
        const ElfSectionHeader &sh = sectionHeaders_[i];
        if (!(sh.sh_flags & kShfAlloc) || sh.sh_size == 0 || sh.leftOut)
            continue;
        objectAddresses_[i] = PlaceElfObjectSection(next, sh.sh_size, sh.sh_addralign);
        if (objectAddresses_[i] == kNoAddress)
            break;
    }
    objectEnd_ = AlignUp(next, 16);
}

void ELFFile::ApplyObjectRelocations()
{
    const uint16_t machine = header_.e_machine;
    // 64-bit MIPS packs its relocation info otherwise: not taken.
    if ((machine == kEmMips || machine == kEmMipsRs4Be) && !is32_)
        return;
    const bool big = bigEndian != 0;
    const uint32_t recordSize = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
    const uint64_t slotSize = is32_ ? 4 : 8;
    // Externals by symbol table and index; each is made by a relocation,
    // which the file holds, so the file size bounds them.
    std::unordered_map<uint64_t, size_t> externalIndex;
    objectExternals_.clear();
    // MIPS GOT slots by the address they hold.
    std::unordered_map<uint64_t, size_t> gotSlots;
    objectGot_.clear();
    // Relocations read over all sections: each takes 8 bytes of the file at
    // least, so the file size bounds them even when sections share a table.
    uint64_t budget = fileSize / 8;
    ElfTextBuffer relocations, records, strings;

    for (const ElfSectionHeader &rel : sectionHeaders_) {
        if ((rel.sh_type != kShtRel && rel.sh_type != kShtRela) || rel.leftOut || budget == 0)
            continue;
        const bool rela = rel.sh_type == kShtRela;
        const uint64_t entrySize = (is32_ ? 8 : 16) + (rela ? (is32_ ? 4 : 8) : 0);
        if (rel.sh_entsize < entrySize || rel.sh_info >= sectionHeaders_.size() ||
            rel.sh_link >= sectionHeaders_.size())
            continue;
        const ElfSectionHeader &target = sectionHeaders_[rel.sh_info];
        const uint64_t base = SectionAddress(rel.sh_info);
        if (base == kNoAddress || target.sh_type == kShtNobits || target.leftOut)
            continue;
        const ElfSectionHeader &symtab = sectionHeaders_[rel.sh_link];
        if (symtab.sh_link >= sectionHeaders_.size() || symtab.sh_entsize < recordSize || symtab.leftOut)
            continue;
        const ElfSectionHeader &strtab = sectionHeaders_[symtab.sh_link];
        if (!LoadTable(rel.sh_offset, rel.sh_size, relocations) || !LoadTable(symtab.sh_offset, symtab.sh_size, records))
            continue;
        if (strtab.sh_type == kShtNobits || !LoadTable(strtab.sh_offset, strtab.sh_size, strings))
            strings.clear();
        const uint64_t relocationBytes = relocations.size() - kSpareBytes;
        const uint64_t recordBytes = records.size() - kSpareBytes;
        const uint64_t stringBytes = strings.empty() ? 0 : strings.size() - kSpareBytes;
        const uint64_t fieldLimit = std::min<uint64_t>(target.sh_size, fileSize - std::min<uint64_t>(fileSize, target.sh_offset));
        const uint8_t *table = reinterpret_cast<const uint8_t *>(relocations.data());

        for (uint64_t at = 0; at + entrySize <= relocationBytes && budget > 0; at += rel.sh_entsize, --budget) {
            const uint8_t *entry = table + at;
            const uint64_t offset = Field(entry, is32_ ? 4 : 8, big);
            uint32_t type, index;
            if (is32_) {
                const uint32_t info = static_cast<uint32_t>(Field(entry + 4, 4, big));
                type = info & 0xFF;
                index = info >> 8;
            } else {
                const uint64_t info = Field(entry + 8, 8, big);
                type = static_cast<uint32_t>(info);
                index = static_cast<uint32_t>(info >> 32);
            }
            const Kind kind = KindOf(machine, type);
            if (kind.write == Write::kNone || offset > fieldLimit || fieldLimit - offset < kind.width)
                continue;
            const uint64_t fieldAt = target.sh_offset + offset;
            const uint64_t place = base + offset;

            // S: the symbol's address.
            uint64_t symbolAddress = 0;
            bool local = false;   // a local symbol (MIPS: its GOT entry holds a page)
            bool gpDisp = false;  // MIPS's _gp_disp: GP less the place of the lui
            if (index != 0) {
                const uint64_t symbolAt = static_cast<uint64_t>(index) * symtab.sh_entsize;
                if (symbolAt >= recordBytes || recordBytes - symbolAt < recordSize)
                    continue;
                ElfSymbol symbol;
                DecodeSymbol(reinterpret_cast<const uint8_t *>(records.data()) + symbolAt, symbol);
                local = (symbol.st_info >> 4) == 0;
                gpDisp = symbol.st_shndx == kShnUndef && symbol.st_name < stringBytes &&
                         std::strncmp(strings.data() + symbol.st_name, "_gp_disp",
                                      static_cast<size_t>(stringBytes - symbol.st_name)) == 0;
                if (gpDisp) {
                    symbolAddress = kMipsObjectGp - place + (kind.write == Write::kMipsLo16 ? 4 : 0);
                } else if (symbol.st_shndx == kShnUndef || symbol.st_shndx == 0xFFF2 /* SHN_COMMON */) {
                    const uint64_t key = (static_cast<uint64_t>(rel.sh_link) << 32) | index;
                    auto found = externalIndex.find(key);
                    if (found == externalIndex.end()) {
                        const uint64_t slot = objectEnd_ + objectExternals_.size() * slotSize;
                        if (slot + slotSize > kObjectLimit + 0x00F00000)
                            continue;
                        ObjectExternal external;
                        external.address = slot;
                        if (symbol.st_name < stringBytes)
                            external.name.assign(strings.data() + symbol.st_name,
                                                 strnlen(strings.data() + symbol.st_name,
                                                         static_cast<size_t>(stringBytes - symbol.st_name)));
                        found = externalIndex.emplace(key, objectExternals_.size()).first;
                        objectExternals_.push_back(external);
                    }
                    ObjectExternal &external = objectExternals_[found->second];
                    if (kind.call || ((machine == kEm386 || machine == kEmX86_64) && kind.write == Write::kPcWord &&
                                      X86CallBefore(*this, fieldAt)))
                        external.function = true;
                    symbolAddress = external.address;
                } else if (symbol.st_shndx == 0xFFF1 /* SHN_ABS */) {
                    symbolAddress = symbol.st_value;
                } else if (symbol.st_shndx < kShnLoReserve && SectionAddress(symbol.st_shndx) != kNoAddress) {
                    symbolAddress = SectionAddress(symbol.st_shndx) + symbol.st_value;
                } else {
                    continue;
                }
            }

            uint8_t bytes[8] = {};
            Seek(static_cast<uint32_t>(fieldAt));
            Read(bytes, kind.width);
            const uint64_t field = Field(bytes, kind.width, big);
            // A: the entry's addend, else what the field holds.
            int64_t addend = rela ? static_cast<int64_t>(Field(entry + (is32_ ? 8 : 16), is32_ ? 4 : 8, big)) : 0;
            if (rela && is32_)
                addend = SignExtend(static_cast<uint64_t>(addend), 32);
            const uint64_t s = symbolAddress;
            uint64_t value = field;
            // MIPS: the addend of a HI16 (or a local GOT16) joins its high
            // half with the low half of the next LO16 entry of the symbol.
            auto highAddend = [&]() {
                int64_t a = rela ? addend : static_cast<int64_t>((field & 0xFFFF) << 16);
                if (!rela)
                    for (uint64_t next = at + rel.sh_entsize, n = 0; next + entrySize <= relocationBytes && n < 64;
                         next += rel.sh_entsize, ++n) {
                        const uint32_t info = static_cast<uint32_t>(Field(table + next + 4, 4, big));
                        if ((info & 0xFF) != 6 || (info >> 8) != index)
                            continue;
                        const uint64_t loOffset = Field(table + next, 4, big);
                        if (loOffset <= fieldLimit && fieldLimit - loOffset >= 4) {
                            uint8_t lo[4] = {};
                            Seek(static_cast<uint32_t>(target.sh_offset + loOffset));
                            Read(lo, 4);
                            a += SignExtend(Field(lo, 4, big) & 0xFFFF, 16);
                        }
                        break;
                    }
                return a;
            };
            switch (kind.write) {
            case Write::kWord:
            case Write::kPcWord: {
                const int64_t a = rela ? addend : SignExtend(field, static_cast<int>(kind.width * 8));
                value = s + static_cast<uint64_t>(a) - (kind.write == Write::kPcWord ? place : 0);
                break;
            }
            // Position-independent i386 code finds its data from the GOT's
            // address ("call __x86.get_pc_thunk.bx; add $_GLOBAL_OFFSET_TABLE_,
            // %ebx; lea .LC0@GOTOFF(%ebx), %eax"). An object has no GOT: 0
            // stands for its address, so the register holds 0 and the sum
            // reads S + A.
            // A load of a symbol's address from its GOT slot is the address
            // itself, as the linker relaxes it: the mov (8B) becomes a lea
            // (8D), of the rip-relative operand (x86-64) or of the 32-bit
            // displacement from the GOT's register (i386). Any other use of
            // the slot is left as the file holds it.
            case Write::kGotPcLoad:
                if (!RelaxGotLoad(*this, fieldAt, offset, [](uint8_t modrm) { return (modrm & 0xC7) == 0x05; }))
                    continue;
                value = s + static_cast<uint64_t>(addend) - place;
                break;
            case Write::kGotPc:
            case Write::kGotOff:
            case Write::kGotLoad: {
                const int64_t a = rela ? addend : SignExtend(field, 32);
                const uint64_t got = 0;
                if (kind.write == Write::kGotLoad &&
                    !RelaxGotLoad(*this, fieldAt, offset, [](uint8_t modrm) { return (modrm >> 6) == 2; }))
                    continue;
                value = kind.write == Write::kGotPc ? got + static_cast<uint64_t>(a) - place
                                                    : s + static_cast<uint64_t>(a) - got;
                break;
            }
            case Write::kArmBranch: {
                const int64_t a = rela ? addend : SignExtend((field & 0xFFFFFF) << 2, 26);
                value = (field & 0xFF000000u) | (((s + static_cast<uint64_t>(a) - place) >> 2) & 0xFFFFFF);
                break;
            }
            case Write::kArmMovw:
            case Write::kArmMovt: {
                const int64_t a = rela ? addend : SignExtend(((field >> 4) & 0xF000) | (field & 0xFFF), 16);
                uint64_t half = s + static_cast<uint64_t>(a);
                if (kind.write == Write::kArmMovt)
                    half >>= 16;
                value = (field & 0xFFF0F000u) | ((half & 0xF000) << 4) | (half & 0xFFF);
                break;
            }
            case Write::kMipsJump: {
                const uint64_t a = rela ? static_cast<uint64_t>(addend) : (field & 0x3FFFFFF) << 2;
                value = (field & 0xFC000000u) | (((s + a) >> 2) & 0x3FFFFFF);
                break;
            }
            case Write::kMipsHi16: {
                const int64_t a = highAddend();
                value = (field & 0xFFFF0000u) | (((s + static_cast<uint64_t>(a) + 0x8000) >> 16) & 0xFFFF);
                break;
            }
            case Write::kMipsGot: {
                // Position-independent MIPS code loads addresses from the
                // GOT, which the linker makes: the object gets one, a word
                // per address, and the load its slot's offset from gp. A
                // call's and a global's entry hold the address, a local
                // one's the 64 KB page its LO16 partner adds to.
                const uint64_t address = kind.call || !local
                                             ? s
                                             : (s + static_cast<uint64_t>(highAddend()) + 0x8000) & ~uint64_t(0xFFFF);
                auto found = gotSlots.find(address);
                if (found == gotSlots.end()) {
                    if (objectGot_.size() >= kMipsObjectGotWords)
                        continue;
                    found = gotSlots.emplace(address, objectGot_.size()).first;
                    objectGot_.push_back(address);
                }
                const int64_t fromGp = static_cast<int64_t>(found->second) * 4 - 0x7FF0;
                value = (field & 0xFFFF0000u) | (static_cast<uint64_t>(fromGp) & 0xFFFF);
                break;
            }
            case Write::kMipsLo16: {
                const int64_t a = rela ? addend : SignExtend(field & 0xFFFF, 16);
                value = (field & 0xFFFF0000u) | ((s + static_cast<uint64_t>(a)) & 0xFFFF);
                break;
            }
            case Write::kPpcBranch:
                value = (field & 0xFC000003u) | ((s + static_cast<uint64_t>(addend) - place) & 0x03FFFFFC);
                break;
            case Write::kHalfLo:
                value = (s + static_cast<uint64_t>(addend)) & 0xFFFF;
                break;
            case Write::kHalfHi:
                value = ((s + static_cast<uint64_t>(addend)) >> 16) & 0xFFFF;
                break;
            case Write::kHalfHa:
                value = ((s + static_cast<uint64_t>(addend) + 0x8000) >> 16) & 0xFFFF;
                break;
            case Write::kSparcCall:
                value = (field & 0xC0000000u) | (((s + static_cast<uint64_t>(addend) - place) >> 2) & 0x3FFFFFFF);
                break;
            case Write::kSparcHi22:
                value = (field & 0xFFC00000u) | (((s + static_cast<uint64_t>(addend)) >> 10) & 0x3FFFFF);
                break;
            case Write::kSparcLo10:
                value = (field & ~uint64_t(0x3FF)) | ((s + static_cast<uint64_t>(addend)) & 0x3FF);
                break;
            case Write::kNone:
                continue;
            }
            PutField(bytes, kind.width, big, value);
            PatchBytes(static_cast<uint32_t>(fieldAt), bytes, kind.width);
        }
    }

    if (!objectGot_.empty()) {
        gotFlag = 1;
        gpValue = Address(kMipsObjectGp);
    }
    if (objectExternals_.empty())
        return;
    Section *section = new Section(this, fileSize, static_cast<uint32_t>(objectExternals_.size() * slotSize));
    section->name = "(externals)";
    section->start = Address(objectEnd_);
    section->flags = kSectRead | kSectZeroFill;
    AddSection(section);
}

void ELFFile::NameObjectExternals()
{
    const uint8_t slotSize = is32_ ? 4 : 8;
    for (const ObjectExternal &external : objectExternals_)
        if (!external.name.empty())
            symbols.AddExternalSlot(Address(external.address), external.name, external.function, slotSize);
}
