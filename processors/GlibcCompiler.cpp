// GlibcCompiler: finding main in the GNU C library's start-up code. The
// code at the entry is read one instruction after another (the processor
// decodes the lengths and the transfers). The few instruction forms with
// which each instruction set's start-up code computes the address of main
// are followed with known register values, up to the transfer that leaves
// the start-up code: the call of (or jump to) __libc_start_main.
//
// The forms, by instruction set (anything else changes nothing known):
//   x86     push imm / push reg / push d32(reg) / push [abs]; mov reg, imm;
//           lea reg, d(reg); mov reg, d(reg); add reg, imm; a call of a
//           "mov (%esp), reg; ret" thunk puts the return address in reg
//   x86-64  lea rdi, [rip+d] / mov rdi, imm / mov rdi, [rip+d]
//   ARM     ldr rd, [rn, #d] / ldr rd, [rn, rm] / add rd, rn, #imm /
//           add rd, rn, rm / mov rd, #imm / mov rd, rm (pc reads as . + 8)
//   MIPS    lui / addiu / daddiu / ori / addu / daddu / or / lw / ld;
//           bal and jal put the return address in ra
//   PowerPC addis / addi / ori / lwz / lwzu / mflr; bcl and bl set lr
//   m68k    lea d16(pc) / lea (bd,pc) / lea d16(an) / lea abs.l;
//           move.l ..., -(sp); pea ...; clr.l -(sp)
//   SPARC   sethi / or / add / xor / ld / ldx
#include "processors/GlibcCompiler.h"

#include <cstring>
#include <cstdio>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "processors/Instruction.h"
#include "processors/Processor.h"

