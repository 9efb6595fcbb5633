// Recognition of import stubs in ELF code, one matcher per processor.
//
// Forms, per processor (slot: the address the stub jumps through):
//   x86     jmp *ABS                     ff 25 abs32        slot = abs32
//           jmp *D(%ebx)                 ff a3 d32          slot = DT_PLTGOT + d32
//   x86-64  jmp *D(%rip)                 ff 25 d32          slot = next + d32
//           (either, behind endbr and with a bnd prefix: the stub starts at the endbr)
//   ARM     add ip, pc, #A; add ip, ip, #B...; ldr pc, [ip, #C]!
//                                                           slot = stub + 8 + A + B... + C
//   MIPS    lui t7, H; lw t9, L(t7); jr t9; addiu t8, t7, L
//                                                           slot = (H << 16) + L
//           lw t9, -0x7ff0(gp); move t7, ra; [lui t8, H;] jalr t9; li t8, N
//                                                           dynamic symbol N
//   PPC     lis r11, H; lwz r11, L(r11); mtctr r11; bctr    slot = (H << 16) + L
//           lwz r11, L(r30); mtctr r11; bctr                slot = r30 + L
//           addis r11, r30, H; lwz r11, L(r11); mtctr r11; bctr
//                                                           slot = r30 + (H << 16) + L
//           (r30: the GOT pointer or .got2 + 0x8000, both tried)
//   m68k    jmp ([%pc, D])               4efb 0171 d32      slot = stub + 2 + d32
//           move.l #D, %d0; move.l (-6, %pc, %d0.l), (%sp); rts
//                                                           slot = stub + 2 + d32
// A slot in code (SPARC's, and PowerPC's old executable table) is the stub
// itself; the ELF reader names those without looking at the code.
#include "binfile/ElfPltStubs.h"

#include <cstring>
#include <utility>

#include "binfile/ElfRecords.h"

namespace {

// The instruction bytes of one section, read only inside their bounds.
class CodeBytes {
public:
    CodeBytes(uint64_t address, const uint8_t *bytes, size_t size, bool bigEndian)
        : address_(address), bytes_(bytes), size_(size), big_(bigEndian)
    {
    }

    size_t Size() const { return size_; }
    uint64_t AddressOf(size_t offset) const { return address_ + offset; }

    // Whether `n` bytes lie at `offset`.
    bool Has(size_t offset, size_t n) const { return offset <= size_ && n <= size_ - offset; }

    uint8_t Byte(size_t offset) const { return bytes_[offset]; }

