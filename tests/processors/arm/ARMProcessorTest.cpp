// The ARM processor: registry lookup, registers and properties, byte order
// on the compiled fixtures, classification and translation tables (one line
// per case: words -> flags/target/length, or the micro-code printed
// compactly), and random words through both.
#include "processors/arm/ARMProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/PoolAllocator.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ircore/TempCounter.h"
#include "processors/CallingConvention.h"
#include "processors/ProcessorRegistry.h"
#include "processors/arm/ARMClassifier.h"
#include "processors/arm/ARMDisassembler.h"
#include "shell/Workspace.h"

namespace {

ARMProcessor &Arm()
{
    return *static_cast<ARMProcessor *>(GetARMProcessor());
}

void PutWord(uint8_t *p, uint32_t w, bool big)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(w >> (big ? 24 - 8 * i : 8 * i));
}

// --- Registry and properties ---

TEST(ARMProcessorTest, RegistryFindsItByExactName)
{
    ASSERT_NE(GetARMProcessor(), nullptr);
    EXPECT_EQ(GetARMProcessor(), GetARMProcessor());
    EXPECT_EQ(gWorkspace.FindProcessor("ARM"), GetARMProcessor());
    EXPECT_EQ(gWorkspace.FindProcessor("arm"), nullptr);
    GrowableArray<Processor *> list;
    AppendRegisteredProcessors(list);
    EXPECT_EQ(FindProcessorByName(list, "ARM"), GetARMProcessor());
    // Registered last.
    ASSERT_GT(list.Count(), 0);
    EXPECT_EQ(list.At(list.Count() - 1), GetARMProcessor());
}

TEST(ARMProcessorTest, PropertiesAndRegisters)
{
    ARMProcessor &p = Arm();
    EXPECT_EQ(p.name, "ARM");
    p.SetName("other"); // does nothing
    EXPECT_EQ(p.name, "ARM");
    EXPECT_EQ(p.property1, 1);
    EXPECT_EQ(p.defaultInsnLength, 4);
    EXPECT_EQ(p.property3, 1);
    EXPECT_EQ(p.property4, 4);
    EXPECT_EQ(p.pointerSize, 4);
    EXPECT_EQ(p.GetInsnAlignment(), 4);
    EXPECT_EQ(p.GetMinInsnLength(), 4);
    EXPECT_EQ(p.GetMaxInsnLength(), 8);
    EXPECT_EQ(p.GetPCRegister(), 15);
    EXPECT_EQ(p.GetSPRegister(), 13);
    EXPECT_EQ(p.GetFPRegister(), 11);

    ASSERT_EQ(p.GetRegisterCount(), 82);
    const char *names[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8",
                           "r9", "r10", "r11", "ip", "sp", "lr", "pc", "_flags"};
    for (int i = 0; i < 17; ++i) {
        Register *r = p.GetRegister(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->name, names[i]);
        EXPECT_EQ(r->number, i);
        EXPECT_EQ(r->width, 32);
        EXPECT_EQ(r->kind, 2);
        EXPECT_EQ(r->mask, uint64_t(1) << i);
        EXPECT_EQ(r->flags, i == 13 ? 1u : i == 15 ? 4u : i == 16 ? 16u : 0u) << i;
        EXPECT_EQ(p.FindRegister(names[i]), i);
    }
    // The VFP double registers, then the VFP compare flags.
    for (int i = 17; i < 49; ++i) {
        Register *r = p.GetRegister(i);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name.Text(), ("d" + std::to_string(i - 17)).c_str());
        EXPECT_EQ(r->width, 64);
        EXPECT_EQ(r->flags, 8u) << i;
    }
    ASSERT_NE(p.GetRegister(49), nullptr);
    EXPECT_STREQ(p.GetRegister(49)->name.Text(), "_fpscr");
    EXPECT_EQ(p.GetRegister(82), nullptr);
    EXPECT_EQ(p.GetRegister(-1), nullptr);
    // A second call on the same list adds nothing.
    EXPECT_TRUE(p.InitRegisters(p.registers));
    EXPECT_EQ(p.GetRegisterCount(), 82);
    EXPECT_EQ(p.FindRegister("%sp"), 13);
    EXPECT_EQ(p.FindRegister("fp"), -1);
    EXPECT_EQ(p.RegisterNumber("pc"), 15);
    EXPECT_EQ(p.RegisterNumber("ip"), 12);
    EXPECT_EQ(p.RegisterNumber("7"), 7);

    Location loc;
    EXPECT_TRUE(p.GetReturnLocation(loc));
    EXPECT_EQ(loc.kind, uint32_t(kLocRegister));
    EXPECT_EQ(loc.reg, 0);
}

TEST(ARMProcessorTest, ConventionsMadeWithTheProcessor)
{
    // The names the debug-information reader asks for are found; "_cdecl"
    // is the default.
    ARMProcessor own;
    own.CreateConventions(); // nothing more: made once
    GrowableArray<CallingConvention *> list;
    EXPECT_TRUE(own.GetCallingConventions(list));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(0)->name, "_cdecl");
    EXPECT_EQ(list.At(1)->name, "__thiscall");
    EXPECT_EQ(list.At(2)->name, "__gccthiscall");
    EXPECT_EQ(own.FindCallingConvention("__thiscall"), list.At(1));
    EXPECT_EQ(own.FindCallingConvention("__gccthiscall"), list.At(2));
    EXPECT_EQ(own.GetDefaultCallingConvention(nullptr), list.At(0));
    EXPECT_EQ(own.FindCallingConvention("__linux"), nullptr);
    EXPECT_NE(Arm().FindCallingConvention("_cdecl"), nullptr);
}

// --- Byte order ---

// Restores the registered processor's byte order after a test.
struct ByteOrderGuard {
    ~ByteOrderGuard() { Arm().SetFileByteOrder(false); }
};

std::string Disasm(ARMProcessor &p, const uint8_t *bytes, uint64_t address)
{
    char text[128];
    Address a(address);
    EXPECT_EQ(p.Disassemble(bytes, a, text, sizeof text), 4);
    return text;
}

TEST(ARMProcessorTest, WordsAreReadInTheFilesByteOrder)
{
    ByteOrderGuard guard;
    ARMProcessor &p = Arm();
    const uint8_t little[] = {0x00, 0x00, 0xA0, 0xE1};
    const uint8_t big[] = {0xE1, 0xA0, 0x00, 0x00};
    // Little-endian until a file says otherwise.
    EXPECT_EQ(p.byteOrder, ByteOrder::Little);
    EXPECT_EQ(Disasm(p, little, 0), "MOV\tr0,r0");
    p.SetFileByteOrder(true);
    EXPECT_EQ(Disasm(p, big, 0), "MOV\tr0,r0");
    // The little-endian bytes taken big-endian: the word 0000A0E1.
    EXPECT_EQ(Disasm(p, little, 0), arm_disassemble(0x0000A0E1, 0, kARMProcessorOptions));
    p.SetFileByteOrder(false);
    EXPECT_EQ(Disasm(p, little, 0), "MOV\tr0,r0");

    // The text is cut to the caller's buffer; no buffer, no text.
    char small[5] = "xxxx";
    Address a(0);
    EXPECT_EQ(p.Disassemble(little, a, small, sizeof small), 4);
    EXPECT_STREQ(small, "MOV\t");
    EXPECT_EQ(p.Disassemble(little, a, nullptr, 0), 4);
    EXPECT_EQ(p.Disassemble(nullptr, a, small, sizeof small), 4);
    EXPECT_STREQ(small, "");
}

