// X86PlainForms: mnemonics and operand forms of common instructions from a
// table of opcode forms.
#include "processors/x86/X86PlainForms.h"

#include <cstring>
#include <vector>

#include "processors/x86/Udis86Tables.h"

namespace {

// Where the operands of an opcode come from, in printed order.
enum Layout : uint8_t {
    kNotPlain = 0,
    kNoOperands,     // nothing printed
    kRmReg,          // r/m, reg
    kRegRm,          // reg, r/m (lea: reg, memory)
    kRmImm,          // r/m, immediate
    kRegRmImm,       // reg, r/m, immediate
    kRm,             // r/m alone
    kOpcodeReg,      // the register in the opcode's low bits
    kOpcodeRegImm,   // ... and an immediate
    kAccImm,         // al, eax or rax, immediate
    kImm,            // immediate alone
    kRelative,       // branch target
};

// The operand size of an opcode: the operand-size rule (32, 64 with
// REX.W), bytes, or the stack's width (64 in mode 64).
enum SizeRule : uint8_t { kFull, kByte, kStack };

// The immediate: none, 8 bits, 32 bits, 32 bits or 64 with REX.W (B8-BF),
// 16 bits.
enum ImmRule : uint8_t { kNoImm, kImm8, kImm32, kImmWide, kImm16 };

struct PlainRow {
    uint8_t layout = kNotPlain;
    uint8_t size = kFull;
    uint8_t rmBits = 0;         // the r/m operand's own size when not the operand size (movzx, movsxd)
    uint8_t imm = kNoImm;
    bool signedImm = false;     // the immediate is sign-extended to the operand size
    uint8_t regs = 0xFF;        // ModRM reg fields the opcode accepts (bit per field)
    bool memoryOnly = false;    // the register form is another instruction (lea)
    bool agen = false;          // the memory operand is an address, not a value (lea)
    bool rexOnlyW = false;      // no REX byte but 48 (which names the wide mnemonic)
    bool noRex = false;         // no REX byte
    bool needsW = false;        // only with REX.W (movsxd)
    bool mode64 = false;        // only in mode 64
    bool nearBranch = false;    // a memory operand prints its size word and "near" (FF /2, /4)
    bool hiddenReg = false;     // a register operand of the r/m's size is there but not printed (0F 1F)
    ZydisMnemonic mnemonic[8] = {};     // by ModRM reg field (all alike for most)
    ZydisMnemonic wide = ZYDIS_MNEMONIC_INVALID;  // with REX.W, when the name changes
    uint8_t habits = 0;         // bit 0 (mode 32), bit 1 (mode 64): udis86's table has a row for the opcode
};

const ZydisMnemonic kAlu[8] = {ZYDIS_MNEMONIC_ADD, ZYDIS_MNEMONIC_OR,  ZYDIS_MNEMONIC_ADC, ZYDIS_MNEMONIC_SBB,
                               ZYDIS_MNEMONIC_AND, ZYDIS_MNEMONIC_SUB, ZYDIS_MNEMONIC_XOR, ZYDIS_MNEMONIC_CMP};
// C0/C1 by reg field; /6 (printed "sal") is left to the decoder.
const ZydisMnemonic kShifts[8] = {ZYDIS_MNEMONIC_ROL, ZYDIS_MNEMONIC_ROR, ZYDIS_MNEMONIC_RCL,
                                  ZYDIS_MNEMONIC_RCR, ZYDIS_MNEMONIC_SHL, ZYDIS_MNEMONIC_SHR,
                                  ZYDIS_MNEMONIC_INVALID, ZYDIS_MNEMONIC_SAR};
// By condition code (the opcode's low four bits).
const ZydisMnemonic kJcc[16] = {ZYDIS_MNEMONIC_JO,  ZYDIS_MNEMONIC_JNO, ZYDIS_MNEMONIC_JB,  ZYDIS_MNEMONIC_JNB,
                                ZYDIS_MNEMONIC_JZ,  ZYDIS_MNEMONIC_JNZ, ZYDIS_MNEMONIC_JBE, ZYDIS_MNEMONIC_JNBE,
                                ZYDIS_MNEMONIC_JS,  ZYDIS_MNEMONIC_JNS, ZYDIS_MNEMONIC_JP,  ZYDIS_MNEMONIC_JNP,
                                ZYDIS_MNEMONIC_JL,  ZYDIS_MNEMONIC_JNL, ZYDIS_MNEMONIC_JLE, ZYDIS_MNEMONIC_JNLE};
const ZydisMnemonic kCmov[16] = {
    ZYDIS_MNEMONIC_CMOVO, ZYDIS_MNEMONIC_CMOVNO, ZYDIS_MNEMONIC_CMOVB,  ZYDIS_MNEMONIC_CMOVNB,
    ZYDIS_MNEMONIC_CMOVZ, ZYDIS_MNEMONIC_CMOVNZ, ZYDIS_MNEMONIC_CMOVBE, ZYDIS_MNEMONIC_CMOVNBE,
    ZYDIS_MNEMONIC_CMOVS, ZYDIS_MNEMONIC_CMOVNS, ZYDIS_MNEMONIC_CMOVP,  ZYDIS_MNEMONIC_CMOVNP,
    ZYDIS_MNEMONIC_CMOVL, ZYDIS_MNEMONIC_CMOVNL, ZYDIS_MNEMONIC_CMOVLE, ZYDIS_MNEMONIC_CMOVNLE};
const ZydisMnemonic kSetcc[16] = {
    ZYDIS_MNEMONIC_SETO, ZYDIS_MNEMONIC_SETNO, ZYDIS_MNEMONIC_SETB,  ZYDIS_MNEMONIC_SETNB,
    ZYDIS_MNEMONIC_SETZ, ZYDIS_MNEMONIC_SETNZ, ZYDIS_MNEMONIC_SETBE, ZYDIS_MNEMONIC_SETNBE,
    ZYDIS_MNEMONIC_SETS, ZYDIS_MNEMONIC_SETNS, ZYDIS_MNEMONIC_SETP,  ZYDIS_MNEMONIC_SETNP,
    ZYDIS_MNEMONIC_SETL, ZYDIS_MNEMONIC_SETNL, ZYDIS_MNEMONIC_SETLE, ZYDIS_MNEMONIC_SETNLE};

// The one-byte opcodes, and the 0F ones at 0x100 + the second byte.
std::vector<PlainRow> MakeRows()
{
    std::vector<PlainRow> rows(0x200);
    auto set = [&rows](int opcode, Layout layout, ZydisMnemonic mnemonic) -> PlainRow & {
        PlainRow &row = rows[static_cast<size_t>(opcode)];
        row.layout = layout;
        for (ZydisMnemonic &m : row.mnemonic)
            m = mnemonic;
        return row;
    };
    auto group = [&rows](int opcode, Layout layout, const ZydisMnemonic *names) -> PlainRow & {
        PlainRow &row = rows[static_cast<size_t>(opcode)];
        row.layout = layout;
        row.regs = 0;
        for (int r = 0; r < 8; ++r) {
            row.mnemonic[r] = names[r];
            if (names[r] != ZYDIS_MNEMONIC_INVALID)
                row.regs |= static_cast<uint8_t>(1u << r);
        }
        return row;
    };
    for (int alu = 0; alu < 8; ++alu) {
        set(alu * 8 + 0, kRmReg, kAlu[alu]).size = kByte;
        set(alu * 8 + 1, kRmReg, kAlu[alu]);
        set(alu * 8 + 2, kRegRm, kAlu[alu]).size = kByte;
        set(alu * 8 + 3, kRegRm, kAlu[alu]);
        PlainRow &ib = set(alu * 8 + 4, kAccImm, kAlu[alu]);
        ib.size = kByte;
        ib.imm = kImm8;
        PlainRow &iz = set(alu * 8 + 5, kAccImm, kAlu[alu]);
        iz.imm = kImm32;
        iz.signedImm = true;
    }
    for (int op = 0x50; op <= 0x57; ++op)
        set(op, kOpcodeReg, ZYDIS_MNEMONIC_PUSH).size = kStack;
    for (int op = 0x58; op <= 0x5F; ++op)
        set(op, kOpcodeReg, ZYDIS_MNEMONIC_POP).size = kStack;
    {
        PlainRow &row = set(0x63, kRegRm, ZYDIS_MNEMONIC_MOVSXD);
        row.rmBits = 32;
        row.needsW = true;
        row.mode64 = true;
    }
    for (int op : {0x68, 0x6A}) {
        PlainRow &row = set(op, kImm, ZYDIS_MNEMONIC_PUSH);
        row.size = kStack;
        row.imm = op == 0x68 ? kImm32 : kImm8;
        row.signedImm = true;
        row.noRex = true;
    }
    for (int op : {0x69, 0x6B}) {
        PlainRow &row = set(op, kRegRmImm, ZYDIS_MNEMONIC_IMUL);
        row.imm = op == 0x69 ? kImm32 : kImm8;
        row.signedImm = true;
    }
    for (int op = 0x70; op <= 0x7F; ++op) {
        PlainRow &row = set(op, kRelative, kJcc[op & 15]);
        row.imm = kImm8;
        row.noRex = true;
    }
    {
        PlainRow &ib = group(0x80, kRmImm, kAlu);
        ib.size = kByte;
        ib.imm = kImm8;
        PlainRow &iz = group(0x81, kRmImm, kAlu);
        iz.imm = kImm32;
        iz.signedImm = true;
        PlainRow &is = group(0x83, kRmImm, kAlu);
        is.imm = kImm8;
        is.signedImm = true;
    }
    set(0x84, kRmReg, ZYDIS_MNEMONIC_TEST).size = kByte;
    set(0x85, kRmReg, ZYDIS_MNEMONIC_TEST);
    set(0x88, kRmReg, ZYDIS_MNEMONIC_MOV).size = kByte;
    set(0x89, kRmReg, ZYDIS_MNEMONIC_MOV);
    set(0x8A, kRegRm, ZYDIS_MNEMONIC_MOV).size = kByte;
    set(0x8B, kRegRm, ZYDIS_MNEMONIC_MOV);
    {
        PlainRow &row = set(0x8D, kRegRm, ZYDIS_MNEMONIC_LEA);
        row.memoryOnly = true;
        row.agen = true;
    }
    set(0x90, kNoOperands, ZYDIS_MNEMONIC_NOP).noRex = true;
    {
        PlainRow &cwde = set(0x98, kNoOperands, ZYDIS_MNEMONIC_CWDE);
        cwde.rexOnlyW = true;
        cwde.wide = ZYDIS_MNEMONIC_CDQE;
        PlainRow &cdq = set(0x99, kNoOperands, ZYDIS_MNEMONIC_CDQ);
        cdq.rexOnlyW = true;
        cdq.wide = ZYDIS_MNEMONIC_CQO;
    }
    {
        PlainRow &ib = set(0xA8, kAccImm, ZYDIS_MNEMONIC_TEST);
        ib.size = kByte;
        ib.imm = kImm8;
        PlainRow &iz = set(0xA9, kAccImm, ZYDIS_MNEMONIC_TEST);
        iz.imm = kImm32;
        iz.signedImm = true;
    }
    for (int op = 0xB0; op <= 0xB7; ++op) {
        PlainRow &row = set(op, kOpcodeRegImm, ZYDIS_MNEMONIC_MOV);
        row.size = kByte;
        row.imm = kImm8;
    }
    for (int op = 0xB8; op <= 0xBF; ++op)
        set(op, kOpcodeRegImm, ZYDIS_MNEMONIC_MOV).imm = kImmWide;
    {
        PlainRow &ib = group(0xC0, kRmImm, kShifts);
        ib.size = kByte;
        ib.imm = kImm8;
        group(0xC1, kRmImm, kShifts).imm = kImm8;
    }
    {
        PlainRow &row = set(0xC2, kImm, ZYDIS_MNEMONIC_RET);
        row.imm = kImm16;
        row.noRex = true;
    }
    set(0xC3, kNoOperands, ZYDIS_MNEMONIC_RET).noRex = true;
    {
        const ZydisMnemonic movOnly[8] = {ZYDIS_MNEMONIC_MOV};
        PlainRow &ib = group(0xC6, kRmImm, movOnly);
        ib.size = kByte;
        ib.imm = kImm8;
        PlainRow &iz = group(0xC7, kRmImm, movOnly);
        iz.imm = kImm32;
        iz.signedImm = true;
    }
    set(0xC9, kNoOperands, ZYDIS_MNEMONIC_LEAVE).noRex = true;
    for (int op : {0xE8, 0xE9, 0xEB}) {
        PlainRow &row = set(op, kRelative, op == 0xE8 ? ZYDIS_MNEMONIC_CALL : ZYDIS_MNEMONIC_JMP);
        row.imm = op == 0xEB ? kImm8 : kImm32;
        row.noRex = true;
    }
    {
        const ZydisMnemonic testOnly[8] = {ZYDIS_MNEMONIC_TEST};
        PlainRow &ib = group(0xF6, kRmImm, testOnly);
        ib.size = kByte;
        ib.imm = kImm8;
        PlainRow &iz = group(0xF7, kRmImm, testOnly);
        iz.imm = kImm32;
        iz.signedImm = true;
    }
    {
        const ZydisMnemonic branches[8] = {ZYDIS_MNEMONIC_INVALID, ZYDIS_MNEMONIC_INVALID, ZYDIS_MNEMONIC_CALL,
                                           ZYDIS_MNEMONIC_INVALID, ZYDIS_MNEMONIC_JMP};
        PlainRow &row = group(0xFF, kRm, branches);
        row.size = kStack;
        row.nearBranch = true;
    }
    {
        const ZydisMnemonic nopOnly[8] = {ZYDIS_MNEMONIC_NOP};
        group(0x100 + 0x1F, kRm, nopOnly).hiddenReg = true;
    }
    for (int op = 0x40; op <= 0x4F; ++op)
        set(0x100 + op, kRegRm, kCmov[op & 15]);
    for (int op = 0x80; op <= 0x8F; ++op) {
        PlainRow &row = set(0x100 + op, kRelative, kJcc[op & 15]);
        row.imm = kImm32;
        row.noRex = true;
    }
    for (int op = 0x90; op <= 0x9F; ++op) {
        PlainRow &row = set(0x100 + op, kRm, kSetcc[op & 15]);
        row.size = kByte;
        row.regs = 0x01;
    }
    set(0x100 + 0xAF, kRegRm, ZYDIS_MNEMONIC_IMUL);
    set(0x100 + 0xB6, kRegRm, ZYDIS_MNEMONIC_MOVZX).rmBits = 8;
    set(0x100 + 0xB7, kRegRm, ZYDIS_MNEMONIC_MOVZX).rmBits = 16;
    set(0x100 + 0xBE, kRegRm, ZYDIS_MNEMONIC_MOVSX).rmBits = 8;
    set(0x100 + 0xBF, kRegRm, ZYDIS_MNEMONIC_MOVSX).rmBits = 16;
    // Which opcodes udis86's table of printing habits has rows for, in
    // any form (reg field or none, register or memory operand).
    for (int opcode = 0; opcode < 0x200; ++opcode) {
        PlainRow &row = rows[static_cast<size_t>(opcode)];
        if (row.layout == kNotPlain)
            continue;
        for (uint32_t reg = 0; reg <= 8; ++reg) {
            for (uint32_t memory = 0; memory < 2; ++memory) {
                const uint32_t key = (opcode >= 0x100 ? uint32_t(ZYDIS_OPCODE_MAP_0F) << 16 : 0) |
                                     uint32_t(opcode & 0xFF) << 8 | reg << 4 | memory << 3;
                if (Udis86FindOpcodeRow(key, 32))
                    row.habits |= 1;
                if (Udis86FindOpcodeRow(key, 64))
                    row.habits |= 2;
            }
        }
    }
    return rows;
}

// The general register `id` (0-15) at `bits`; with `rex` the byte
// registers 4-7 are spl, bpl, sil and dil, without it ah, ch, dh and bh.
ZydisRegister Gpr(unsigned bits, unsigned id, bool rex)
{
    switch (bits) {
    case 8:
        if (id >= 4 && id < 8 && !rex)
            return static_cast<ZydisRegister>(ZYDIS_REGISTER_AH + (id - 4));
        if (id < 4)
            return static_cast<ZydisRegister>(ZYDIS_REGISTER_AL + id);
        return id < 8 ? static_cast<ZydisRegister>(ZYDIS_REGISTER_SPL + (id - 4))
                      : static_cast<ZydisRegister>(ZYDIS_REGISTER_R8B + (id - 8));
    case 16: return static_cast<ZydisRegister>(ZYDIS_REGISTER_AX + id);
    case 32: return static_cast<ZydisRegister>(ZYDIS_REGISTER_EAX + id);
    default: return static_cast<ZydisRegister>(ZYDIS_REGISTER_RAX + id);
    }
}

uint64_t LowBits(uint64_t v, unsigned bits) { return bits >= 64 ? v : (v & ((uint64_t(1) << bits) - 1)); }

// The size word printed for `bits`: 0 for none, -1 for one the forms do
// not describe.
int SizeWordOf(unsigned bits)
{
    switch (bits) {
    case 8: return 1;
    case 16: return 2;
    case 32: return 4;
    case 64: return 8;
    default: return -1;
    }
}

} // namespace