    // A 32-bit word in the code's byte order (Has(offset, 4) checked by the caller).
    uint32_t Word(size_t offset) const
    {
        const uint8_t *p = bytes_ + offset;
        if (big_)
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    // A little-endian 32-bit field (x86 displacements).
    uint32_t Little32(size_t offset) const
    {
        const uint8_t *p = bytes_ + offset;
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    // A big-endian 32-bit field (m68k displacements).
    uint32_t Big32(size_t offset) const
    {
        const uint8_t *p = bytes_ + offset;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    bool Matches(size_t offset, const uint8_t *pattern, size_t n) const
    {
        return Has(offset, n) && std::memcmp(bytes_ + offset, pattern, n) == 0;
    }

private:
    uint64_t address_;
    const uint8_t *bytes_;
    size_t size_;
    bool big_;
};

int64_t SignExtend32(uint32_t value) { return static_cast<int32_t>(value); }
int64_t SignExtend16(uint32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

// An address computed in a 32-bit file wraps at 32 bits.
uint64_t Wrap(const PltTarget &target, uint64_t value) { return target.is32 ? value & 0xFFFFFFFFull : value; }

void Add(std::vector<PltStub> &out, uint64_t address, PltSlotKind kind, uint64_t value)
{
    PltStub stub;
    stub.address = address;
    stub.kind = kind;
    stub.value = value;
    out.push_back(stub);
}

// --- x86 and x86-64 ------------------------------------------------------

void FindX86Stubs(const PltTarget &target, const CodeBytes &code, std::vector<PltStub> &out)
{
    static const uint8_t kEndbr64[] = {0xF3, 0x0F, 0x1E, 0xFA};
    static const uint8_t kEndbr32[] = {0xF3, 0x0F, 0x1E, 0xFB};
    const bool x64 = target.machine == kEmX86_64;
    for (size_t at = 0; code.Has(at, 6); ++at) {
        if (code.Byte(at) != 0xFF)
            continue;
        const uint8_t modrm = code.Byte(at + 1);
        const uint64_t next = code.AddressOf(at + 6);
        const int64_t displacement = SignExtend32(code.Little32(at + 2));
        uint64_t slot = 0;
        if (modrm == 0x25)
            slot = x64 ? next + displacement : code.Little32(at + 2);
        else if (modrm != 0xA3 || x64)
            continue;
        // A bnd prefix, and an endbr before the jump, belong to the stub.
        size_t start = at;
        if (start >= 1 && code.Byte(start - 1) == 0xF2)
            --start;
        if (start >= 4 && code.Matches(start - 4, x64 ? kEndbr64 : kEndbr32, 4))
            start -= 4;
        if (modrm == 0x25) {
            Add(out, code.AddressOf(start), PltSlotKind::kAddress, Wrap(target, slot));
            continue;
        }
        for (uint64_t base : target.bases) // jmp *D(%ebx)
            Add(out, code.AddressOf(start), PltSlotKind::kAddress, Wrap(target, base + displacement));
    }
}

// --- ARM -----------------------------------------------------------------

// The value of an ARM data-processing immediate (8 bits rotated right by
// twice the rotation field).
uint32_t ArmImmediate(uint32_t insn)
{
    const uint32_t value = insn & 0xFF;
    const uint32_t rotate = ((insn >> 8) & 0xF) * 2;
    return rotate ? (value >> rotate) | (value << (32 - rotate)) : value;
}

void FindArmStubs(const PltTarget &target, const CodeBytes &code, std::vector<PltStub> &out)
{
    constexpr uint32_t kAddIpPc = 0xE28FC000;    // add ip, pc, #imm
    constexpr uint32_t kAddIpIp = 0xE28CC000;    // add ip, ip, #imm
    constexpr uint32_t kLdrPcUp = 0xE5BCF000;    // ldr pc, [ip, #imm]!
    constexpr uint32_t kLdrPcDown = 0xE53CF000;  // ldr pc, [ip, #-imm]!
    constexpr uint32_t kOpcodeMask = 0xFFFFF000;
    constexpr int kMaxAdds = 3; // the long form adds in three pieces
    for (size_t at = (4 - code.AddressOf(0) % 4) % 4; code.Has(at, 12); at += 4) {
        const uint32_t first = code.Word(at);
        if ((first & kOpcodeMask) != kAddIpPc)
            continue;
        uint64_t base = code.AddressOf(at) + 8 + ArmImmediate(first);
        size_t next = at + 4;
        for (int adds = 0; adds < kMaxAdds && code.Has(next, 4) && (code.Word(next) & kOpcodeMask) == kAddIpIp;
             ++adds, next += 4)
            base += ArmImmediate(code.Word(next));
        if (!code.Has(next, 4))
            continue;
        const uint32_t load = code.Word(next);
        if ((load & kOpcodeMask) == kLdrPcUp)
            Add(out, code.AddressOf(at), PltSlotKind::kAddress, Wrap(target, base + (load & 0xFFF)));
        else if ((load & kOpcodeMask) == kLdrPcDown)
            Add(out, code.AddressOf(at), PltSlotKind::kAddress, Wrap(target, base - (load & 0xFFF)));
    }
}

// --- MIPS ----------------------------------------------------------------

// The non-PIC linkage table's entry: lui t7; lw t9 (ld t9); jr t9 with
// addiu t8 (daddiu t8) in its delay slot.
bool MatchMipsPltEntry(const PltTarget &target, const CodeBytes &code, size_t at, uint64_t &slot)
{
    if (!code.Has(at, 16))
        return false;
    const uint32_t lui = code.Word(at), load = code.Word(at + 4);
    // The jump, with the addition in its delay slot, or the other way round.
    uint32_t add = code.Word(at + 8), jump = code.Word(at + 12);
    if ((add & 0xFC000000) == 0)
        std::swap(add, jump);
    if ((lui & 0xFFFF0000) != 0x3C0F0000)
        return false;
    if ((load & 0xFFFF0000) != 0x8DF90000 && (load & 0xFFFF0000) != 0xDDF90000)
        return false;
    if (((add & 0xFFFF0000) != 0x25F80000 && (add & 0xFFFF0000) != 0x65F80000) || (add & 0xFFFF) != (load & 0xFFFF))
        return false;
    if (jump != 0x03200008 && jump != 0x03200009) // jr t9; jalr zero, t9 (release 6)
        return false;
    const int64_t high = SignExtend32((lui & 0xFFFF) << 16);
    slot = Wrap(target, static_cast<uint64_t>(high + SignExtend16(load)));
    return true;
}

// The lazy-binding stub of position-independent code (.MIPS.stubs): it
// loads the resolver from the first GOT entry and passes the dynamic
// symbol's index in t8.
bool MatchMipsLazyStub(const CodeBytes &code, size_t at, uint64_t &index)
{
    if (!code.Has(at, 12))
        return false;
    const uint32_t load = code.Word(at), move = code.Word(at + 4);
    if (load != 0x8F998010 && load != 0xDF998010) // lw (ld) t9, -0x7ff0(gp)
        return false;
    if (move != 0x03E07825 && move != 0x03E07821 && move != 0x03E0782D) // or, addu, daddu t7, ra, zero
        return false;
    uint32_t high = 0;
    bool call = false, haveLow = false;
    uint32_t low = 0;
    for (size_t next = at + 8; next < at + 20 && code.Has(next, 4) && !(call && haveLow); next += 4) {
        const uint32_t insn = code.Word(next);
        if (insn == 0x0320F809 || insn == 0xF8190000) { // jalr t9; jalrc t9 (release 6)
            call = true;
        } else if ((insn & 0xFFFF0000) == 0x3C180000 && !haveLow) { // lui t8, H
            high = insn & 0x7FFF;
        } else if ((insn & 0xFFFF0000) == 0x37180000 && !haveLow) { // ori t8, t8, L
            low = insn & 0xFFFF;
            haveLow = true;
        } else if (((insn & 0xFFFF0000) == 0x34180000) && !haveLow) { // ori t8, zero, L
            low = insn & 0xFFFF;
            haveLow = true;
        } else if (((insn & 0xFFFF0000) == 0x24180000 || (insn & 0xFFFF0000) == 0x64180000) && !haveLow) {
            // addiu (daddiu) t8, zero, N: a small index, never negative
            if (insn & 0x8000)
                return false;
            low = insn & 0x7FFF;
            haveLow = true;
        } else {
            return false;
        }
    }
    if (!call || !haveLow)
        return false;
    index = uint64_t(high) << 16 | low;
    return true;
}

void FindMipsStubs(const PltTarget &target, const CodeBytes &code, std::vector<PltStub> &out)
{
    for (size_t at = (4 - code.AddressOf(0) % 4) % 4; code.Has(at, 12); at += 4) {
        uint64_t value = 0;
        if (MatchMipsPltEntry(target, code, at, value))
            Add(out, code.AddressOf(at), PltSlotKind::kAddress, value);
        else if (MatchMipsLazyStub(code, at, value))
            Add(out, code.AddressOf(at), PltSlotKind::kDynamicSymbol, value);
    }
}

// --- PowerPC -------------------------------------------------------------

// Whether mtctr r11; bctr follow at `at`.
bool PpcJumpsThroughR11(const CodeBytes &code, size_t at)
{
    return code.Has(at, 8) && code.Word(at) == 0x7D6903A6 && code.Word(at + 4) == 0x4E800420;
}

void FindPpcStubs(const PltTarget &target, const CodeBytes &code, std::vector<PltStub> &out)
{
    constexpr uint32_t kLisR11 = 0x3D600000;       // lis r11, H
    constexpr uint32_t kAddisR11R30 = 0x3D7E0000;  // addis r11, r30, H
    constexpr uint32_t kLwzR11R11 = 0x816B0000;    // lwz r11, L(r11)
    constexpr uint32_t kLwzR11R30 = 0x817E0000;    // lwz r11, L(r30)
    for (size_t at = (4 - code.AddressOf(0) % 4) % 4; code.Has(at, 12); at += 4) {
        const uint32_t first = code.Word(at), op = first & 0xFFFF0000;
        if (op == kLwzR11R30 && PpcJumpsThroughR11(code, at + 4)) {
            for (uint64_t base : target.bases)
                Add(out, code.AddressOf(at), PltSlotKind::kAddress, Wrap(target, base + SignExtend16(first)));
            continue;
        }
        if ((op != kLisR11 && op != kAddisR11R30) || !code.Has(at, 16) ||
            (code.Word(at + 4) & 0xFFFF0000) != kLwzR11R11 || !PpcJumpsThroughR11(code, at + 8))
            continue;
        const int64_t offset = SignExtend32((first & 0xFFFF) << 16) + SignExtend16(code.Word(at + 4));
        if (op == kLisR11) {
            Add(out, code.AddressOf(at), PltSlotKind::kAddress, Wrap(target, static_cast<uint64_t>(offset)));
            continue;
        }
        for (uint64_t base : target.bases)
            Add(out, code.AddressOf(at), PltSlotKind::kAddress, Wrap(target, base + offset));
    }
}

// --- m68k ----------------------------------------------------------------

void FindM68kStubs(const PltTarget &target, const CodeBytes &code, std::vector<PltStub> &out)
{
    static const uint8_t kJmpMemoryIndirect[] = {0x4E, 0xFB, 0x01, 0x71};     // jmp ([%pc, d32])
    static const uint8_t kMoveToD0[] = {0x20, 0x3C};                           // move.l #d32, %d0
    static const uint8_t kMoveIndexed[] = {0x2E, 0xFB, 0x08, 0xFA, 0x4E, 0x75}; // move.l (-6,%pc,%d0.l),(%sp); rts
    for (size_t at = code.AddressOf(0) % 2; code.Has(at, 8); at += 2) {
        const bool jump = code.Matches(at, kJmpMemoryIndirect, 4);
        if (!jump && !(code.Matches(at, kMoveToD0, 2) && code.Matches(at + 6, kMoveIndexed, sizeof kMoveIndexed)))
            continue;
        const int64_t displacement = SignExtend32(jump ? code.Big32(at + 4) : code.Big32(at + 2));
        Add(out, code.AddressOf(at), PltSlotKind::kAddress, Wrap(target, code.AddressOf(at) + 2 + displacement));
    }
}

} // namespace

bool PltSectionMayHoldStubs(uint16_t machine, const char *sectionName)
{
    if (machine != kEm386 && machine != kEmX86_64)
        return true;
    // .plt, .plt.sec, .plt.got, .plt.bnd; .iplt in a static program.
    return sectionName && (std::strncmp(sectionName, ".plt", 4) == 0 || std::strcmp(sectionName, ".iplt") == 0);
}

void FindPltStubs(const PltTarget &target, uint64_t address, const uint8_t *bytes, size_t size,
                  std::vector<PltStub> &out)
{
    if (!bytes || size == 0)
        return;
    switch (target.machine) {
    case kEm386:
    case kEmX86_64:
        FindX86Stubs(target, CodeBytes(address, bytes, size, false), out);
        break;
    case kEmArm:
        FindArmStubs(target, CodeBytes(address, bytes, size, target.codeBigEndian), out);
        break;
    case kEmMips:
    case kEmMipsRs4Be:
        FindMipsStubs(target, CodeBytes(address, bytes, size, target.codeBigEndian), out);
        break;
    case kEmPpc:
        FindPpcStubs(target, CodeBytes(address, bytes, size, target.codeBigEndian), out);
        break;
    case kEm68k:
        FindM68kStubs(target, CodeBytes(address, bytes, size, true), out);
        break;
    default:
        break;
    }
}
