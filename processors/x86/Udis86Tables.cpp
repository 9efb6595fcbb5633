// udis86 1.6's spellings and printing choices, keyed by Zydis mnemonic and register.
#include "processors/x86/Udis86Tables.h"

#include <cstring>
#include <vector>

namespace {

// Mnemonics udis86 1.6 spells differently from Zydis.
struct MnemonicRename
{
    ZydisMnemonic mnemonic;
    const char* name;
};

// These names are written over Zydis's strings when Names is built. An entry renames its mnemonic
// in every mode and encoding; for example, ZYDIS_MNEMONIC_JNB prints "jae".
const MnemonicRename kMnemonicRenames[] = {
    {ZYDIS_MNEMONIC_JNB, "jae"},
    {ZYDIS_MNEMONIC_JNBE, "ja"},
    {ZYDIS_MNEMONIC_JNL, "jge"},
    {ZYDIS_MNEMONIC_JNLE, "jg"},
    {ZYDIS_MNEMONIC_SETNBE, "seta"},
    {ZYDIS_MNEMONIC_SETNL, "setge"},
    {ZYDIS_MNEMONIC_SETNLE, "setg"},
    {ZYDIS_MNEMONIC_CMOVNB, "cmovae"},
    {ZYDIS_MNEMONIC_CMOVNBE, "cmova"},
    {ZYDIS_MNEMONIC_CMOVNL, "cmovge"},
    {ZYDIS_MNEMONIC_CMOVNLE, "cmovg"},
    {ZYDIS_MNEMONIC_LOOPNE, "loopnz"},
    {ZYDIS_MNEMONIC_FWAIT, "wait"},
    {ZYDIS_MNEMONIC_XLAT, "xlatb"},
    {ZYDIS_MNEMONIC_PUSHF, "pushfw"},
    {ZYDIS_MNEMONIC_POPF, "popfw"},
    {ZYDIS_MNEMONIC_IRET, "iretw"},
    {ZYDIS_MNEMONIC_FXSAVE64, "fxsave"},
    {ZYDIS_MNEMONIC_FXRSTOR64, "fxrstor"},
    {ZYDIS_MNEMONIC_MASKMOVDQU, "maskmovq"},
    {ZYDIS_MNEMONIC_CMPXCHG16B, "cmpxchg8b"},
    {ZYDIS_MNEMONIC_FSTPNCE, "none"},
    {ZYDIS_MNEMONIC_FNCLEX, "fclex"},
    {ZYDIS_MNEMONIC_FINCSTP, "fncstp"},
    {ZYDIS_MNEMONIC_FXTRACT, "fpxtract"},
    {ZYDIS_MNEMONIC_FLDPI, "fldlpi"},
};

// Two arrays, indexed directly by Zydis enum value and filled once. An enum value Zydis has no
// string for becomes empty, so lookups never return null.
struct Names
{
    const char* mnemonic[ZYDIS_MNEMONIC_MAX_VALUE + 1];
    const char* reg[ZYDIS_REGISTER_MAX_VALUE + 1];