bool X86PlainForms(const uint8_t *bytes, int available, int mode, uint64_t address, X86PlainInsn &out)
{
    static const std::vector<PlainRow> rows = MakeRows();
    if (!bytes || available <= 0 || (mode != 32 && mode != 64))
        return false;
    // Fewer bytes than the longest form are read from a copy: an
    // instruction longer than the bytes given is none.
    uint8_t copy[16] = {};
    const uint8_t *start = bytes;
    if (available < 16) {
        memcpy(copy, bytes, static_cast<size_t>(available));
        start = copy;
    }
    // endbr64 and endbr32 (F3 0F 1E FA, FB): no operation, no operands.
    if (start[0] == 0xF3 && start[1] == 0x0F && start[2] == 0x1E && (start[3] == 0xFA || start[3] == 0xFB)) {
        if (available < 4)
            return false;
        out.length = 4;
        out.mnemonic = start[3] == 0xFA ? ZYDIS_MNEMONIC_ENDBR64 : ZYDIS_MNEMONIC_ENDBR32;
        out.count = 0;
        return true;
    }
    const uint8_t *b = start;
    unsigned rex = 0;
    if (mode == 64 && (b[0] & 0xF0) == 0x40)
        rex = *b++;
    const bool rexW = (rex & 8) != 0;
    int opcode = *b++;
    if (opcode == 0x0F)
        opcode = 0x100 + *b++;
    const PlainRow &row = rows[static_cast<size_t>(opcode)];
    if (row.layout == kNotPlain || (row.noRex && rex) || (row.rexOnlyW && rex && rex != 0x48) ||
        (row.needsW && !rexW) || (row.mode64 && mode != 64))
        return false;
    const unsigned size = row.size == kByte ? 8 : row.size == kStack ? (mode == 64 ? 64 : 32) : rexW ? 64 : 32;
    const unsigned addressBits = mode == 64 ? 64 : 32;

    // Where each operand prints: the reg field's register, the r/m
    // operand, the immediate (-1: none).
    int regAt = -1, rmAt = -1, immAt = -1, count = 0;
    switch (row.layout) {
    case kNoOperands: break;
    case kRmReg: rmAt = 0; regAt = 1; count = 2; break;
    case kRegRm: regAt = 0; rmAt = 1; count = 2; break;
    case kRmImm: rmAt = 0; immAt = 1; count = 2; break;
    case kRegRmImm: regAt = 0; rmAt = 1; immAt = 2; count = 3; break;
    case kRm: rmAt = 0; count = 1; break;
    case kOpcodeReg: regAt = 0; count = 1; break;
    case kOpcodeRegImm:
    case kAccImm: regAt = 0; immAt = 1; count = 2; break;
    case kImm:
    case kRelative: immAt = 0; count = 1; break;
    default: return false;
    }
    for (int i = 0; i < count; ++i)
        out.forms[i] = X86OperandForm();

    unsigned regField = 8;
    bool memory = false;
    const unsigned rmBits = row.rmBits ? row.rmBits : size;
    if (rmAt >= 0) {
        const uint8_t modrm = *b++;
        const unsigned mod = modrm >> 6, rmField = modrm & 7;
        regField = (modrm >> 3) & 7;
        if (!(row.regs & (1u << regField)) || (row.memoryOnly && mod == 3))
            return false;
        if (regAt >= 0)
            out.forms[regAt].reg = Gpr(size, regField | ((rex & 4) ? 8 : 0), rex != 0);
        X86OperandForm &rm = out.forms[rmAt];
        if (mod == 3) {
            rm.reg = Gpr(rmBits, rmField | ((rex & 1) ? 8 : 0), rex != 0);
        } else {
            memory = true;
            rm.kind = X86OperandForm::kMemory;
            unsigned dispBits = mod == 1 ? 8 : mod == 2 ? 32 : 0;
            if (rmField == 4) {
                const uint8_t sib = *b++;
                const unsigned index = ((sib >> 3) & 7) | ((rex & 2) ? 8 : 0);
                const unsigned base = sib & 7;
                if (index != 4) {
                    rm.index = Gpr(addressBits, index, true);
                    const unsigned scale = 1u << (sib >> 6);
                    rm.scale = static_cast<uint8_t>(scale > 1 ? scale : 0);
                }
                if (base == 5 && mod == 0)
                    dispBits = 32;
                else
                    rm.base = Gpr(addressBits, base | ((rex & 1) ? 8 : 0), true);
            } else if (rmField == 5 && mod == 0) {
                dispBits = 32;
                if (mode == 64) {
                    rm.base = ZYDIS_REGISTER_RIP;
                    rm.rip = true;
                }
            } else {
                rm.base = Gpr(addressBits, rmField | ((rex & 1) ? 8 : 0), true);
            }
            if (dispBits) {
                int64_t disp = 0;
                if (dispBits == 8) {
                    disp = static_cast<int8_t>(b[0]);
                } else {
                    disp = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                                uint32_t(b[3]) << 24);
                }
                b += dispBits / 8;
                // As the text prints it: a displacement of 8 bits, or of 32
                // in 64-bit addressing, signed; else its 32 bits as they are.
                const bool any = rm.base != ZYDIS_REGISTER_NONE || rm.index != ZYDIS_REGISTER_NONE;
                rm.hasDisp = true;
                if (dispBits == 8 || addressBits == 64) {
                    if (disp < 0) {
                        rm.minus = true;
                        rm.value = uint64_t(0) - static_cast<uint64_t>(disp);
                    } else {
                        rm.plus = any;
                        rm.value = static_cast<uint64_t>(disp);
                    }
                } else {
                    rm.plus = any;
                    rm.value = LowBits(static_cast<uint64_t>(disp), 32);
                }
            }
            // The size word the text gives a memory operand no register
            // operand of its size tells (an address has none); a branch
            // through memory says "near" after it.
            if (!row.agen && !row.hiddenReg && (regAt < 0 || rmBits != size))
                rm.sizeWord = static_cast<uint8_t>(SizeWordOf(rmBits));
            rm.distance = row.nearBranch;
        }
    } else if (row.layout == kOpcodeReg || row.layout == kOpcodeRegImm) {
        out.forms[regAt].reg = Gpr(size, (opcode & 7) | ((rex & 1) ? 8 : 0), rex != 0);
    } else if (row.layout == kAccImm) {
        out.forms[regAt].reg = Gpr(size, 0, rex != 0);
    }

    // The immediate, as the text prints it.
    unsigned immBits = 0;
    if (immAt >= 0) {
        X86OperandForm &imm = out.forms[immAt];
        imm.kind = X86OperandForm::kImmediate;
        immBits = row.imm == kImm8 ? 8 : row.imm == kImm16 ? 16 : row.imm == kImmWide && rexW ? 64 : 32;
        uint64_t value = 0;
        for (unsigned i = 0; i < immBits / 8; ++i)
            value |= uint64_t(b[i]) << (8 * i);
        b += immBits / 8;
        if (row.layout == kRelative) {
            const int64_t relative = immBits == 8 ? int64_t(int8_t(value)) : int64_t(int32_t(value));
            const uint64_t target =
                address + static_cast<uint64_t>(b - start) + static_cast<uint64_t>(relative);
            imm.value = mode == 64 ? target : LowBits(target, 32);
        } else if (row.signedImm) {
            const int64_t extended = immBits == 8 ? int64_t(int8_t(value)) : immBits == 16 ? int64_t(int16_t(value))
                                     : immBits == 32 ? int64_t(int32_t(value)) : int64_t(value);
            imm.value = LowBits(static_cast<uint64_t>(extended), size);
        } else {
            imm.value = LowBits(value, immBits);
        }
    }
    const int length = static_cast<int>(b - start);
    if (length > available)
        return false;
    out.length = length;
    out.mnemonic = rexW && row.wide != ZYDIS_MNEMONIC_INVALID ? row.wide : row.mnemonic[regField & 7];
    out.count = count;

    // udis86's table of printing habits: where it has a row for the
    // opcode, its size words replace those of the general rule.
    if ((memory || immAt >= 0) && (row.habits & (mode == 64 ? 2 : 1))) {
        const uint32_t key = (opcode >= 0x100 ? uint32_t(ZYDIS_OPCODE_MAP_0F) << 16 : 0) |
                             uint32_t(opcode & 0xFF) << 8 | regField << 4 | (memory ? 1u : 0u) << 3;
        if (const Udis86OpcodeRow *habit = Udis86FindOpcodeRow(key, mode)) {
            if (habit->cast != kSameCast) {
                for (int i = 0; i < count; ++i) {
                    X86OperandForm &f = out.forms[i];
                    const bool cast = (habit->cast >> i) & 1;
                    if (f.kind == X86OperandForm::kMemory) {
                        if (cast && row.agen)
                            return false; // the address's size word: left to the decoder
                        f.sizeWord = cast ? static_cast<uint8_t>(SizeWordOf(rmBits)) : 0;
                        f.distance = cast && row.nearBranch;
                    } else if (f.kind == X86OperandForm::kImmediate) {
                        f.sizeWord = cast ? static_cast<uint8_t>(SizeWordOf(immBits)) : 0;
                    }
                }
            }
        }
    }
    return true;
}