namespace {

// The start-up code is far shorter than this.
constexpr int kMaxInstructions = 48;
// Bytes after the entry that still count as the start-up code (for the
// calls and jumps that stay inside it).
constexpr uint64_t kStartupBytes = 256;

uint64_t SignExtend(uint64_t value, int bits)
{
    const uint64_t sign = uint64_t(1) << (bits - 1);
    value &= (sign << 1) - 1;
    return (value ^ sign) - sign;
}

uint32_t Big32(const uint8_t *b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }
uint32_t Little32(const uint8_t *b) { return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]; }
uint16_t Big16(const uint8_t *b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

// What is known while the start-up code is read.
class StartupState {
public:
    StartupState(BinaryFile *file, bool wide) : file_(file), wide_(wide) {}

    void Set(int r, uint64_t value)
    {
        if (r < 0 || r >= kRegisters)
            return;
        regs_[r] = wide_ ? value : value & 0xFFFFFFFFu;
        known_[r] = true;
    }
    void Forget(int r)
    {
        if (r >= 0 && r < kRegisters)
            known_[r] = false;
    }
    bool Get(int r, uint64_t &value) const
    {
        if (r < 0 || r >= kRegisters || !known_[r])
            return false;
        value = regs_[r];
        return true;
    }
    // Sets `to` from `from` plus `delta` when `from` is known, else forgets it.
    void SetFrom(int to, int from, uint64_t delta)
    {
        uint64_t base = 0;
        if (Get(from, base))
            Set(to, base + delta);
        else
            Forget(to);
    }
    // Sets `to` from the word of `size` bytes at `from` plus `delta`.
    void LoadFrom(int to, int from, uint64_t delta, int size)
    {
        uint64_t base = 0, word = 0;
        if (Get(from, base) && Load(base + delta, size, word))
            Set(to, word);
        else
            Forget(to);
    }
    void Push(bool known, uint64_t value)
    {
        pushedKnown_ = known;
        pushed_ = value;
    }
    bool Pushed(uint64_t &value) const
    {
        value = pushed_;
        return pushedKnown_;
    }
    // The word of `size` bytes (4 or 8) at the address, in the file's byte
    // order; false unless it lies wholly in a section's file bytes.
    bool Load(uint64_t address, int size, uint64_t &value) const
    {
        if (!wide_)
            address &= 0xFFFFFFFFu;
        Section *section = file_->FindSectionByAddress(Address(address));
        if (!section || (section->flags & kSectZeroFill) || !section->ContainsAddress(Address(address)))
            return false;
        const uint64_t inSection = address - section->start.Value();
        if (inSection > section->size || section->size - inSection < static_cast<uint64_t>(size))
            return false;
        const uint64_t offset = section->fileOffset + inSection;
        if (offset > file_->fileSize || file_->fileSize - offset < static_cast<uint64_t>(size))
            return false;
        uint8_t bytes[8] = {};
        const uint32_t saved = file_->Tell();
        file_->Seek(static_cast<uint32_t>(offset));
        const uint32_t got = file_->Read(bytes, static_cast<uint32_t>(size));
        file_->Seek(saved);
        if (got != static_cast<uint32_t>(size))
            return false;
        value = 0;
        for (int i = 0; i < size; ++i)
            value = file_->bigEndian ? value << 8 | bytes[i] : value | uint64_t(bytes[i]) << (8 * i);
        return true;
    }
    bool BigEndian() const { return file_->bigEndian != 0; }

    static constexpr int kRegisters = 32;

private:
    BinaryFile *file_;
    bool wide_; // 8-byte registers and addresses
    uint64_t regs_[kRegisters] = {};
    bool known_[kRegisters] = {};
    uint64_t pushed_ = 0;
    bool pushedKnown_ = false;
};

// --- x86 (i386 registers by their ModR/M numbers: eax 0 ... edi 7) ---

void StepX86(const Instruction &insn, StartupState &s)
{
    const uint8_t *b = insn.bytes;
    const int n = insn.length;
    const uint64_t at = insn.address.Value();
    const uint64_t next = at + n;
    const uint8_t op = b[0];
    const int mod = b[1] >> 6, reg = (b[1] >> 3) & 7, rm = b[1] & 7;
    uint64_t value = 0;
    if (n == 1 && op >= 0x50 && op <= 0x57) {
        const bool known = s.Get(op - 0x50, value);
        s.Push(known, value);
    } else if (n == 1 && op >= 0x58 && op <= 0x5F) {
        s.Forget(op - 0x58);
    } else if (n == 5 && op == 0x68) {
        s.Push(true, Little32(b + 1));
    } else if (n == 2 && op == 0x6A) {
        s.Push(true, SignExtend(b[1], 8));
    } else if (n == 5 && op >= 0xB8 && op <= 0xBF) {
        s.Set(op - 0xB8, Little32(b + 1));
    } else if (n == 6 && op == 0xC7 && mod == 3 && reg == 0) {
        s.Set(rm, Little32(b + 2));
    } else if (op == 0x81 && mod == 3 && n == 6 && (reg == 0 || reg == 5)) {
        const uint64_t imm = Little32(b + 2);
        s.SetFrom(rm, rm, reg == 0 ? imm : 0 - imm);
    } else if (op == 0x83 && mod == 3 && n == 3 && (reg == 0 || reg == 5)) {
        const uint64_t imm = SignExtend(b[2], 8);
        s.SetFrom(rm, rm, reg == 0 ? imm : 0 - imm);
    } else if ((op == 0x8D || op == 0x8B) && rm != 4 && ((mod == 2 && n == 6) || (mod == 1 && n == 3))) {
        const uint64_t d = mod == 2 ? SignExtend(Little32(b + 2), 32) : SignExtend(b[2], 8);
        if (op == 0x8D)
            s.SetFrom(reg, rm, d);
        else
            s.LoadFrom(reg, rm, d, 4);
    } else if ((op == 0x8B || op == 0x89) && mod == 3) {
        const int to = op == 0x8B ? reg : rm, from = op == 0x8B ? rm : reg;
        s.SetFrom(to, from, 0);
    } else if (op == 0x31 && mod == 3 && reg == rm) {
        s.Set(rm, 0);
    } else if (op == 0xFF && reg == 6) {
        // push r/m32
        uint64_t base = 0, word = 0;
        bool known = false;
        if (mod == 2 && rm != 4 && n == 6 && s.Get(rm, base))
            known = s.Load(base + SignExtend(Little32(b + 2), 32), 4, word);
        else if (mod == 0 && rm == 5 && n == 6)
            known = s.Load(Little32(b + 2), 4, word);
        s.Push(known, word);
    } else if (op == 0xE8 && n == 5) {
        // A call of "mov (%esp), reg; ret" puts its return address in reg.
        uint64_t thunk = 0;
        if (s.Load(next + SignExtend(Little32(b + 1), 32), 4, thunk)) {
            // The word was read little-endian, as an x86 file is.
            const uint8_t c[4] = {uint8_t(thunk), uint8_t(thunk >> 8), uint8_t(thunk >> 16), uint8_t(thunk >> 24)};
            if (c[0] == 0x8B && (c[1] & 0xC7) == 0x04 && c[2] == 0x24 && c[3] == 0xC3)
                s.Set((c[1] >> 3) & 7, next);
        }
    }
}

bool MainX86(const StartupState &s, uint64_t &main) { return s.Pushed(main); }

// --- x86-64 (rdi is register 7) ---

constexpr int kRdi = 7;

void StepX86_64(const Instruction &insn, StartupState &s)
{
    const uint8_t *b = insn.bytes;
    const int n = insn.length;
    const uint64_t next = insn.address.Value() + n;
    if (n == 7 && b[0] == 0x48 && b[2] == 0x3D && (b[1] == 0x8D || b[1] == 0x8B)) {
        const uint64_t at = next + SignExtend(Little32(b + 3), 32);
        uint64_t word = 0;
        if (b[1] == 0x8D)
            s.Set(kRdi, at);
        else if (s.Load(at, 8, word))
            s.Set(kRdi, word);
        else
            s.Forget(kRdi);
    } else if (n == 7 && b[0] == 0x48 && b[1] == 0xC7 && b[2] == 0xC7) {
        s.Set(kRdi, SignExtend(Little32(b + 3), 32));
    } else if (n == 5 && b[0] == 0xBF) {
        s.Set(kRdi, Little32(b + 1));
    }
}

bool MainX86_64(const StartupState &s, uint64_t &main) { return s.Get(kRdi, main); }

// --- ARM (ARM state; r15 reads as the instruction's address + 8) ---

uint32_t ArmImmediate(uint32_t w)
{
    const uint32_t imm = w & 0xFF, rotate = ((w >> 8) & 0xF) * 2;
    return rotate ? (imm >> rotate) | (imm << (32 - rotate)) : imm;
}

void StepArmWord(uint32_t w, uint64_t at, StartupState &s)
{
    if ((w >> 28) != 0xE) // only instructions that always execute
        return;
    const int rn = (w >> 16) & 15, rd = (w >> 12) & 15, rm = w & 15;
    s.Set(15, at + 8);
    if ((w & 0x0F700000) == 0x05100000) {
        // ldr rd, [rn, #+-imm12]
        const uint64_t d = (w & 0x00800000) ? (w & 0xFFF) : 0 - uint64_t(w & 0xFFF);
        s.LoadFrom(rd, rn, d, 4);
    } else if ((w & 0x0FF00FF0) == 0x07900000) {
        // ldr rd, [rn, rm]
        uint64_t offset = 0;
        if (s.Get(rm, offset))
            s.LoadFrom(rd, rn, offset, 4);
        else
            s.Forget(rd);
    } else if ((w & 0x0FE00000) == 0x02800000 || (w & 0x0FE00000) == 0x02400000) {
        // add / sub rd, rn, #imm
        const uint64_t imm = ArmImmediate(w);
        s.SetFrom(rd, rn, (w & 0x0FE00000) == 0x02800000 ? imm : 0 - imm);
    } else if ((w & 0x0FE00FF0) == 0x00800000) {
        // add rd, rn, rm
        uint64_t offset = 0;
        if (s.Get(rm, offset))
            s.SetFrom(rd, rn, offset);
        else
            s.Forget(rd);
    } else if ((w & 0x0FEF0000) == 0x03A00000) {
        s.Set(rd, ArmImmediate(w)); // mov rd, #imm
    } else if ((w & 0x0FEF0FF0) == 0x01A00000) {
        s.SetFrom(rd, rm, 0); // mov rd, rm
    } else if ((w & 0x0F000000) == 0x0B000000) {
        s.Set(14, at + 4); // bl
    } else if ((w & 0x0C100000) == 0x04100000) {
        s.Forget(rd); // any other load
    }
}

bool MainArm(const StartupState &s, uint64_t &main) { return s.Get(0, main); }

// --- MIPS (general registers 0 to 31; a0 is 4, ra 31) ---

void StepMipsWord(uint32_t w, uint64_t at, StartupState &s)
{
    const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31;
    const uint64_t imm = w & 0xFFFF, simm = SignExtend(imm, 16);
    s.Set(0, 0);
    switch (op) {
    case 0x0F: s.Set(rt, SignExtend(imm << 16, 32)); break; // lui
    case 0x09:                                              // addiu
    case 0x19: s.SetFrom(rt, rs, simm); break;              // daddiu
    case 0x0D: {                                            // ori
        uint64_t value = 0;
        if (s.Get(rs, value))
            s.Set(rt, value | imm);
        else
            s.Forget(rt);
        break;
    }
    case 0x23: s.LoadFrom(rt, rs, simm, 4); break; // lw
    case 0x37: s.LoadFrom(rt, rs, simm, 8); break; // ld
    case 0x03: s.Set(31, at + 8); break;           // jal
    case 0x01:
        if (rt == 0x11) // bgezal (bal)
            s.Set(31, at + 8);
        break;
    case 0x00: {
        const uint32_t funct = w & 0x3F;
        uint64_t a = 0, b = 0;
        if (funct == 0x21 || funct == 0x2D || funct == 0x25) {
            if (s.Get(rs, a) && s.Get(rt, b))
                s.Set(rd, funct == 0x25 ? (a | b) : a + b);
            else
                s.Forget(rd);
        } else if (funct == 0x09) {
            s.Set(rd, at + 8); // jalr
        }
        break;
    }
    default: break;
    }
    s.Set(0, 0);
}

bool MainMips(const StartupState &s, uint64_t &main) { return s.Get(4, main); }

// --- PowerPC (general registers 0 to 31; the link register is kept apart) ---

void StepPowerPCWord(uint32_t w, uint64_t at, StartupState &s, uint64_t &link, bool &linkKnown)
{
    const uint32_t op = w >> 26, rd = (w >> 21) & 31, ra = (w >> 16) & 31;
    const uint64_t imm = w & 0xFFFF, simm = SignExtend(imm, 16);
    uint64_t base = 0;
    const bool haveBase = ra == 0 || s.Get(static_cast<int>(ra), base);
    if ((w & 0xFC1FFFFF) == 0x7C0802A6) { // mflr rd
        if (linkKnown)
            s.Set(rd, link);
        else
            s.Forget(rd);
    } else if ((op == 16 || op == 18) && (w & 1)) { // bcl, bl
        link = at + 4;
        linkKnown = true;
    } else if (op == 14 || op == 15) { // addi, addis
        if (haveBase)
            s.Set(rd, (ra ? base : 0) + (op == 15 ? simm << 16 : simm));
        else
            s.Forget(rd);
    } else if (op == 24) { // ori ra, rs, imm
        uint64_t value = 0;
        if (s.Get(rd, value))
            s.Set(ra, value | imm);
        else
            s.Forget(ra);
    } else if (op == 32 || op == 33) { // lwz, lwzu
        uint64_t word = 0;
        const uint64_t address = (ra ? base : 0) + simm;
        if (haveBase && s.Load(address, 4, word))
            s.Set(rd, word);
        else
            s.Forget(rd);
        if (op == 33) {
            if (haveBase)
                s.Set(ra, address);
            else
                s.Forget(ra);
        }
    }
}

// r8 holds the address of the start-up addresses: small-data base, main,
// init, fini.
bool MainPowerPC(const StartupState &s, uint64_t &main)
{
    uint64_t table = 0;
    return s.Get(8, table) && s.Load(table + 4, 4, main);
}

// --- m68k (d0-d7 are 0-7, a0-a7 are 8-15) ---

// The base displacement of a full-format extension word (base register or
// pc, no index, no memory indirection) that is word `ext` of the
// instruction; false for any other extension.
bool FullExtension(const uint8_t *b, int n, int ext, uint64_t &bd)
{
    if (2 * ext + 2 > n)
        return false;
    const uint16_t word = Big16(b + 2 * ext);
    // Full format, base not suppressed, index suppressed, no indirection.
    if (!(word & 0x0100) || (word & 0x0080) || !(word & 0x0040) || (word & 7))
        return false;
    const int size = (word >> 4) & 3;
    if (size == 2 && 2 * ext + 4 <= n)
        bd = SignExtend(Big16(b + 2 * ext + 2), 16);
    else if (size == 3 && 2 * ext + 6 <= n)
        bd = SignExtend(Big32(b + 2 * ext + 2), 32);
    else if (size == 1)
        bd = 0;
    else
        return false;
    return true;
}

void StepM68k(const Instruction &insn, StartupState &s)
{
    const uint8_t *b = insn.bytes;
    const int n = insn.length;
    if (n < 2)
        return;
    const uint64_t at = insn.address.Value();
    const uint16_t w0 = Big16(b);
    const int mode = (w0 >> 3) & 7, reg = w0 & 7;
    const int an = 8 + ((w0 >> 9) & 7);
    uint64_t value = 0, bd = 0;
    if ((w0 & 0xF1C0) == 0x41C0) { // lea <ea>, An
        if (mode == 7 && reg == 2 && n >= 4)
            s.Set(an, at + 2 + SignExtend(Big16(b + 2), 16));
        else if (mode == 7 && reg == 3 && FullExtension(b, n, 1, bd))
            s.Set(an, at + 2 + bd);
        else if (mode == 7 && reg == 1 && n >= 6)
            s.Set(an, Big32(b + 2));
        else if (mode == 5 && n >= 4)
            s.SetFrom(an, 8 + reg, SignExtend(Big16(b + 2), 16));
        else
            s.Forget(an);
    } else if ((w0 & 0xFFC0) == 0x2F00) { // move.l <ea>, -(sp)
        bool known = false;
        if (mode == 7 && reg == 4 && n >= 6) {
            value = Big32(b + 2);
            known = true;
        } else if (mode == 7 && reg == 1 && n >= 6) {
            known = s.Load(Big32(b + 2), 4, value);
        } else if ((mode == 5 && n >= 4) || (mode == 6 && FullExtension(b, n, 1, bd))) {
            uint64_t base = 0;
            if (mode == 5)
                bd = SignExtend(Big16(b + 2), 16);
            known = s.Get(8 + reg, base) && s.Load(base + bd, 4, value);
        } else if (mode == 1) {
            known = s.Get(8 + reg, value);
        }
        s.Push(known, value);
    } else if ((w0 & 0xFFC0) == 0x4840 && mode != 0) { // pea <ea> (mode 0 is swap)
        bool known = false;
        if (mode == 7 && reg == 1 && n >= 6) {
            value = Big32(b + 2);
            known = true;
        } else if (mode == 7 && reg == 2 && n >= 4) {
            value = at + 2 + SignExtend(Big16(b + 2), 16);
            known = true;
        } else if (mode == 2) {
            known = s.Get(8 + reg, value);
        } else if (mode == 5 && n >= 4) {
            uint64_t base = 0;
            known = s.Get(8 + reg, base);
            value = base + SignExtend(Big16(b + 2), 16);
        }
        s.Push(known, value);
    } else if (w0 == 0x42A7) { // clr.l -(sp)
        s.Push(true, 0);
    }
}

bool MainM68k(const StartupState &s, uint64_t &main) { return s.Pushed(main); }

// --- SPARC (g0-g7 0-7, o0-o7 8-15, l0-l7 16-23, i0-i7 24-31) ---

void StepSparcWord(uint32_t w, uint64_t at, StartupState &s)
{
    const uint32_t op = w >> 30, rd = (w >> 25) & 31;
    s.Set(0, 0);
    if (op == 0 && ((w >> 22) & 7) == 4) { // sethi
        s.Set(rd, uint64_t(w & 0x3FFFFF) << 10);
    } else if (op == 1) { // call
        s.Set(15, at);
    } else if (op == 2 || op == 3) {
        const uint32_t op3 = (w >> 19) & 63, rs1 = (w >> 14) & 31;
        uint64_t a = 0, b = 0;
        const bool haveA = s.Get(rs1, a);
        const bool haveB = (w & 0x2000) ? (b = SignExtend(w & 0x1FFF, 13), true) : s.Get(w & 31, b);
        if (op == 2 && (op3 == 0x00 || op3 == 0x02 || op3 == 0x03)) { // add, or, xor
            if (haveA && haveB)
                s.Set(rd, op3 == 0x00 ? a + b : op3 == 0x02 ? (a | b) : (a ^ b));
            else
                s.Forget(rd);
        } else if (op == 3 && (op3 == 0x00 || op3 == 0x08 || op3 == 0x0B)) { // lduw, ldsw, ldx
            uint64_t word = 0;
            if (haveA && haveB && s.Load(a + b, op3 == 0x0B ? 8 : 4, word))
                s.Set(rd, op3 == 0x08 ? SignExtend(word, 32) : word);
            else
                s.Forget(rd);
        }
    }
    s.Set(0, 0);
}

bool MainSparc(const StartupState &s, uint64_t &main) { return s.Get(8, main); }

// Reads the instruction bytes at the address: as many as the processor may
// need, those past the section's file bytes read as zeros. False when the
// address lies in no executable section with file bytes.
bool Fetch(BinaryFile *file, Address address, int count, Instruction &insn)
{
    Section *section = file->FindSectionByAddress(address);
    if (!section || !(section->flags & kSectExecute) || (section->flags & kSectZeroFill) ||
        !section->ContainsAddress(address))
        return false;
    const uint64_t inSection = address.Value() - section->start.Value();
    if (inSection >= section->size)
        return false;
    uint64_t available = section->size - inSection;
    const uint64_t offset = section->fileOffset + inSection;
    if (offset >= file->fileSize)
        return false;
    if (available > file->fileSize - offset)
        available = file->fileSize - offset;
    const uint32_t want = static_cast<uint32_t>(available < static_cast<uint64_t>(count) ? available : count);
    const uint32_t saved = file->Tell();
    file->Seek(static_cast<uint32_t>(offset));
    file->Read(insn.bytes, want);
    file->Seek(saved);
    return true;
}

// Whether a symbol at the address names a routine other than
// __libc_start_main (a PLT stub takes its import's name; a versioned or
// "@plt" spelling counts as the name).
bool NamesAnotherRoutine(const BinaryFile *file, Address address)
{
    bool named = false;
    for (const AddrLocation *at = file->symbols.FindSymbolAt(address); at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (!symbol || symbol->kind == kSymComment)
            continue;
        const char *name = symbol->NameText();
        if (!name || !name[0])
            continue;
        static const char kStart[] = "__libc_start_main";
        const size_t n = sizeof kStart - 1;
        if (std::strncmp(name, kStart, n) == 0 && (name[n] == 0 || name[n] == '@'))
            return false;
        named = true;
    }
    return named;
}

// Whether the transfer that leaves the start-up code goes, by what the
// file names there, to a routine other than __libc_start_main (a library's
// own entry that prints its banner through write). The target is the
// transfer's own, or the value known in the register it goes through
// (MIPS "jalr t9"), or the GOT slot it calls through (a name given to the
// slot). A target the file does not name (a stripped static program) is
// taken as __libc_start_main.
bool LeavesForAnotherRoutine(const BinaryFile *file, const Instruction &insn, bool throughKnown, uint64_t through)
{
    if (insn.flags & kInsnDirect)
        return NamesAnotherRoutine(file, insn.target);
    if (throughKnown)
        return NamesAnotherRoutine(file, Address(through));
    if ((insn.flags & kInsnGotCall) && file->gotFlag) {
        const Address slot = file->gpValue + static_cast<int64_t>(insn.gotOffset);
        const Variable *variable = file->symbols.FindVariableByLocation(slot);
        const char *name = variable ? variable->NameText() : nullptr;
        if (name && name[0]) {
            static const char kStart[] = "__libc_start_main";
            const size_t n = sizeof kStart - 1;
            return !(std::strncmp(name, kStart, n) == 0 && (name[n] == 0 || name[n] == '@'));
        }
    }
    return false;
}

} // namespace