    Names()
    {
        for (int i = 0; i <= ZYDIS_MNEMONIC_MAX_VALUE; ++i)
        {
            const char* s = ZydisMnemonicGetString(ZydisMnemonic(i));
            mnemonic[i] = s ? s : "";
        }
        for (const MnemonicRename& r : kMnemonicRenames)
            mnemonic[r.mnemonic] = r.name;
        for (int i = 0; i <= ZYDIS_REGISTER_MAX_VALUE; ++i)
        {
            const char* s = ZydisRegisterGetString(ZydisRegister(i));
            reg[i] = s ? s : "";
        }
        // NONE is forced to the empty string, so a missing register prints nothing.
        reg[ZYDIS_REGISTER_NONE] = "";
        // udis86 1.6's register table spells this one with a capital W.
        reg[ZYDIS_REGISTER_R13W] = "r13W";
    }
};

const Names& GetNames()
{
    // This function-local static is built on the first call and read-only after that.
    static const Names names;
    return names;
}

// MOVSD and CMPSD are left to IsStringInsn, because those names also belong to SSE2 scalar
// instructions.
bool IsStringMnemonic(ZydisMnemonic m)
{
    switch (m)
    {
    case ZYDIS_MNEMONIC_MOVSB: case ZYDIS_MNEMONIC_MOVSW: case ZYDIS_MNEMONIC_MOVSQ:
    case ZYDIS_MNEMONIC_CMPSB: case ZYDIS_MNEMONIC_CMPSW: case ZYDIS_MNEMONIC_CMPSQ:
    case ZYDIS_MNEMONIC_STOSB: case ZYDIS_MNEMONIC_STOSW: case ZYDIS_MNEMONIC_STOSD: case ZYDIS_MNEMONIC_STOSQ:
    case ZYDIS_MNEMONIC_LODSB: case ZYDIS_MNEMONIC_LODSW: case ZYDIS_MNEMONIC_LODSD: case ZYDIS_MNEMONIC_LODSQ:
    case ZYDIS_MNEMONIC_SCASB: case ZYDIS_MNEMONIC_SCASW: case ZYDIS_MNEMONIC_SCASD: case ZYDIS_MNEMONIC_SCASQ:
    case ZYDIS_MNEMONIC_INSB: case ZYDIS_MNEMONIC_INSW: case ZYDIS_MNEMONIC_INSD:
    case ZYDIS_MNEMONIC_OUTSB: case ZYDIS_MNEMONIC_OUTSW: case ZYDIS_MNEMONIC_OUTSD:
        return true;
    default:
        return false;
    }
}

// movsd and cmpsd are string instructions only in the one-byte map.
bool IsStringInsn(const ZydisDecodedInstruction& in)
{
    // Outside the one-byte map, these mnemonics are the SSE2 scalar forms, which keep their
    // operands and their rep-free text.
    if (in.mnemonic == ZYDIS_MNEMONIC_MOVSD || in.mnemonic == ZYDIS_MNEMONIC_CMPSD)
        return in.opcode_map == ZYDIS_OPCODE_MAP_DEFAULT;
    return IsStringMnemonic(in.mnemonic);
}

// These categories count as vector in Udis86Describe, where their memory operands get no size word
// from the general rule.
bool IsVectorCategory(ZydisInstructionCategory c)
{
    switch (c)
    {
    case ZYDIS_CATEGORY_SSE: case ZYDIS_CATEGORY_MMX: case ZYDIS_CATEGORY_AVX:
    case ZYDIS_CATEGORY_AVX2: case ZYDIS_CATEGORY_AVX512: case ZYDIS_CATEGORY_AMD3DNOW:
    case ZYDIS_CATEGORY_AES: case ZYDIS_CATEGORY_LOGICAL_FP: case ZYDIS_CATEGORY_CONVERT:
    case ZYDIS_CATEGORY_DATAXFER: case ZYDIS_CATEGORY_SHA: case ZYDIS_CATEGORY_STTNI:
    case ZYDIS_CATEGORY_BROADCAST: case ZYDIS_CATEGORY_VFMA:
        return true;
    default:
        return false;
    }
}

}  // namespace

uint32_t Udis86OpcodeKey(const ZydisDecodedInstruction& in)
{
    uint32_t mandatory = 0;
    // The last mandatory 66, F3 or F2 among the legacy prefixes sets the low bits to 1, 2 or 3.
    for (unsigned i = 0; i < in.raw.prefix_count && i < ZYDIS_MAX_INSTRUCTION_LENGTH; ++i)
    {
        if (in.raw.prefixes[i].type != ZYDIS_PREFIX_TYPE_MANDATORY)
            continue;
        switch (in.raw.prefixes[i].value)
        {
        case 0x66: mandatory = 1; break;
        case 0xf3: mandatory = 2; break;
        case 0xf2: mandatory = 3; break;
        default: break;
        }
    }
    // VEX, EVEX and XOP carry the mandatory prefix in pp, which replaces any legacy value. pp uses
    // the same order: 0 none, 1 66, 2 F3, 3 F2.
    if (in.encoding == ZYDIS_INSTRUCTION_ENCODING_VEX)
        mandatory = in.raw.vex.pp;
    else if (in.encoding == ZYDIS_INSTRUCTION_ENCODING_EVEX)
        mandatory = in.raw.evex.pp;
    else if (in.encoding == ZYDIS_INSTRUCTION_ENCODING_XOP)
        mandatory = in.raw.xop.pp;
    bool hasModrm = (in.attributes & ZYDIS_ATTRIB_HAS_MODRM) != 0;
    // Without ModRM, reg is 8, outside 0-7, so such an opcode never shares a key with one of its
    // /digit forms.
    uint32_t reg = hasModrm ? in.raw.modrm.reg : 8;
    // The mem bit is set only for a ModRM memory form (mod not 3).
    uint32_t mem = hasModrm && in.raw.modrm.mod != 3 ? 1 : 0;
    // The key packs encoding from bit 24, map in bits 16-23, opcode in 8-15, reg in 4-7, mem in
    // bit 3 and the mandatory prefix in 0-2. For example, legacy map 0F opcode 6F with 66 and
    // register form /1 ends in 0x6F11.
    return (uint32_t(in.encoding) << 24) | (uint32_t(in.opcode_map) << 16) | (uint32_t(in.opcode) << 8) |
           (reg << 4) | (mem << 3) | mandatory;
}