std::vector<uint8_t> ReadFixture(const char *name)
{
    std::ifstream in(std::string(ZAV_FIXTURES_DIR) + "/arm/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Word column of an objdump listing ("c:\te1d030d3 \tldrsb ...").
std::vector<uint32_t> ListingWords(const char *name)
{
    std::ifstream in(std::string(ZAV_FIXTURES_DIR) + "/arm/" + name);
    std::vector<uint32_t> words;
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        words.push_back(static_cast<uint32_t>(std::stoul(line.substr(tab + 1, 8), nullptr, 16)));
    }
    return words;
}

Instruction Decode(ARMProcessor &p, const uint8_t *bytes, size_t size, uint64_t address)
{
    Instruction insn;
    insn.address = Address(address);
    memcpy(insn.bytes, bytes, size < sizeof insn.bytes ? size : sizeof insn.bytes);
    p.DecodeInsn(insn);
    return insn;
}

TEST(ARMProcessorTest, BothFixturesDecodeAlikeInTheirOwnByteOrder)
{
    ByteOrderGuard guard;
    ARMProcessor &p = Arm();
    const std::vector<uint8_t> le = ReadFixture("prog2.text.bin");
    const std::vector<uint8_t> be = ReadFixture("prog2be.text.bin");
    const std::vector<uint32_t> words = ListingWords("prog2.text.objdump");
    ASSERT_EQ(le.size(), be.size());
    ASSERT_EQ(le.size(), words.size() * 4);
    ASSERT_EQ(ListingWords("prog2be.text.objdump"), words);

    int differs = 0;
    for (size_t off = 0; off + 4 <= le.size(); off += 4) {
        const uint32_t word = words[off / 4];
        const std::string expected = arm_disassemble(word, off, kARMProcessorOptions);
        p.SetFileByteOrder(false);
        Instruction a = Decode(p, &le[off], le.size() - off, off);
        EXPECT_EQ(Disasm(p, &le[off], off), expected) << off;
        p.SetFileByteOrder(true);
        Instruction b = Decode(p, &be[off], be.size() - off, off);
        EXPECT_EQ(Disasm(p, &be[off], off), expected) << off;
        EXPECT_STREQ(a.text, expected.c_str()) << off;
        EXPECT_STREQ(b.text, a.text) << off;
        EXPECT_EQ(a.flags, b.flags) << off;
        EXPECT_EQ(a.length, b.length) << off;
        EXPECT_EQ(a.target, b.target) << off;
        // The other byte order gives other words.
        if (Disasm(p, &le[off], off) != expected)
            ++differs;
    }
    EXPECT_GT(differs, int(words.size()) / 2);

    // The classification of the little-endian fixture.
    p.SetFileByteOrder(false);
    struct Expect { uint32_t offset; uint32_t flags; uint32_t target; };
    const Expect kExpected[] = {
        {0x08, kInsnReturn, 0},                                         // mov pc, lr
        {0x20, kInsnReturn, 0},                                         // mov pc, lr
        {0x38, kInsnJump | kInsnConditional | kInsnIndirect, 0},        // moveq pc, lr
        {0x48, kInsnJump | kInsnDirect, 0x34},                          // b 0x34
        {0x58, kInsnJump | kInsnConditional | kInsnDirect, 0x70},       // beq 0x70
        {0x60, kInsnCall | kInsnDirect, 0x60},                          // bl 0x60
        {0x6C, kInsnReturn, 0},                                         // pop {r4, pc}
        {0x74, kInsnReturn, 0},                                         // mov pc, lr
        {0x7C, kInsnJump | kInsnConditional | kInsnIndirect, 0},        // movle pc, lr
        {0x88, kInsnJump | kInsnDirect, 0x78},                          // b 0x78
    };
    size_t k = 0;
    for (size_t off = 0; off + 4 <= le.size(); off += 4) {
        Instruction insn = Decode(p, &le[off], le.size() - off, off);
        if (k < std::size(kExpected) && kExpected[k].offset == off) {
            EXPECT_EQ(insn.flags, kExpected[k].flags) << off;
            EXPECT_EQ(insn.target.Value(), kExpected[k].target) << off;
            ++k;
        } else {
            EXPECT_EQ(insn.flags, 0u) << off;
        }
        EXPECT_EQ(insn.length, 4) << off;
    }
    EXPECT_EQ(k, std::size(kExpected));
}

// --- Classification ---

TEST(ARMProcessorTest, DecodeInsnClassifiesTransfers)
{
    struct Case {
        uint32_t word;
        uint32_t next;
        uint32_t address;
        uint32_t flags;
        uint32_t target;
        int length;
    };
    const uint32_t J = kInsnJump, C = kInsnCall, R = kInsnReturn, Q = kInsnConditional;
    const uint32_t I = kInsnIndirect, D = kInsnDirect;
    const Case kCases[] = {
        {0xE1A00000, 0, 0x8000, 0, 0, 4},                  // MOV r0,r0
        {0xEAFFFFFE, 0, 0x8000, J | D, 0x8000, 4},         // B .
        {0x0AFFFFFE, 0, 0x8000, J | Q | D, 0x8000, 4},     // BEQ .
        {0xEB000010, 0, 0x8000, C | D, 0x8048, 4},         // BL forward
        {0x0B000010, 0, 0x8000, C | D | Q, 0x8048, 4},     // BLEQ: a conditional call
        {0x05810000, 0, 0x8000, J | D | Q, 0x8004, 4},     // STREQ: skipped by a jump to the next word
        {0x18840021, 0, 0x8000, J | D | Q, 0x8004, 4},     // STMNEIA r4,{r0,r5}
        {0xC1C460F0, 0, 0x8000, J | D | Q, 0x8004, 4},     // STRDGT r6,[r4]
        {0x05910000, 0, 0x8000, 0, 0, 4},                  // LDREQ: a select
        {0xC3500000, 0, 0x8000, 0, 0, 4},                  // CMPGT: a select
        {0xEAFFFFFD, 0, 0x0, J | D, 0xFFFFFFFC, 4},        // below address 0: wraps at 2^32
        {0xEA7FFFFF, 0, 0xFFFFFFF8, J | D, 0x01FFFFFC, 4}, // largest forward offset wraps too
        {0xE1A0F00E, 0, 0, R, 0, 4},                       // MOV pc,lr
        {0xE1B0F00E, 0, 0, R, 0, 4},                       // MOVS pc,lr
        {0x01A0F00E, 0, 0, J | Q | I, 0, 4},               // MOVEQ pc,lr: may go on
        {0xE12FFF1E, 0, 0, R, 0, 4},                       // BX lr
        {0x112FFF1E, 0, 0, J | Q | I, 0, 4},               // BXNE lr
        {0xE12FFF13, 0, 0, J | I, 0, 4},                   // BX r3
        {0xE12FFF33, 0, 0, C | I, 0, 4},                   // BLX r3
        {0xE49DF004, 0, 0, R, 0, 4},                       // LDR pc,[sp],#4
        {0xE8BD8010, 0, 0, R, 0, 4},                       // LDMFD sp!,{r4,pc}
        {0x08BD8010, 0, 0, J | Q | I, 0, 4},               // LDMEQFD sp!,{r4,pc}
        {0xE91BA830, 0, 0, R, 0, 4},                       // LDMDB fp,{r4,r5,fp,sp,pc}
        {0xE8BD0010, 0, 0, 0, 0, 4},                       // LDMFD sp!,{r4}
        {0xE92DC000, 0, 0, 0, 0, 4},                       // STMFD sp!,{lr,pc}: a store
        {0xE59FF000, 0, 0, J | I, 0, 4},                   // LDR pc,[pc,#0]
        {0x979FF100, 0, 0, J | Q | I, 0, 4},               // LDRLS pc,[pc,r0,LSL #2]
        {0xE08FF100, 0, 0, J | I, 0, 4},                   // ADD pc,pc,r0,LSL #2
        {0xE1A0F003, 0, 0, J | I, 0, 4},                   // MOV pc,r3
        {0xE1A0E00F, 0xE1A0F003, 0, C | I, 0, 8},          // MOV lr,pc; MOV pc,r3
        {0xE1A0E00F, 0xE12FFF13, 0, C | I, 0, 8},          // MOV lr,pc; BX r3
        {0xE1A0E00F, 0xE593F008, 0, C | I, 0, 8},          // MOV lr,pc; LDR pc,[r3,#8]
        {0xE1A0E00F, 0x01A0F003, 0, 0, 0, 4},              // the jump is conditional
        {0xE1A0E00F, 0xE1A0F00E, 0, 0, 0, 4},              // MOV pc,lr is a return
        {0xE1A0E00F, 0xE1A00000, 0, 0, 0, 4},              // no jump after it
        {0xE13FF000, 0, 0, 0, 0, 4},                       // TEQP pc,r0 writes no pc
        {0xE10FF000, 0, 0, 0, 0, 4},                       // MRS pc,CPSR
        {0xE79FF010, 0, 0, 0, 0, 4},                       // undefined (register offset, bit 4)
        {0xE1D0F0B0, 0, 0, 0, 0, 4},                       // LDRH pc: not a jump
        // BLX with an immediate offset calls Thumb code: bit 0 of the target
        // marks it, bit 24 (H) gives bit 1.
        {0xFAFFFFFE, 0, 0x8000, C | D, 0x8001, 4},         // BLX .
        {0xFBFFFFF0, 0, 0x8000, C | D, 0x7FCB, 4},         // BLX back, H set
        // LDR pc,[pc,#-4]: the linker's veneer jumps to the word after it.
        {0xE51FF004, 0x00010441, 0x8000, J | D, 0x10441, 4},
        {0x151FF004, 0x00008100, 0x8000, J | Q | D, 0x8100, 4}, // LDRNE: ARM code, conditional
        {0xE51FF008, 0x00010441, 0x8000, J | I, 0, 4},     // LDR pc,[pc,#-8]: not the next word
        {0xF1A0F00E, 0, 0, 0, 0, 4},
        {0xEF000011, 0, 0, 0, 0, 4},                       // SWI
    };
    for (const Case &c : kCases) {
        uint8_t bytes[8];
        PutWord(bytes, c.word, false);
        PutWord(bytes + 4, c.next, false);
        Instruction insn = Decode(Arm(), bytes, sizeof bytes, c.address);
        char label[32];
        snprintf(label, sizeof label, "%08X %08X", c.word, c.next);
        EXPECT_EQ(insn.flags, c.flags) << label;
        EXPECT_EQ(insn.target.Value(), c.target) << label;
        EXPECT_EQ(insn.length, c.length) << label;
        EXPECT_EQ(insn.mode, 32) << label;
    }
}

TEST(ARMProcessorTest, DecodeInsnFillsTextAndOperands)
{
    uint8_t bytes[8] = {};
    PutWord(bytes, 0xE59F0008, false);
    Instruction insn = Decode(Arm(), bytes, sizeof bytes, 0x1000);
    EXPECT_STREQ(insn.text, "LDR\tr0,&00001010");
    EXPECT_STREQ(insn.mnemonic, "LDR");
    ASSERT_EQ(insn.OperandCount(), 2);
    EXPECT_STREQ(insn.operands[0], "r0");
    EXPECT_STREQ(insn.operands[1], "&00001010");

    PutWord(bytes, 0xE6000010, false);
    insn = Decode(Arm(), bytes, sizeof bytes, 0);
    EXPECT_STREQ(insn.text, "Undefined instruction");
    EXPECT_STREQ(insn.mnemonic, "Undefined");
    EXPECT_EQ(insn.length, 4);
    EXPECT_EQ(insn.flags, 0u);
    // The decoder writes no text for BX, which still returns.
    PutWord(bytes, 0xE12FFF1E, false);
    EXPECT_TRUE(Arm().DecodeInsn(insn = Decode(Arm(), bytes, sizeof bytes, 0)));
    EXPECT_EQ(insn.flags, uint32_t(kInsnReturn));
}

// --- Translation ---

std::string LocText(const Location *loc)
{
    if (!loc)
        return "-";
    std::string s;
    switch (loc->kind) {
    case kLocRegister: {
        Register *r = Arm().GetRegister(loc->reg);
        s = r ? r->name.Text() : "r?";
        break;
    }
    case kLocConstant: s = "#" + std::to_string(loc->value); break;
    case kLocTemp: s = "t" + std::to_string(loc->value); break;
    default: s = "?" + std::to_string(loc->kind); break;
    }
    if (loc->flags & kLocMemory) {
        s = "[" + s;
        if (loc->size != 4)
            s += ":" + std::to_string(loc->size);
        s += "]";
    }
    return s;
}

// op[.value when not 4][kN compare kind](a,b,c)[mN flags mask], blank-separated;
// "untranslated" for none.
std::string MicroText(const InsnCode &code)
{
    if (!code.translated)
        return code.Count() ? "untranslated with items" : "untranslated";
    std::string out;
    for (int i = 0; i < code.Count(); ++i) {
        const MicroInstruction *m = code.items.At(i);
        if (!out.empty())
            out += ' ';
        out += std::to_string(m->op);
        if (m->value != 4)
            out += "." + std::to_string(m->value);
        if (m->compareKind)
            out += "k" + std::to_string(m->compareKind);
        out += "(";
        const Location *ops[] = {m->a, m->b, m->c};
        int n = m->c ? 3 : m->b ? 2 : m->a ? 1 : 0;
        for (int k = 0; k < n; ++k)
            out += (k ? "," : "") + LocText(ops[k]);
        out += ")";
        if (m->flagsMask)
            out += "m" + std::to_string(m->flagsMask);
    }
    return out;
}

struct Pools {
    PoolAllocator nodes{"test.arm.nodes", sizeof(MicroInstruction)};
    PoolAllocator locs{"test.arm.locs", sizeof(Location)};
};

std::string Translate(uint32_t word, uint32_t next, uint64_t address, int *length = nullptr,
                      uint16_t available = 64)
{
    Pools pools;
    uint8_t bytes[64] = {};
    PutWord(bytes, word, false);
    PutWord(bytes + 4, next, false);
    InsnCode code;
    code.address = Address(address);
    gTempCounter = 0;
    const bool translated = Arm().GenerateCode(code, bytes, available, &pools.nodes, &pools.locs);
    EXPECT_EQ(translated, code.translated == 1);
    if (length)
        *length = code.length;
    return MicroText(code);
}

TEST(ARMProcessorTest, TranslationTable)
{
    struct Case {
        uint32_t word;
        uint32_t next;
        const char *micro;
    };
    // All at address 0x8000 (32768); pc reads as 32776.
    const Case kCases[] = {
        // Data processing.
        {0xE1A00000, 0, "45.1(#0)"},                              // MOV r0,r0
        {0xE0810002, 0, "2(r0,r1,r2)"},                           // ADD r0,r1,r2
        {0xE2510001, 0, "3(r0,r1,#1)m15 26(_flags,r0,#0)m15"},    // SUBS r0,r1,#1
        {0xE0610002, 0, "3(r0,r2,r1)"},                           // RSB r0,r1,r2
        {0xE2000CFF, 0, "7(r0,r0,#65280)"},                       // AND r0,r0,#&FF00
        {0xE2100001, 0, "7(r0,r0,#1)m12 26(_flags,r0,#0)m15"},    // ANDS r0,r0,#1
        // Every S form sets the flags from its result.
        {0xE1900001, 0, "8(r0,r0,r1)m15 26(_flags,r0,#0)m15"},    // ORRS r0,r0,r1
        {0xE0910002, 0, "2(r0,r1,r2)m15 26(_flags,r0,#0)m15"},    // ADDS r0,r1,r2
        {0xE0310002, 0, "9(r0,r1,r2)m15 26(_flags,r0,#0)m15"},    // EORS r0,r1,r2
        {0xE2710000, 0, "3(r0,#0,r1)m15 26(_flags,r0,#0)m15"},    // RSBS r0,r1,#0
        {0xE1B00001, 0, "1(r0,r1)m15 26(_flags,r0,#0)m15"},       // MOVS r0,r1
        {0xE1F00001, 0, "11(r0,r1)m15 26(_flags,r0,#0)m15"},      // MVNS r0,r1
        {0xE1D00001, 0, "11(t1,r1) 7(r0,r0,t1)m12 26(_flags,r0,#0)m15"}, // BICS r0,r0,r1
        {0xE1B03102, 0, "14(t1,r2,#2) 1(r3,t1)m15 26(_flags,r3,#0)m15"}, // MOVS r3,r2,LSL #2
        {0xE3E00000, 0, "11(r0,#0)"},                             // MVN r0,#0
        {0xE3A004FF, 0, "1(r0,#-16777216)"},                      // MOV r0,#&FF000000
        {0xE1A00101, 0, "14(t1,r1,#2) 1(r0,t1)"},                 // MOV r0,r1,LSL #2
        {0xE1A00351, 0, "13(t1,r1,r3) 1(r0,t1)"},                 // MOV r0,r1,ASR r3
        {0xE0830140, 0, "13(t1,r0,#2) 2(r0,r3,t1)"},              // ADD r0,r3,r0,ASR #2
        {0xE1C00001, 0, "11(t1,r1) 7(r0,r0,t1)"},                 // BIC r0,r0,r1
        {0xE3500000, 0, "26(_flags,r0,#0)m15"},                   // CMP r0,#0
        {0xE3700001, 0, "2(_flags,r0,#1)m15"},                    // CMN r0,#1
        {0xE1100001, 0, "7(t1,r0,r1)m15 26(_flags,t1,#0)m15"},    // TST r0,r1
        {0xE28F0010, 0, "1(r0,#32792)"},                          // ADR r0 (ADD r0,pc,#16)
        {0xE08F0001, 0, "2(r0,#32776,r1)"},                       // ADD r0,pc,r1
        {0x03A00001, 0, "1(t1,#1) 39k27(r0,t1,r0)"},              // MOVEQ r0,#1
        {0xB2600000, 0, "3(t1,#0,r0) 39k30(r0,t1,r0)"},           // RSBLT r0,r0,#0
        {0x92433020, 0, "3(t1,r3,#32) 39k62(r3,t1,r3)"},          // SUBLS r3,r3,#32
        // Conditional S forms and compares: every register they write
        // selects between its new value and the old one, the flags last.
        {0x12500001, 0, "3(t1,r0,#1) 26(t2,t1,#0) 39k28(r0,t1,r0) 39k28(_flags,t2,_flags)m15"}, // SUBNES
        {0x13500000, 0, "26(t1,r0,#0) 39k28(_flags,t1,_flags)m15"}, // CMPNE r0,#0
        {0x63A00001, 0, "untranslated"},                          // MOVVS
        // The carry: CS (the flags' unsigned >=) as 0 or 1.
        {0xE0A00001, 0, "61(t1,_flags,#0) 2(t2,r1,t1) 2(r0,r0,t2)"},   // ADC r0,r0,r1
        {0xE0C00001, 0, "60(t1,_flags,#0) 2(t2,r1,t1) 3(r0,r0,t2)"},   // SBC r0,r0,r1
        {0xE2E11000, 0, "60(t1,_flags,#0) 2(t2,r1,t1) 3(r1,#0,t2)"},   // RSC r1,r1,#0
        {0xE1A00061, 0, "15(t1,r1,#1) 61(t4,_flags,#0) 14(t2,t4,#31) 8(t3,t1,t2) 1(r0,t3)"}, // MOV r0,r1,RRX
        {0xE1A00461, 0, "15(t1,r1,#8) 14(t2,r1,#24) 8(t3,t1,t2) 1(r0,t3)"}, // MOV r0,r1,ROR #8
        // Flag setters before a carry reader: flags whose CS is the carry.
        {0xE0900002, 0xE0A11003, "2(t2,r0,r2) 60(t1,t2,r2) 26(_flags,t1,#1)m15 2(r0,r0,r2)"}, // ADDS; ADC
        {0xE0500002, 0xE0C11003, "26(_flags,r0,r2)m15 3(r0,r0,r2)"},  // SUBS; SBC
        {0xE2700000, 0xE2E11000, "26(_flags,#0,r0)m15 3(r0,#0,r0)"},  // RSBS r0,r0,#0; RSC
        {0xE1B010A1, 0xE1A00060, "15(t1,r1,#1) 7(t2,r1,#1) 26(_flags,t2,#1)m15 1(r1,t1)"}, // MOVS LSR #1; RRX
        {0xE16F0F11, 0, "63k8(r0,r1)"},                           // CLZ r0,r1
        {0xE1A00170, 0, "untranslated"},                          // MOV r0,r0,ROR r1
        {0xE1A00020, 0, "untranslated"},                          // MOV r0,r0,LSR #32
        {0xE1A0021F, 0, "untranslated"},                          // MOV r0,pc,LSL r2
        {0xE10F0000, 0, "untranslated"},                          // MRS r0,CPSR
        {0xE129F000, 0, "untranslated"},                          // MSR CPSR,r0
        {0xE13FF000, 0, "untranslated"},                          // TEQP pc,r0
        // Multiplies.
        {0xE0000291, 0, "4(r0,r1,r2)"},                           // MUL r0,r1,r2
        {0xE0100291, 0, "4(r0,r1,r2)m15 26(_flags,r0,#0)m15"},    // MULS
        {0xE0203291, 0, "4(t1,r1,r2) 2(r0,t1,r3)"},               // MLA r0,r1,r2,r3
        {0xE0810392, 0, "4(t1,r2,r3) 4.8(t2,r2,r3) 15(r1,t2,#32) 1(r0,t1)"}, // UMULL r0,r1,r2,r3
        {0xE0C10392, 0, "4(t1,r2,r3) 4.8(t2,r2,r3) 13(r1,t2,#32) 1(r0,t1)"}, // SMULL r0,r1,r2,r3
        {0xE0910392, 0, "untranslated"},                          // UMULLS
        {0xE0A10392, 0, "untranslated"},                          // UMLAL
        {0xE0800392, 0, "untranslated"},                          // UMULL r0,r0,r2,r3
        {0xE0666490, 0, "untranslated"},                          // MLS: undefined here
        // Single transfers.
        {0xE5910000, 0, "1(r0,[r1])"},                            // LDR r0,[r1]
        {0xE5910004, 0, "2(t1,r1,#4) 1(r0,[t1])"},                // LDR r0,[r1,#4]
        {0xE5110004, 0, "3(t1,r1,#4) 1(r0,[t1])"},                // LDR r0,[r1,#-4]
        {0xE5B10004, 0, "2(t1,r1,#4) 1(r0,[t1]) 1(r1,t1)"},       // LDR r0,[r1,#4]!
        {0xE4910004, 0, "1(r0,[r1]) 2(r1,r1,#4)"},                // LDR r0,[r1],#4
        {0xE7910102, 0, "14(t1,r2,#2) 2(t2,r1,t1) 1(r0,[t2])"},   // LDR r0,[r1,r2,LSL #2]
        {0xE7110002, 0, "3(t1,r1,r2) 1(r0,[t1])"},                // LDR r0,[r1,-r2]
        {0xE59F0008, 0, "1(r0,[#32784])"},                        // LDR r0,[pc,#8]
        {0xE51F0008, 0, "1(r0,[#32768])"},                        // LDR r0,[pc,#-8]
        {0xE5D10000, 0, "1.1(t1,[r1:1]) 7(r0,t1,#255)"},          // LDRB r0,[r1]
        {0xE4D3C001, 0, "1.1(t1,[r3:1]) 7(ip,t1,#255) 2(r3,r3,#1)"}, // LDRB ip,[r3],#1
        {0xE5810000, 0, "1([r1],r0)"},                            // STR r0,[r1]
        {0xE52D0004, 0, "3(t1,sp,#4) 1([t1],r0) 1(sp,t1)"},       // STR r0,[sp,#-4]!: an argument
        {0xE49D1004, 0, "1(r1,[sp]) 2(sp,sp,#4)"},                // LDR r1,[sp],#4
        {0xE52DB004, 0, "42(r11)"},                               // STR fp,[sp,#-4]!: push {fp}
        {0xE49DB004, 0, "43(r11)"},                               // LDR fp,[sp],#4: pop {fp}
        {0xE52D4004, 0, "42(r4)"},                                // STR r4,[sp,#-4]!: push {r4}
        {0xE52DE004, 0, "42(lr)"},                                // STR lr,[sp,#-4]!: push {lr}
        {0xE52DB008, 0, "3(t1,sp,#8) 1([t1],r11) 1(sp,t1)"},      // STR fp,[sp,#-8]!
        {0xE5ADB004, 0, "2(t1,sp,#4) 1([t1],r11) 1(sp,t1)"},      // STR fp,[sp,#4]!
        {0xE4BDB004, 0, "1(r11,[sp]) 2(sp,sp,#4)"},               // LDRT fp,[sp],#4: no pop
        {0xE5C10000, 0, "1.1([r1:1],r0)"},                        // STRB r0,[r1]
        {0xE4900004, 0, "untranslated"},                          // LDR r0,[r0],#4
        {0xE58F0000, 0, "1([#32776],r0)"},                        // STR r0,[pc,#0]
        {0xE58DF000, 0, "untranslated"},                          // STR pc,[sp]
        {0x05910000, 0, "1(t1,[r1]) 39k27(r0,t1,r0)"},            // LDREQ r0,[r1]
        {0x05810000, 0, "35(#28,#32772,_flags) 1([r1],r0)"},      // STREQ r0,[r1]: skipped unless EQ
        {0xC5D40001, 0, "2(t1,r4,#1) 1.1(t2,[t1:1]) 7(t3,t2,#255) 39k29(r0,t3,r0)"}, // LDRGTB r0,[r4,#1]
        {0xE6000010, 0, "untranslated"},                          // undefined
        // Halfword and signed transfers.
        {0xE1D100B2, 0, "2(t1,r1,#2) 1.2(t2,[t1:2]) 7(r0,t2,#65535)"}, // LDRH r0,[r1,#2]
        {0xE1D030D3, 0, "2(t1,r0,#3) 1.1(r3,[t1:1])"},            // LDRSB r3,[r0,#3]
        {0xE15120F4, 0, "3(t1,r1,#4) 1.2(r2,[t1:2])"},            // LDRSH r2,[r1,#-4]
        {0xE19100B2, 0, "2(t1,r1,r2) 1.2(t2,[t1:2]) 7(r0,t2,#65535)"}, // LDRH r0,[r1,r2]
        {0xE0C020B2, 0, "1.2([r0:2],r2) 2(r0,r0,#2)"},            // STRH r2,[r0],#2
        {0xE1C120D8, 0, "2(t1,r1,#8) 2(t2,t1,#4) 1(r2,[t1]) 1(r3,[t2])"}, // LDRD r2,[r1,#8]
        {0xE1C040F0, 0, "2(t1,r0,#0) 2(t2,t1,#4) 1([t1],r4) 1([t2],r5)"}, // STRD r4,[r0]
        {0xE0C140F8, 0, "1(t1,r1) 2(t2,t1,#4) 1([t1],r4) 1([t2],r5) 2(r1,r1,#8)"}, // STRD r4,[r1],#8
        {0xE1C130D0, 0, "untranslated"},                          // LDRD r3,[r1]: odd register
        // On sp (outgoing arguments) and loads on fp (stack parameters):
        // each word's address from the base, a stack slot of its own.
        {0xE1CD20F0, 0, "2(t1,sp,#0) 2(t2,sp,#4) 1([t1],r2) 1([t2],r3)"},      // STRD r2,[sp]
        {0xE1CB20D4, 0, "2(t1,r11,#4) 2(t2,r11,#8) 1(r2,[t1]) 1(r3,[t2])"},    // LDRD r2,[fp,#4]
        {0xE14B27DC, 0, "3(t1,r11,#124) 3(t2,r11,#120) 1(r2,[t1]) 1(r3,[t2])"}, // LDRD r2,[fp,#-124]
        {0xE1CB20F4, 0, "2(t1,r11,#4) 2(t2,t1,#4) 1([t1],r2) 1([t2],r3)"},     // STRD r2,[fp,#4]: as on any base
        {0xE1CF00B4, 0, "1.2([#32780:2],r0)"},                    // STRH r0,[pc,#4]
        // Block transfers.
        {0xE92D4010, 0, "42(lr) 42(r4)"},                         // STMFD sp!,{r4,lr}
        {0xE8BD0003, 0, "43(r0) 43(r1)"},                         // LDMFD sp!,{r0,r1}
        {0xE8BD8010, 0, "43(r4) 38.0()"},                         // LDMFD sp!,{r4,pc}
        {0xE89C0003, 0, "1(r0,[ip]) 2(t1,ip,#4) 1(r1,[t1])"},     // LDMIA ip,{r0,r1}
        {0xE8A10003, 0, "1([r1],r0) 2(t1,r1,#4) 1([t1],r1) 2(r1,r1,#8)"}, // STMIA r1!,{r0,r1}
        {0xE9100003, 0, "1(t1,r0) 2(t2,t1,#-8) 1(r0,[t2]) 2(t3,t1,#-4) 1(r1,[t3])"}, // LDMDB r0,{r0,r1}: base kept
        {0xE91BA830, 0,
         "1(t1,r11) 2(t2,t1,#-20) 1(r4,[t2]) 2(t3,t1,#-16) 1(r5,[t3]) 2(t4,t1,#-12) 1(r11,[t4]) "
         "2(t5,t1,#-8) 1(sp,[t5]) 38.0()"},                       // LDMDB fp,{r4,r5,fp,sp,pc}
        {0xE8B00003, 0, "untranslated"},                          // LDMIA r0!,{r0,r1}
        {0xE8D00003, 0, "untranslated"},                          // LDMIA r0,{r0,r1}^
        {0xE8BD2000, 0, "untranslated"},                          // LDMFD sp!,{sp}
        {0xE8100000, 0, "untranslated"},                          // empty list
        // Branches and returns.
        {0xEAFFFFFE, 0, "36(#32768)"},                            // B .
        {0x0AFFFFFE, 0, "35(#27,#32768,_flags)"},                 // BEQ .
        {0x8A000000, 0, "35(#59,#32776,_flags)"},                 // BHI
        {0x6AFFFFFE, 0, "untranslated"},                          // BVS
        {0xEBFFFFFE, 0, "37.0(#32768)"},                          // BL .
        {0x0BFFFFFE, 0, "35(#28,#32772,_flags) 37.0(#32768)"},    // BLEQ: skipped unless EQ
        {0xE1A0F00E, 0, "38.0()"},                                // MOV pc,lr
        {0x01A0F00E, 0, "35(#28,#32772,_flags) 38.0()"},          // MOVEQ pc,lr
        {0xE12FFF1E, 0, "38.0()"},                                // BX lr
        {0xE49DF004, 0, "38.0()"},                                // LDR pc,[sp],#4
        {0x08BD8010, 0, "35(#28,#32772,_flags) 43(r4) 38.0()"},   // LDMEQFD sp!,{r4,pc}
        {0x78BD8010, 0, "untranslated"},                          // LDMVCFD sp!,{r4,pc}
        {0xE12FFF13, 0, "36(r3)"},                                // BX r3
        {0xE1A0F003, 0, "36(r3)"},                                // MOV pc,r3
        {0xE12FFF33, 0, "37.0([r3])"},                            // BLX r3
        {0xE59FF000, 0, "36([#32776])"},                          // LDR pc,[pc,#0]
        {0xE5BCFC58, 0, "2(t1,ip,#3160) 1(ip,t1) 36([t1])"},      // LDR pc,[ip,#&C58]! (PLT)
        {0x979FF100, 0, "35(#59,#32772,_flags) 14(t1,r0,#2) 2(t2,#32776,t1) 36([t2])"}, // LDRLS pc,[pc,r0,LSL #2]
        {0xE08FF100, 0, "14(t2,r0,#2) 2(t1,#32776,t2) 36(t1)"},   // ADD pc,pc,r0,LSL #2
        {0xE1B0F003, 0, "untranslated"},                          // MOVS pc,r3
        {0xE4B3F004, 0, "untranslated"},                          // LDRT pc,[r3],#4
        {0xE1A0E00F, 0xE1A0F003, "37.0([r3])"},                   // MOV lr,pc; MOV pc,r3
        {0xE1A0E00F, 0xE593F008, "2(t1,r3,#8) 37.0([t1])"},       // MOV lr,pc; LDR pc,[r3,#8]
        {0xE1A0E00F, 0xE1A00000, "1(lr,#32776)"},                 // MOV lr,pc alone
        // VFP double-precision compares (marked floating point, k53), their
        // flags and operands.
        {0xEEB40BC1, 0, "26.8k53(_fpscr,d0,d1)m15"},                 // VCMPE.F64 d0,d1
        {0xEEF44B65, 0, "26.8k53(_fpscr,d20,d21)m15"},               // VCMP.F64 d20,d21
        {0xEEB50B40, 0, "26.8k53(_fpscr,d0,#0)m15"},                 // VCMP.F64 d0,#0.0
        {0xEEF1FA10, 0, "1(_flags,_fpscr)m15"},                   // VMRS APSR_nzcv,FPSCR
        {0xED1B6B03, 0, "3(t1,r11,#12) 1.8(d6,[t1:8])"},            // VLDR d6,[fp,#-12]
        {0xED8B0B02, 0, "2(t1,r11,#8) 1.8([t1:8],d0)"},             // VSTR d0,[fp,#8]
        {0xED9F1B02, 0, "1.8(d1,[#32784:8])"},                      // VLDR d1,[pc,#8]
        {0xEEB00B47, 0, "1.8(d0,d7)"},                            // VMOV.F64 d0,d7
        // Single registers, conversions (56) and arithmetic.
        {0xEE073A90, 0, "1(s15,r3)"},                             // VMOV s15,r3
        {0xEE173A90, 0, "1(r3,s15)"},                             // VMOV r3,s15
        {0xEEB87BE7, 0, "56.8k53(d7,s15)"},                          // VCVT.F64.S32 d7,s15
        {0xEEBD7BC6, 0, "56(s14,d6)"},                            // VCVT.S32.F64 s14,d6
        {0xED940A00, 0, "1(s0,[r4])"},                            // VLDR s0,[r4]
        {0xEE300B01, 0, "2.8(d0,d0,d1)"},                         // VADD.F64 d0,d0,d1
        {0xEE300B41, 0, "3.8(d0,d0,d1)"},                         // VSUB.F64 d0,d0,d1
        {0xEE210B02, 0, "4.8(d0,d1,d2)"},                         // VMUL.F64 d0,d1,d2
        {0xEE810B02, 0, "5.8(d0,d1,d2)"},                         // VDIV.F64 d0,d1,d2
        {0x1EB40BC1, 0, "untranslated"},                          // VCMPENE.F64 d0,d1
        {0xEEB40A60, 0, "untranslated"},                          // VCMP.F32 s0,s1
        // Not translated at all.
        {0xEF000011, 0, "untranslated"},                          // SWI
        {0xEE000110, 0, "untranslated"},                          // FLTS f0,r0
        {0xED9F0100, 0, "untranslated"},                          // LDFS
        {0xE1010092, 0, "untranslated"},                          // SWP
        {0xF1A00000, 0, "untranslated"},                          // condition "never"
        {0xFAFFFFFE, 0, "37.0(#32769)"},                          // BLX . (Thumb)
        {0xE51FF004, 0x10441, "36(#66625)"},                      // LDR pc,[pc,#-4]; .word
    };
    for (const Case &c : kCases) {
        int length = 0;
        EXPECT_EQ(Translate(c.word, c.next, 0x8000, &length), c.micro) << std::hex << c.word;
        const bool pair = c.word == kARMMovLrPc && (c.next == 0xE1A0F003 || c.next == 0xE593F008);
        EXPECT_EQ(length, pair ? 8 : 4) << std::hex << c.word;
    }
}

TEST(ARMProcessorTest, CompiledSwitchJumpsThroughItsTable)
{
    // prog1's switch: CMP r0,#5; LDRLS pc,[pc,r0,LSL #2]; B default; the
    // table of six addresses at 0x58. The table's address is the constant
    // added to the scaled index, as jump-table discovery looks for it.
    const std::vector<uint8_t> text = ReadFixture("prog1.text.bin");
    ASSERT_GE(text.size(), size_t(0xA0));
    Pools pools;
    auto micro = [&](uint32_t off) {
        InsnCode code;
        code.address = Address(off);
        gTempCounter = 0;
        Arm().GenerateCode(code, &text[off], static_cast<uint16_t>(text.size() - off), &pools.nodes, &pools.locs);
        return MicroText(code);
    };
    EXPECT_EQ(micro(0x4C), "26(_flags,r0,#5)m15");
    EXPECT_EQ(micro(0x50), "35(#59,#84,_flags) 14(t1,r0,#2) 2(t2,#88,t1) 36([t2])");
    EXPECT_EQ(micro(0x54), "36(#144)");
    EXPECT_EQ(micro(0x94), "3(t1,#0,r0) 39k30(r0,t1,r0)");        // RSBLT r0,r0,#0
    EXPECT_EQ(micro(0x98), "13(t2,r0,#3) 1(t1,t2) 39k31(r0,t1,r0)"); // MOVGE r0,r0,ASR #3
    Instruction insn = Decode(Arm(), &text[0x50], text.size() - 0x50, 0x50);
    EXPECT_EQ(insn.flags, uint32_t(kInsnJump | kInsnConditional | kInsnIndirect));
}

TEST(ARMProcessorTest, TranslationNeedsTheBytes)
{
    // Fewer than 4 bytes: nothing; 4 bytes: no look at the next word.
    EXPECT_EQ(Translate(0xE0810002, 0, 0, nullptr, 3), "untranslated");
    int length = 0;
    EXPECT_EQ(Translate(0xE1A0E00F, 0xE1A0F003, 0x8000, &length, 4), "1(lr,#32776)");
    EXPECT_EQ(length, 4);
    Pools pools;
    InsnCode code;
    EXPECT_FALSE(Arm().GenerateCode(code, nullptr, 64, &pools.nodes, &pools.locs));
    EXPECT_EQ(code.translated, 0);
}

// --- Conditions read after each flag setter, run on the micro-code ---

// A small machine that runs the micro-code of a few words. A value is a
// number, or the flags a compare leaves (its two operands, which the
// condition kinds compare); the flags register of an operation that is no
// compare holds its result compared with 0.
struct MicroMachine {
    struct Value {
        uint32_t x = 0, y = 0;
        bool pair = false;
    };
    uint32_t r[16] = {};
    Value flags;
    std::map<uint32_t, uint32_t> memory; // words
    std::map<int64_t, Value> temps;
    bool failed = false;

    static bool Holds(uint32_t kind, Value v)
    {
        const uint32_t a = v.x, b = v.pair ? v.y : 0;
        const int32_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
        switch (kind) {
        case kExprEq: return a == b;
        case kExprNe: return a != b;
        case kExprLt: return sa < sb;
        case kExprGe: return sa >= sb;
        case kExprGt: return sa > sb;
        case kExprLe: return sa <= sb;
        case kExprULt: return a < b;
        case kExprUGe: return a >= b;
        case kExprUGt: return a > b;
        case kExprULe: return a <= b;
        default: ADD_FAILURE() << "kind " << kind; return false;
        }
    }
    Value Read(const Location *loc)
    {
        Value v;
        if (!loc) {
            failed = true;
            return v;
        }
        if (loc->kind == kLocRegister)
            v = loc->reg == 16 ? flags : Value{loc->reg < 16 ? r[loc->reg] : 0};
        else if (loc->kind == kLocConstant)
            v.x = static_cast<uint32_t>(loc->value);
        else if (loc->kind == kLocTemp)
            v = temps[loc->value];
        else
            failed = true;
        if (loc->flags & kLocMemory) {
            const uint32_t word = memory[v.x & ~3u] >> (8 * (v.x & 3));
            v = Value{loc->size >= 4 ? word : word & ((1u << (8 * loc->size)) - 1)};
        }
        return v;
    }
    void Write(const Location *loc, Value v)
    {
        if (!loc) {
            failed = true;
        } else if (loc->flags & kLocMemory) {
            Location place = *loc;
            place.flags &= static_cast<uint8_t>(~kLocMemory);
            const uint32_t address = Read(&place).x, at = address & ~3u, shift = 8 * (address & 3);
            const uint32_t mask = loc->size >= 4 ? ~0u : ((1u << (8 * loc->size)) - 1) << shift;
            memory[at] = (memory[at] & ~mask) | ((v.x << shift) & mask);
        } else if (loc->kind == kLocRegister && loc->reg == 16) {
            flags = v.pair ? v : Value{v.x, 0, true};
        } else if (loc->kind == kLocRegister && loc->reg < 16) {
            r[loc->reg] = v.x;
        } else if (loc->kind == kLocTemp) {
            temps[loc->value] = v;
        } else {
            failed = true;
        }
    }
    // Runs one word at `address`: false when it is not translated.
    bool Run(uint32_t word, uint32_t next, uint64_t address, Pools &pools)
    {
        uint8_t bytes[8];
        PutWord(bytes, word, false);
        PutWord(bytes + 4, next, false);
        InsnCode code;
        code.address = Address(address);
        if (!Arm().GenerateCode(code, bytes, sizeof bytes, &pools.nodes, &pools.locs))
            return false;
        temps.clear();
        for (int i = 0; i < code.Count(); ++i) {
            const MicroInstruction *m = code.items.At(i);
            const auto value = [&](const Location *loc) { return Read(loc); };
            const uint32_t b = m->b ? value(m->b).x : 0, c = m->c ? value(m->c).x : 0;
            switch (m->op) {
            case kExprCondGoto:
                if (static_cast<uint64_t>(m->b->value) != address + 4)
                    return false;
                if (Holds(static_cast<uint32_t>(m->a->value), flags))
                    return true;
                break;
            case kExprAssign: Write(m->a, value(m->b)); break;
            case kExprSelect: Write(m->a, Holds(m->compareKind, flags) ? value(m->b) : value(m->c)); break;
            case kExprCompare: Write(m->a, Value{b, c, true}); break;
            case kExprAdd: Write(m->a, Value{b + c}); break;
            case kExprSub: Write(m->a, Value{b - c}); break;
            case kExprMul: Write(m->a, Value{b * c}); break;
            case kExprAnd: Write(m->a, Value{b & c}); break;
            case kExprOr: Write(m->a, Value{b | c}); break;
            case kExprXor: Write(m->a, Value{b ^ c}); break;
            case kExprNot: Write(m->a, Value{~b}); break;
            case kExprShl2: Write(m->a, Value{c < 32 ? b << c : 0}); break;
            case kExprShr: Write(m->a, Value{c < 32 ? b >> c : 0}); break;
            case kExprSar: Write(m->a, Value{static_cast<uint32_t>(static_cast<int32_t>(b) >> (c < 32 ? c : 31))}); break;
            case kExprIntrinsic: Write(m->a, Value{b ? static_cast<uint32_t>(__builtin_clz(b)) : 32u}); break;
            default:
                if (!IsRelationKind(m->op)) {
                    ADD_FAILURE() << "op " << m->op;
                    return false;
                }
                // A condition as a number: of the flags (compared with 0),
                // or of two values.
                Write(m->a, Value{Holds(m->op, m->b && m->b->kind == kLocRegister && m->b->reg == 16
                                                   ? flags
                                                   : Value{b, c, true})});
            }
        }
        return !failed;
    }
};

// The flags of ARM (N, Z, C, V) and its conditions.
struct Nzcv {
    bool n = false, z = false, c = false, v = false;
    static Nzcv Subtract(uint32_t a, uint32_t b)
    {
        const uint32_t d = a - b;
        return {static_cast<int32_t>(d) < 0, d == 0, a >= b, (((a ^ b) & (a ^ d)) >> 31) != 0};
    }
    static Nzcv Add(uint32_t a, uint32_t b)
    {
        const uint32_t s = a + b;
        return {static_cast<int32_t>(s) < 0, s == 0, s < a, (((~(a ^ b)) & (a ^ s)) >> 31) != 0};
    }
    bool Holds(uint32_t cond) const
    {
        switch (cond) {
        case 0: return z;
        case 1: return !z;
        case 2: return c;
        case 3: return !c;
        case 4: return n;
        case 5: return !n;
        case 8: return c && !z;
        case 9: return !c || z;
        case 10: return n == v;
        case 11: return n != v;
        case 12: return !z && n == v;
        case 13: return z || n != v;
        default: return true;
        }
    }
};

TEST(ARMProcessorTest, ConditionalWordsAfterEachFlagSetter)
{
    // Each setter (r1 against r2) with the conditions it gives exactly,
    // then each conditional word under each of those conditions, on
    // operands on both sides of each order (no signed overflow, which the
    // compare of the operands does not give).
    struct Setter {
        uint32_t word;
        const char *name;
        bool subtracts; // flags of r1 - r2, else of r1 + r2
        uint16_t conditions; // bit per condition
    };
    const uint16_t kAll = 0x3F3F, kNoCarry = 0x3C33;
    const Setter kSetters[] = {
        {0xE1510002, "CMP r1,r2", true, kAll},
        {0xE0513002, "SUBS r3,r1,r2", true, kNoCarry},
        {0xE1710002, "CMN r1,r2", false, kNoCarry},
    };
    struct Effect {
        uint32_t word; // condition field clear
        const char *name;
    };
    const Effect kEffects[] = {
        {0x03A00001, "MOV r0,#1"},
        {0x00800005, "ADD r0,r0,r5"},
        {0x05940000, "LDR r0,[r4]"},
        {0x05D40001, "LDRB r0,[r4,#1]"},
        {0x05845000, "STR r5,[r4]"},
        {0x05C45002, "STRB r5,[r4,#2]"},
        {0x00150495, "MULS r5,r5,r4"},
        {0x08940021, "LDMIA r4,{r0,r5}"},
        {0x08840021, "STMIA r4,{r0,r5}"},
        {0x01C460F0, "STRD r6,[r4]"},
        {0x016F0F15, "CLZ r0,r5"},
    };
    const uint32_t kOperands[][2] = {{5, 3}, {3, 5}, {4, 4}, {0xFFFFFFFF, 1}, {1, 0xFFFFFFFF}, {0, 0}, {7, 0xFFFFFFF9}};
    Pools pools;
    for (const Setter &setter : kSetters)
        for (const Effect &effect : kEffects)
            for (uint32_t cond = 0; cond < 14; ++cond) {
                if (!(setter.conditions >> cond & 1))
                    continue;
                const uint32_t word = effect.word | cond << 28;
                for (const auto &ops : kOperands) {
                    MicroMachine m;
                    m.r[1] = ops[0];
                    m.r[2] = ops[1];
                    m.r[4] = 0x100;
                    m.r[5] = 0x12345678;
                    m.r[6] = 0xA;
                    m.r[7] = 0xB;
                    m.memory[0x100] = 0xCAFEF00D;
                    m.memory[0x104] = 0x600DF00D;
                    MicroMachine expected = m;
                    const Nzcv flags = setter.subtracts ? Nzcv::Subtract(ops[0], ops[1]) : Nzcv::Add(ops[0], ops[1]);
                    if (setter.word == 0xE0513002)
                        expected.r[3] = ops[0] - ops[1];
                    if (flags.Holds(cond)) {
                        MicroMachine &e = expected;
                        switch (effect.word & 0x0FFFFFFF) {
                        case 0x03A00001: e.r[0] = 1; break;
                        case 0x00800005: e.r[0] += e.r[5]; break;
                        case 0x05940000: e.r[0] = 0xCAFEF00D; break;
                        case 0x05D40001: e.r[0] = 0xF0; break;
                        case 0x05845000: e.memory[0x100] = 0x12345678; break;
                        case 0x05C45002: e.memory[0x100] = 0xCA78F00D; break;
                        case 0x00150495: e.r[5] *= 0x100; break;
                        case 0x08940021: e.r[0] = 0xCAFEF00D; e.r[5] = 0x600DF00D; break;
                        case 0x08840021: e.memory[0x100] = 0; e.memory[0x104] = 0x12345678; break;
                        case 0x01C460F0: e.memory[0x100] = 0xA; e.memory[0x104] = 0xB; break;
                        case 0x016F0F15: e.r[0] = 3; break;
                        }
                    }
                    char label[96];
                    snprintf(label, sizeof label, "%s; %s cond %u with %08X,%08X", setter.name, effect.name, cond,
                             ops[0], ops[1]);
                    ASSERT_TRUE(m.Run(setter.word, word, 0x8000, pools)) << label;
                    ASSERT_TRUE(m.Run(word, 0, 0x8004, pools)) << label;
                    for (int reg = 0; reg < 13; ++reg)
                        EXPECT_EQ(m.r[reg], expected.r[reg]) << label << " r" << reg;
                    EXPECT_EQ(m.memory, expected.memory) << label;
                }
            }
}

TEST(ARMProcessorTest, ConditionalCompareAndCarrySequences)
{
    // Sequences run on the micro-code against the values ARM gives:
    // r0..r3 in, the registers listed out.
    struct Case {
        std::vector<uint32_t> words;
        const char *name;
        uint32_t in[4];
        uint32_t out[4];
    };
    const Case kCases[] = {
        // cmp r2,#0; cmpgt r1,#0; movle r0,#1: both tests (r2 <= 0 || r1 <= 0).
        {{0xE3520000, 0xC3510000, 0xD3A00001}, "cmpgt", {0, 5, 5, 0}, {0, 5, 5, 0}},
        {{0xE3520000, 0xC3510000, 0xD3A00001}, "cmpgt", {0, 0, 5, 0}, {1, 0, 5, 0}},
        {{0xE3520000, 0xC3510000, 0xD3A00001}, "cmpgt", {0, 5, 0, 0}, {1, 5, 0, 0}},
        {{0xE3520000, 0xC3510000, 0xD3A00001}, "cmpgt", {0, 0xFFFFFFFF, 0xFFFFFFFF, 0}, {1, 0xFFFFFFFF, 0xFFFFFFFF, 0}},
        // cmp r1,r2; cmpne r1,r3; moveq r0,#1: r1 == r2 || r1 == r3.
        {{0xE1510002, 0x11510003, 0x03A00001}, "cmpne", {0, 4, 4, 9}, {1, 4, 4, 9}},
        {{0xE1510002, 0x11510003, 0x03A00001}, "cmpne", {0, 4, 5, 4}, {1, 4, 5, 4}},
        {{0xE1510002, 0x11510003, 0x03A00001}, "cmpne", {0, 4, 5, 6}, {0, 4, 5, 6}},
        // cmp r0,r3; subhi r0,r0,#0xff00; subhi r0,r0,#0xf1 (r3 = 0xfff0):
        // 65521 is taken off once, from values above 0xfff0 only.
        {{0xE1500003, 0x82400CFF, 0x824000F1}, "subhi", {0xFFF0, 0, 0, 0xFFF0}, {0xFFF0, 0, 0, 0xFFF0}},
        {{0xE1500003, 0x82400CFF, 0x824000F1}, "subhi", {0xFFF1, 0, 0, 0xFFF0}, {0, 0, 0, 0xFFF0}},
        {{0xE1500003, 0x82400CFF, 0x824000F1}, "subhi", {0x1FFE0, 0, 0, 0xFFF0}, {0xFFEF, 0, 0, 0xFFF0}},
        {{0xE1500003, 0x82400CFF, 0x824000F1}, "subhi", {5, 0, 0, 0xFFF0}, {5, 0, 0, 0xFFF0}},
        // adds r0,r0,r2; adc r1,r1,r3: a 64-bit sum.
        {{0xE0900002, 0xE0A11003}, "adc", {0xFFFFFFFF, 1, 1, 2}, {0, 4, 1, 2}},
        {{0xE0900002, 0xE0A11003}, "adc", {5, 1, 1, 2}, {6, 3, 1, 2}},
        {{0xE0900002, 0xE0A11003}, "adc", {0x80000000, 0, 0x80000000, 0}, {0, 1, 0x80000000, 0}},
        // subs r0,r0,r2; sbc r1,r1,r3: a 64-bit difference.
        {{0xE0500002, 0xE0C11003}, "sbc", {1, 5, 2, 1}, {0xFFFFFFFF, 3, 2, 1}},
        {{0xE0500002, 0xE0C11003}, "sbc", {2, 5, 2, 1}, {0, 4, 2, 1}},
        // rsbs r0,r0,#0; rsc r1,r1,#0: a 64-bit negation.
        {{0xE2700000, 0xE2E11000}, "rsc", {0, 1, 0, 0}, {0, 0xFFFFFFFF, 0, 0}},
        {{0xE2700000, 0xE2E11000}, "rsc", {1, 0, 0, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 0, 0}},
        // movs r1,r1,lsr #1; mov r0,r0,rrx: a 64-bit shift right by one.
        {{0xE1B010A1, 0xE1A00060}, "rrx", {0x10, 3, 0, 0}, {0x80000008, 1, 0, 0}},
        {{0xE1B010A1, 0xE1A00060}, "rrx", {0x11, 2, 0, 0}, {0x8, 1, 0, 0}},
        // mov r0,r1,ror #8
        {{0xE1A00461}, "ror", {0, 0x12345678, 0, 0}, {0x78123456, 0x12345678, 0, 0}},
        // cmp r0,#1; adc r2,r2,#0: the carry of a compare (no borrow).
        {{0xE3500001, 0xE2A22000}, "cmp+adc", {1, 0, 7, 0}, {1, 0, 8, 0}},
        {{0xE3500001, 0xE2A22000}, "cmp+adc", {0, 0, 7, 0}, {0, 0, 7, 0}},
    };
    Pools pools;
    for (const Case &c : kCases) {
        MicroMachine m;
        for (int i = 0; i < 4; ++i)
            m.r[i] = c.in[i];
        for (size_t k = 0; k < c.words.size(); ++k) {
            const uint32_t next = k + 1 < c.words.size() ? c.words[k + 1] : 0;
            ASSERT_TRUE(m.Run(c.words[k], next, 0x8000 + 4 * k, pools)) << c.name << " word " << k;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m.r[i], c.out[i]) << c.name << " " << std::hex << c.in[0] << "," << c.in[1] << " r" << i;
    }
}

// --- Random words ---

TEST(ARMProcessorTest, RandomWordsDecodeAndTranslateWithinBounds)
{
    uint32_t state = 0x2468ACE1u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    Pools pools;
    for (int i = 0; i < 20000; ++i) {
        uint8_t bytes[64];
        for (uint8_t &b : bytes)
            b = static_cast<uint8_t>(next());
        // Often the call idiom, to reach the pair forms.
        if (i % 4 == 0)
            PutWord(bytes, kARMMovLrPc, false);
        const uint64_t address = uint64_t(next()) << 2;
        Instruction insn = Decode(Arm(), bytes, sizeof bytes, address);
        ASSERT_TRUE(insn.length == 4 || insn.length == 8);
        ASSERT_LT(strlen(insn.text), size_t(Instruction::kTextSize));
        if (insn.flags & kInsnConditional) {
            ASSERT_TRUE(insn.flags & (kInsnJump | kInsnCall));
        }
        if (insn.flags & kInsnReturn) {
            ASSERT_EQ(insn.flags, uint32_t(kInsnReturn));
        }
        InsnCode code;
        code.address = Address(address);
        Arm().GenerateCode(code, bytes, sizeof bytes, &pools.nodes, &pools.locs);
        ASSERT_EQ(code.translated == 1, code.Count() > 0);
        ASSERT_EQ(code.length, insn.length);
        for (int k = 0; k < code.Count(); ++k)
            ASSERT_NE(code.items.At(k), nullptr);
    }
}

} // namespace