bool GlibcCompiler::FindMain(Address entry, BinaryFile *file, Address &main) const
{
    if (!cpu_ || !file || entry.IsZero())
        return false;
    const bool wide = cpu_->pointerSize == 8;
    StartupState state(file, wide);
    uint64_t link = 0; // the PowerPC link register
    bool linkKnown = false;
    const bool delaySlots = startup_ == GlibcStartup::kMips || startup_ == GlibcStartup::kSparc;
    const bool words =
        startup_ != GlibcStartup::kX86 && startup_ != GlibcStartup::kX86_64 && startup_ != GlibcStartup::kM68k;
    int fetch = cpu_->GetMaxInsnLength();
    if (fetch < 4 || fetch > Instruction::kByteCount)
        fetch = Instruction::kByteCount;

    // One instruction's effect on what is known; a fixed-width instruction
    // set steps each word (a transfer and its delay slot are one
    // instruction to some decoders).
    auto step = [&](const Instruction &insn) {
        if (!words) {
            if (startup_ == GlibcStartup::kX86)
                StepX86(insn, state);
            else if (startup_ == GlibcStartup::kX86_64)
                StepX86_64(insn, state);
            else
                StepM68k(insn, state);
            return;
        }
        for (int at = 0; at + 4 <= insn.length && at + 4 <= Instruction::kByteCount; at += 4) {
            const uint32_t w = state.BigEndian() ? Big32(insn.bytes + at) : Little32(insn.bytes + at);
            const uint64_t address = insn.address.Value() + static_cast<uint64_t>(at);
            switch (startup_) {
            case GlibcStartup::kArm: StepArmWord(w, address, state); break;
            case GlibcStartup::kMips: StepMipsWord(w, address, state); break;
            case GlibcStartup::kPowerPC: StepPowerPCWord(w, address, state, link, linkKnown); break;
            case GlibcStartup::kSparc: StepSparcWord(w, address, state); break;
            default: break;
            }
        }
    };
    auto decode = [&](Address at, Instruction &insn) {
        insn.Clear();
        if (!Fetch(file, at, fetch, insn))
            return false;
        insn.address = at;
        insn.mode = wide ? 64 : 32;
        cpu_->DecodeInsn(insn);
        if (insn.length == 0)
            insn.length = 1;
        if (insn.length > Instruction::kByteCount)
            insn.length = Instruction::kByteCount;
        return true;
    };

    // A MIPS routine of position-independent code is entered with its own
    // address in t9 (a library's entry computes gp from it).
    if (startup_ == GlibcStartup::kMips)
        state.Set(25, entry.Value());
    Address cur = entry;
    Instruction insn;
    for (int count = 0; count < kMaxInstructions; ++count) {
        if (!decode(cur, insn))
            return false;
        const uint32_t flags = insn.flags;
        const Address next = cur + insn.length;
        if (flags & kInsnReturn)
            return false;
        step(insn);
        if (flags & (kInsnJump | kInsnCall)) {
            const bool local =
                (flags & kInsnDirect) && insn.target >= entry && insn.target.Value() - entry.Value() < kStartupBytes;
            if (!local) {
                // The transfer to __libc_start_main: its delay slot (when the
                // decoder gave the transfer alone) still runs before it.
                if (delaySlots && insn.length == 4) {
                    Instruction slot;
                    if (decode(next, slot))
                        step(slot);
                }
                uint64_t value = 0;
                bool found = false;
                switch (startup_) {
                case GlibcStartup::kX86: found = MainX86(state, value); break;
                case GlibcStartup::kX86_64: found = MainX86_64(state, value); break;
                case GlibcStartup::kArm: found = MainArm(state, value); break;
                case GlibcStartup::kMips: found = MainMips(state, value); break;
                case GlibcStartup::kPowerPC: found = MainPowerPC(state, value); break;
                case GlibcStartup::kM68k: found = MainM68k(state, value); break;
                case GlibcStartup::kSparc: found = MainSparc(state, value); break;
                }
                // MIPS calls through t9 ("jalr t9", the address loaded
                // from the GOT).
                uint64_t through = 0;
                const bool throughKnown = startup_ == GlibcStartup::kMips && insn.length >= 4 &&
                                          (state.BigEndian() ? Big32(insn.bytes) : Little32(insn.bytes)) == 0x0320F809u &&
                                          state.Get(25, through);
                if (!found || value == 0 || value == entry.Value() ||
                    LeavesForAnotherRoutine(file, insn, throughKnown, through))
                    return false;
                const Section *holder = file->FindSectionByAddress(Address(value));
                if (!holder || !(holder->flags & kSectExecute))
                    return false;
                main = Address(value);
                return true;
            }
            // A jump inside the start-up code is followed; a call inside it
            // (a thunk that fetches the program counter) returns.
            if (!(flags & kInsnCall) && !(flags & kInsnConditional)) {
                cur = insn.target;
                continue;
            }
        }
        cur = next;
    }
    return false;
}

bool GlibcCompiler::AnalyzeEntry(Address entry, BinaryFile *file)
{
    Address main;
    if (!FindMain(entry, file, main))
        return false;
    SymbolTable &symbols = file->symbols;
    // The symbols at main keep their names; labels among them become
    // procedure entries.
    bool labelled = false;
    for (AddrLocation *at = symbols.FindSymbolAt(main); at; at = at->chain) {
        Symbol *symbol = static_cast<Symbol *>(at->data);
        if (symbol && symbol->kind == kSymLabel) {
            Label *label = static_cast<Label *>(symbol);
            label->flags = (label->flags & ~Label::kData) | Label::kEntry;
            labelled = true;
        } else if (symbol && symbol->kind != kSymComment) {
            labelled = true;
        }
    }
    if (!labelled) {
        GrowableArray<Symbol *> named;
        const bool taken = symbols.FindSymbols("main", named) && !named.IsEmpty();
        if (Label *label = symbols.AddLabel(main, taken ? nullptr : "main"))
            label->flags |= Label::kEntry;
    }
    return true;
}