const char* Udis86MnemonicName(ZydisMnemonic mnemonic)
{
    // Out-of-range values give empty text instead of reading past the array.
    if (unsigned(mnemonic) > ZYDIS_MNEMONIC_MAX_VALUE)
        return "";
    return GetNames().mnemonic[mnemonic];
}

const char* Udis86RegisterName(ZydisRegister reg)
{
    if (unsigned(reg) > ZYDIS_REGISTER_MAX_VALUE)
        return "";
    return GetNames().reg[reg];
}

namespace {

// The opcode rows by key, mode 64 in bit 31: an open-addressed table of at
// least two slots per key, each slot a key and a row number (a later row of
// the same key replaces an earlier one), asked once for most translated
// instructions. Built once from the constant rows, so it never changes.
class RowIndex
{
public:
    // The slot count is a power of two, at least 16 and at least four times the row count; 100
    // rows give 512. With at most two entries per row, the table stays at most half full.
    RowIndex()
    {
        size_t size = 16;
        while (size < kUdis86OpcodeRowCount * 4)
            size *= 2;
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        for (size_t i = 0; i < kUdis86OpcodeRowCount; ++i)
        {
            const Udis86OpcodeRow& row = kUdis86OpcodeRows[i];
            // Rows for mode 32 are filed under the plain key and rows for mode 64 under bit 31. A
            // row of any other mode is filed under both.
            if (row.mode != 64)
                Put(row.key, static_cast<int32_t>(i));
            if (row.mode != 32)
                Put(row.key | 0x80000000u, static_cast<int32_t>(i));
        }
    }

    const Udis86OpcodeRow* Find(uint32_t key) const
    {
        // Linear probing, wrapping at the end. Because the table is never more than half full, an
        // empty slot always ends a search for a key that is absent.
        for (size_t at = SlotOf(key);; at = (at + 1) & mask_)
        {
            const Slot& slot = slots_[at];
            if (slot.row < 0)
                return nullptr;
            if (slot.key == key)
                return &kUdis86OpcodeRows[slot.row];
        }
    }

private:
    struct Slot
    {
        uint32_t key = 0;
        int32_t row = -1; // index in kUdis86OpcodeRows; -1 for an empty slot
    };

    // A multiplicative hash. The product is taken in 64-bit arithmetic, and its bits from 32 up
    // are cut to the table size by mask_.
    size_t SlotOf(uint32_t key) const { return (size_t(key) * 0x9E3779B97F4A7C15ull >> 32) & mask_; }

    void Put(uint32_t key, int32_t row)
    {
        size_t at = SlotOf(key);
        // Probing stops at an empty slot or at the same key. The same key is overwritten, so the
        // later of two rows with equal keys wins.
        while (slots_[at].row >= 0 && slots_[at].key != key)
            at = (at + 1) & mask_;
        slots_[at].key = key;
        slots_[at].row = row;
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

const Udis86OpcodeRow* FindRow(uint32_t key, int mode)
{
    static const RowIndex index;
    // Mode 64 looks under bit 31 and any other mode under the plain key, matching how the
    // constructor filed the rows.
    return index.Find(key | (mode == 64 ? 0x80000000u : 0));
}

}  // namespace

const Udis86OpcodeRow* Udis86FindOpcodeRow(uint32_t key, int mode)
{
    return FindRow(key, mode);
}

namespace {

bool HasNonMandatoryPrefix(const ZydisDecodedInstruction& in, uint8_t value)
{
    // Only prefixes Zydis did not take as mandatory count, so a 66 that selects an instruction
    // form is not treated as an operand-size override.
    for (unsigned i = 0; i < in.raw.prefix_count && i < ZYDIS_MAX_INSTRUCTION_LENGTH; ++i)
        if (in.raw.prefixes[i].value == value && in.raw.prefixes[i].type != ZYDIS_PREFIX_TYPE_MANDATORY)
            return true;
    return false;
}

// A general-purpose register of the same number at another width.
ZydisRegister GprOfWidth(ZydisRegister reg, unsigned bits)
{
    // Only 16-, 32- and 64-bit general registers are converted; any other class gives NONE, which
    // the printer reads as keep Zydis's register. A width other than 16 or 64 means 32, so eax at
    // 16 gives ax.
    ZydisRegisterClass cls = ZydisRegisterGetClass(reg);
    if (cls != ZYDIS_REGCLASS_GPR16 && cls != ZYDIS_REGCLASS_GPR32 && cls != ZYDIS_REGCLASS_GPR64)
        return ZYDIS_REGISTER_NONE;
    ZyanI8 id = ZydisRegisterGetId(reg);
    if (id < 0)
        return ZYDIS_REGISTER_NONE;
    ZydisRegisterClass want = bits == 16 ? ZYDIS_REGCLASS_GPR16 : bits == 64 ? ZYDIS_REGCLASS_GPR64 : ZYDIS_REGCLASS_GPR32;
    return ZydisRegisterEncode(want, ZyanU8(id));
}

// udis86 1.6's habits for single opcodes, where its table named or laid out
// the instruction otherwise than Zydis:
//   C0/C1/D0-D3 /6           sal
//   CA/CB                    retf
//   0F 6F (66)               movqa
//   0F 6E/7E without F3      movd, also with REX.W
//   0F 0D /1, /2             prefetch
//   hint NOPs                nop with the r/m operand only
//   8C/8E register form      the general register at the operand size
//   0F 02/03, 0F C4 reg form the source register at 16 bits
//   FF /2, /4 memory         size word and "near" (16 bits with 66)
//   FF /2, /4 register       16-bit register with 66 in mode 64
//   FF /3, /5 memory         size word and "far" (dword, word with 66)
//   x87 register forms       "st0, sti" where udis86 spelled out st0
//   vmrun                    no operand
//   EVEX                     the k0 mask is not printed
void ApplyOpcodeHabits(const ZydisDecodedInstruction& in, const ZydisDecodedOperand* ops, unsigned count,
                       bool has66, int mode, Udis86InsnInfo& info)
{
    bool legacy = in.encoding == ZYDIS_INSTRUCTION_ENCODING_LEGACY;
    bool hasModrm = (in.attributes & ZYDIS_ATTRIB_HAS_MODRM) != 0;
    bool regForm = hasModrm && in.raw.modrm.mod == 3;
    // The ModRM reg field is read directly. Each use below is under an opcode that has ModRM: the
    // shift group, FF, and the x87 register forms, which need regForm.
    unsigned reg = in.raw.modrm.reg;
    // REX.W is considered only for the legacy encoding.
    bool rexW = legacy && in.raw.rex.W;
    if (legacy && in.opcode_map == ZYDIS_OPCODE_MAP_DEFAULT)
    {
        switch (in.opcode)
        {
        case 0xc0: case 0xc1: case 0xd0: case 0xd1: case 0xd2: case 0xd3:
            // udis86 names /6 of the shift group sal.
            if (reg == 6)
                info.mnemonic = "sal";
            break;
        case 0xca: case 0xcb:
            info.mnemonic = "retf";
            break;
        case 0x8c: case 0x8e:
            // The general-register operand of a segment-register move is shown at the operand
            // size: 16 with 66, 64 with REX.W, and 32 otherwise. ecx with 66 prints cx.
            for (unsigned i = 0; i < count; ++i)
                if (ops[i].type == ZYDIS_OPERAND_TYPE_REGISTER &&
                    ZydisRegisterGetClass(ops[i].reg.value) != ZYDIS_REGCLASS_SEGMENT)
                    info.reg[i] = GprOfWidth(ops[i].reg.value, has66 ? 16 : rexW ? 64 : 32);
            break;
        case 0xff:
            // The indirect call and jmp register forms with 66 and no REX.W in mode 64 print the
            // 16-bit register, so rax shows as ax.
            if (regForm && (reg == 2 || reg == 4) && has66 && !rexW && mode == 64 && count > 0 &&
                ops[0].type == ZYDIS_OPERAND_TYPE_REGISTER)
                info.reg[0] = GprOfWidth(ops[0].reg.value, 16);
            if (!regForm && count > 0 && ops[0].type == ZYDIS_OPERAND_TYPE_MEMORY)
            {
                if (reg == 2 || reg == 4)
                {
                    info.cast |= 1;
                    info.isNear = true;
                    // The near memory forms print "qword near" in mode 64, "dword near" in modes
                    // 16 and 32, and "word near" with 66 and no REX.W.
                    info.castBits[0] = has66 && !rexW ? 16 : mode == 64 ? 64 : 32;
                }
                else if (reg == 3 || reg == 5)
                {
                    info.cast |= 1;
                    info.isFar = true;
                    // The far memory forms print "dword far", or "word far" with 66.
                    info.castBits[0] = has66 ? 16 : 32;
                }
            }
            break;
        default:
            if (in.opcode >= 0xd8 && in.opcode <= 0xdf && regForm)
            {
                // The row joins the escape byte and the ModRM reg: D9 /3 gives 1 * 8 + 3 = 11.
                unsigned row = (in.opcode - 0xd8) * 8 + reg;
                switch (row)
                {
                case 0 * 8 + 2: case 0 * 8 + 3: case 1 * 8 + 0: case 1 * 8 + 1: case 4 * 8 + 2:
                case 4 * 8 + 3: case 5 * 8 + 1: case 6 * 8 + 2: case 7 * 8 + 1:
                    // For these register forms, "st0, " is printed before the single operand when
                    // Zydis shows just one.
                    info.st0First = count == 1;
                    break;
                case 5 * 8 + 5:
                    // The DD /5 register form hides its first operand when Zydis shows two.
                    if (count == 2)
                        info.skip |= 1;
                    break;
                case 1 * 8 + 3:
                    // The D9 /3 register form prints no operands at all.
                    info.skip = 0xff;
                    break;
                default:
                    break;
                }
            }
            break;
        }
    }
    else if (legacy && in.opcode_map == ZYDIS_OPCODE_MAP_0F)
    {
        switch (in.opcode)
        {
        case 0x6f:
            // Checking the mnemonic limits the rename to the form Zydis decodes as MOVDQA; other
            // forms at 0F 6F keep their names.
            if (in.mnemonic == ZYDIS_MNEMONIC_MOVDQA)
                info.mnemonic = "movqa";
            break;
        case 0x6e: case 0x7e:
            if (in.mnemonic == ZYDIS_MNEMONIC_MOVQ)
            {
                // With a mandatory F3 the name stays movq. The forms without F3, REX.W ones among
                // them, become movd.
                bool f3 = false;
                for (unsigned i = 0; i < in.raw.prefix_count && i < ZYDIS_MAX_INSTRUCTION_LENGTH; ++i)
                    if (in.raw.prefixes[i].value == 0xf3 && in.raw.prefixes[i].type == ZYDIS_PREFIX_TYPE_MANDATORY)
                        f3 = true;
                if (!f3)
                    info.mnemonic = "movd";
            }
            break;
        case 0x0d:
            if (in.mnemonic == ZYDIS_MNEMONIC_PREFETCHW || in.mnemonic == ZYDIS_MNEMONIC_PREFETCHWT1)
                info.mnemonic = "prefetch";
            break;
        case 0x02: case 0x03: case 0xc4:
            // In the register form, each register operand after the first is printed at 16 bits,
            // so ecx prints as cx.
            if (regForm)
                for (unsigned i = 1; i < count; ++i)
                    if (ops[i].type == ZYDIS_OPERAND_TYPE_REGISTER)
                        info.reg[i] = GprOfWidth(ops[i].reg.value, 16);
            break;
        default:
            break;
        }
    }
    // Hint NOPs with several operands keep only operand 0. ~1u cut to 8 bits sets skip bits 1-7.
    if (in.mnemonic == ZYDIS_MNEMONIC_NOP && count > 1)
        info.skip |= uint8_t(~1u);
    if (in.mnemonic == ZYDIS_MNEMONIC_VMRUN)
        info.skip = 0xff;
    // In EVEX, the k0 writemask means no masking, and every K0 register operand is hidden.
    if (in.encoding == ZYDIS_INSTRUCTION_ENCODING_EVEX)
        for (unsigned i = 0; i < count; ++i)
            if (ops[i].type == ZYDIS_OPERAND_TYPE_REGISTER && ops[i].reg.value == ZYDIS_REGISTER_K0)
                info.skip |= uint8_t(1u << i);
}

}  // namespace

Udis86InsnInfo Udis86Describe(const ZydisDecodedInstruction& in, const ZydisDecodedOperand* ops, int mode)
{
    Udis86InsnInfo info;
    const Names& names = GetNames();
    // A mnemonic out of range gives the empty name, not a read past the array.
    info.mnemonic = unsigned(in.mnemonic) <= ZYDIS_MNEMONIC_MAX_VALUE ? names.mnemonic[in.mnemonic] : "";
    info.isString = IsStringInsn(in);

    unsigned count = in.operand_count_visible;
    if (count > ZYDIS_MAX_OPERAND_COUNT_VISIBLE)
        count = ZYDIS_MAX_OPERAND_COUNT_VISIBLE;

    // General rules: a memory operand whose size no register operand shows gets
    // a size word (vector instructions never); 66 and 67 print as words when
    // they change nothing.
    bool vector = IsVectorCategory(in.meta.category) && in.meta.category != ZYDIS_CATEGORY_DATAXFER;
    bool hasMemory = false;
    for (unsigned i = 0; i < count; ++i)
    {
        const ZydisDecodedOperand& op = ops[i];
        if (op.type == ZYDIS_OPERAND_TYPE_IMMEDIATE)
        {
            uint64_t v = op.imm.value.u;
            unsigned bits = op.size;
            // A signed, non-relative immediate is widened to the operand width before masking. An
            // 8-bit -1 in a 32-bit operation prints 0xffffffff, not 0xff.
            if (op.imm.is_signed && !op.imm.is_relative && in.operand_width > bits)
                bits = in.operand_width;
            info.immValue[i] = bits >= 64 ? v : (v & ((uint64_t(1) << bits) - 1));
            // For an immediate, castBits is the encoded size from raw imm[0], used only if the
            // cast mask selects that operand.
            info.castBits[i] = in.raw.imm[0].size;
            // Implicit immediates, such as a shift count of one, print in decimal.
            if (op.visibility == ZYDIS_OPERAND_VISIBILITY_IMPLICIT)
                info.immDecimal |= uint8_t(1u << i);
        }
        if (op.type != ZYDIS_OPERAND_TYPE_MEMORY)
            continue;
        hasMemory = true;
        info.castBits[i] = op.size;
        // Address-only (AGEN) operands and vector memory get no size word.
        if (op.mem.type == ZYDIS_MEMOP_TYPE_AGEN || vector)
            continue;
        // A register operand of the same size shows the width already: "mov eax, [ebx]" gets no
        // size word, "inc dword [ebx]" does.
        bool sameSizeReg = false;
        for (unsigned j = 0; j < count; ++j)
            if (j != i && ops[j].type == ZYDIS_OPERAND_TYPE_REGISTER && ops[j].size == op.size)
                sameSizeReg = true;
        if (!sameSizeReg)
            info.cast |= uint8_t(1u << i);
    }
    bool has66 = HasNonMandatoryPrefix(in, 0x66);
    bool has67 = HasNonMandatoryPrefix(in, 0x67);
    if (has66)
        info.printO16 = in.operand_width != (mode == 16 ? 32 : 16);
    if (has67)
        info.printAdr = !hasMemory && !info.isString && !(in.attributes & ZYDIS_ATTRIB_HAS_MODRM);

    // The habits run before the table lookup, so a table row can still replace their cast mask and
    // prefix choices.
    ApplyOpcodeHabits(in, ops, count, has66, mode, info);

    // The table only changes size words and prefix words.
    bool mayCast = false;
    for (unsigned i = 0; i < count; ++i)
        if (ops[i].type == ZYDIS_OPERAND_TYPE_MEMORY || ops[i].type == ZYDIS_OPERAND_TYPE_IMMEDIATE)
            mayCast = true;
    // The table is asked only when it could change something: a memory or immediate operand, or a
    // 66 or 67 prefix.
    const Udis86OpcodeRow* row = mayCast || has66 || has67 ? FindRow(Udis86OpcodeKey(in), mode) : nullptr;
    if (row)
    {
        // kSameCast keeps the computed mask; any other value replaces it whole, bits set by the
        // habits included.
        if (row->cast != kSameCast)
            info.cast = row->cast;
        // A row's prefix choice applies only when that prefix is present. kKeep leaves the
        // computed choice, kPrint shows the word, and any other value hides it.
        if (has66 && row->o16 != kKeep)
            info.printO16 = row->o16 == kPrint;
        if (has67 && row->adr != kKeep)
            info.printAdr = row->adr == kPrint;
    }
    // 66 with REX.B turns 90 from nop into an exchange, which uses the 66.
    if (in.mnemonic == ZYDIS_MNEMONIC_XCHG && in.opcode_map == ZYDIS_OPCODE_MAP_DEFAULT && in.opcode == 0x90)
        info.printO16 = false;
    return info;
}
