// The SPARC processor through the Processor interface: decoding into the
// instruction record, registers, the registry, and the translation of
// instructions (with their delay slots) into micro-instructions.
#include "processors/sparc/SparcProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "foundation/PoolAllocator.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ircore/TempCounter.h"
#include "processors/CallingConvention.h"
#include "processors/ProcessorRegistry.h"
#include "shell/Workspace.h"
#include "processors/TranslationPools.h"
#include "tests/support/MicroCodePrinter.h"

namespace {

void PutWord(uint8_t *bytes, uint32_t word)
{
    bytes[0] = uint8_t(word >> 24);
    bytes[1] = uint8_t(word >> 16);
    bytes[2] = uint8_t(word >> 8);
    bytes[3] = uint8_t(word);
}

// --- DecodeInsn ---

constexpr uint32_t J = kInsnJump, C = kInsnCall, R = kInsnReturn, Q = kInsnConditional,
                   D = kInsnDirect, I = kInsnIndirect;

struct DecodeCase {
    uint32_t word;
    const char *text;
    bool answer;
    uint32_t flags;
    uint64_t target;  // at address 0x10000
    int length;
};

const DecodeCase kDecodeCases[] = {
    {0x01000000, "nop", false, 0, 0, 4},
    {0x9DE3BFA0, "save %sp, -96, %sp", false, 0, 0, 4},
    {0x81C7E008, "jmpl %i7 + 8, %g0", true, R, 0, 8},       // ret
    {0x81C3E008, "jmpl %o7 + 8, %g0", true, R, 0, 8},       // retl
    {0x81C7E00C, "jmpl %i7 + 12, %g0", true, R, 0, 8},      // past a struct call's unimp
    {0x9FC04000, "jmpl %g1 + %g0, %o7", true, C | I, 0, 8}, // indirect call
    {0x81C04000, "jmpl %g1 + %g0, %g0", true, J | I, 0, 8}, // indirect jump
    {0x40000010, "call 0x00010040", true, C | D, 0x10040, 8},
    {0x7FFFFFFF, "call 0x0000fffc", true, C | D, 0xfffc, 8},
    {0x12800003, "bne 0x0001000c", true, J | Q | D, 0x1000c, 8},
    {0x32800003, "bne 0x0001000c", true, J | Q | D, 0x1000c, 8},  // annulled
    {0x10800004, "ba 0x00010010", true, J | D, 0x10010, 8},
    {0x30BFFFFF, "ba 0x0000fffc", true, J | D, 0xfffc, 4},    // ba,a: no slot
    {0x0A800002, "bcs 0x00010008", true, J | Q | D, 0x10008, 8},
    {0x13800002, "fbe 0x00010008", true, J | Q | D, 0x10008, 8},
    // not classified: one word each
    {0x00800002, "bn 0x00010008", false, 0, 0, 4},
    {0x0C800002, "bneg 0x00010008", false, 0, 0, 4},
    {0xD007BFEC, "ld [%fp - 20], %o0", false, 0, 0, 4},
    {0x81CC4000, "rett [%l1 + %g0]", true, R, 0, 8},
};

TEST(SparcProcessor, DecodeInsnFillsTheRecord)
{
    Sparc cpu;
    for (const DecodeCase &c : kDecodeCases) {
        Instruction insn;
        insn.address = Address(0x10000);
        insn.target = Address(0x1234);  // stale values are replaced
        insn.flags = 0xFFFF;
        PutWord(insn.bytes, c.word);
        PutWord(insn.bytes + 4, 0x01000000);
        EXPECT_EQ(cpu.DecodeInsn(insn), c.answer) << c.text;
        EXPECT_STREQ(insn.text, c.text);
        EXPECT_EQ(insn.flags, c.flags) << c.text;
        EXPECT_EQ(insn.target.Value(), c.target) << c.text;
        EXPECT_EQ(insn.length, c.length) << c.text;
        EXPECT_EQ(insn.mode, 32) << c.text;
    }
}

TEST(SparcProcessor, DecodeInsnSplitsOperands)
{
    Sparc cpu;
    Instruction insn;
    insn.address = Address(0x100010000ull);  // taken as 32 bits
    PutWord(insn.bytes, 0xD027BFEC);
    EXPECT_FALSE(cpu.DecodeInsn(insn));
    EXPECT_STREQ(insn.mnemonic, "st");
    ASSERT_EQ(insn.OperandCount(), 2);
    EXPECT_STREQ(insn.operands[0], "%o0");
    EXPECT_STREQ(insn.operands[1], "[%fp - 20]");
    PutWord(insn.bytes, 0x40000010);
    EXPECT_TRUE(cpu.DecodeInsn(insn));
    EXPECT_EQ(insn.target.Value(), 0x10040u);
    // an operation with op3 0x2e has no name
    PutWord(insn.bytes, 0x81700000);
    EXPECT_FALSE(cpu.DecodeInsn(insn));
    EXPECT_STREQ(insn.text, "invalid op3 (0x2e)");
    EXPECT_TRUE(insn.invalid);
}

TEST(SparcProcessor, Disassemble)
{
    Sparc cpu;
    uint8_t bytes[4];
    PutWord(bytes, 0x40000010);
    Address at(0x2000);
    char text[128];
    EXPECT_EQ(cpu.Disassemble(bytes, at, text, sizeof text), 4);
    EXPECT_STREQ(text, "call 0x00002040");
    char small[5];
    EXPECT_EQ(cpu.Disassemble(bytes, at, small, sizeof small), 4);
    EXPECT_STREQ(small, "call");
    EXPECT_EQ(cpu.Disassemble(nullptr, at, text, sizeof text), 4);
    EXPECT_STREQ(text, "?");
    EXPECT_EQ(cpu.Disassemble(bytes, at, nullptr, 0), 4);
}

TEST(SparcProcessor, PropertiesRegistersAndConventions)
{
    Sparc cpu;
    EXPECT_STREQ(cpu.name.Text(), "Sparc");
    cpu.SetName("other");
    EXPECT_STREQ(cpu.name.Text(), "Sparc");
    EXPECT_EQ(cpu.property1, 1);
    EXPECT_EQ(cpu.defaultInsnLength, 4);
    EXPECT_EQ(cpu.property3, 1);
    EXPECT_EQ(cpu.property4, 4);
    EXPECT_EQ(cpu.pointerSize, 4);
    EXPECT_EQ(cpu.GetInsnAlignment(), 4);
    EXPECT_EQ(cpu.GetMinInsnLength(), 4);
    EXPECT_EQ(cpu.GetMaxInsnLength(), 12);
    EXPECT_EQ(cpu.GetPCRegister(), 32);
    EXPECT_EQ(cpu.GetSPRegister(), 14);
    EXPECT_EQ(cpu.GetFPRegister(), 30);
    // A call's result: the caller's %o0; a procedure that opened a window
    // names it %i0, a register of the caller's window it cannot name none.
    Location ret;
    ret.kind = kLocConstant;
    ASSERT_TRUE(cpu.GetReturnLocation(ret));
    EXPECT_EQ(ret.kind, static_cast<uint32_t>(kLocRegister));
    EXPECT_EQ(ret.reg, 8);
    EXPECT_EQ(ret.size, 4);
    EXPECT_EQ(cpu.CalleeRegister(8), 24);
    EXPECT_EQ(cpu.CalleeRegister(14), 30);
    EXPECT_EQ(cpu.CalleeRegister(1), 1);
    EXPECT_EQ(cpu.CalleeRegister(35), 35);
    EXPECT_EQ(cpu.CalleeRegister(16), -1);
    EXPECT_EQ(cpu.CalleeRegister(24), -1);
    // The two mappings are inverse (but for %sp: the callee's %fp is its
    // own, the caller's %sp coming back by the restore).
    for (int r = 0; r < 32; ++r)
        if (r != 14 && cpu.CalleeRegister(r) >= 0)
            EXPECT_EQ(cpu.CallerRegister(cpu.CalleeRegister(r)), r) << r;

    ASSERT_EQ(cpu.GetRegisterCount(), 69);
    ASSERT_TRUE(cpu.InitRegisters(cpu.registers));
    ASSERT_EQ(cpu.GetRegisterCount(), 69);  // made afresh, not doubled
    struct {
        int number;
        const char *name;
        uint32_t flags;
    } rows[] = {{0, "r0", 0}, {7, "r7", 0}, {8, "o0", 0}, {14, "o6", kRegStackPointer},
                {15, "o7", 0}, {16, "l0", 0}, {30, "i6", kRegFramePointer}, {31, "i7", 0},
                {32, "pc", kRegProgramCounter}, {33, "flags", kRegFlags}, {kSparcYRegister, "y", 0}, {kSparcCarryRegister, "carry", 0}};
    for (const auto &row : rows) {
        Register *reg = cpu.GetRegister(row.number);
        ASSERT_NE(reg, nullptr) << row.name;
        EXPECT_STREQ(reg->name.Text(), row.name);
        EXPECT_EQ(reg->number, row.number);
        EXPECT_EQ(reg->flags, row.flags) << row.name;
        EXPECT_EQ(reg->width, 32);
        EXPECT_EQ(reg->kind, 2);
        EXPECT_EQ(reg->mask, uint64_t(1) << (row.number % 64));
    }
    // The floating-point registers: kind 3, after fcc.
    ASSERT_NE(cpu.GetRegister(kSparcF0Register + 10), nullptr);
    EXPECT_STREQ(cpu.GetRegister(kSparcF0Register + 10)->name.Text(), "f10");
    EXPECT_EQ(cpu.GetRegister(kSparcF0Register + 10)->kind, 3);
    EXPECT_EQ(cpu.GetRegister(kSparcFccRegister)->kind, 2);
    EXPECT_EQ(cpu.GetRegister(69), nullptr);
    EXPECT_EQ(Sparc::RegisterNumber("fp"), 30);
    EXPECT_EQ(Sparc::RegisterNumber("f10"), kSparcF0Register + 10);
    EXPECT_EQ(Sparc::RegisterNumber("sp"), 14);
    EXPECT_EQ(Sparc::RegisterNumber("l3"), 19);
    EXPECT_EQ(Sparc::RegisterNumber("g7"), 7);

    GrowableArray<CallingConvention *> list;
    list.Append(nullptr);
    EXPECT_TRUE(cpu.GetCallingConventions(list));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(cpu.FindCallingConvention("_cdecl"), list.At(0));
    EXPECT_EQ(cpu.FindCallingConvention("__gccthiscall"), list.At(1));
    EXPECT_EQ(cpu.FindCallingConvention("__linux"), nullptr);
    EXPECT_EQ(cpu.GetDefaultCallingConvention(nullptr), list.At(0));
}

TEST(SparcProcessor, WorkspaceRegistryFindsSparc)
{
    Processor *found = gWorkspace.FindProcessor("Sparc");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, GetSparcProcessor());
    EXPECT_EQ(kProcessorMakers[6](), found);  // seventh in registry order
    EXPECT_EQ(gWorkspace.FindProcessor("sparc"), nullptr);
    EXPECT_EQ(gWorkspace.FindProcessor("SPARC"), nullptr);
    EXPECT_EQ(dynamic_cast<Sparc *>(found), GetSparcProcessor());
}

// --- GenerateCode ---

// "add/32 o0,o0,1; cmp/32!15 flags,o0,5": op name, value byte, flags mask
// when set, operands. Locations: o0, fp, flags; 5, -20, 0x10040
// (hexadecimal above 9); t1 (temporaries counted from the first one of the
// instruction); [t1] in memory; names as they are; ":N" after a location
// whose size is not the usual one (4 for registers, 32 for the rest);
// "?{N}" an operation of no short name (a cast, an intrinsic) with its
// comparison kind or intrinsic number N.
std::string CodeText(const InsnCode &code, int tempBase)
{
    MicroCodeStyle style = MicroCodeStyle::Named([](int reg) {
        return reg >= 0 && reg < kSparcRegisterCount ? std::string(kSparcRegisters[reg].name)
                                     : "reg" + std::to_string(reg);
    });
    style.registerUsualSize = 4;
    style.otherUsualSize = 32;
    style.showCompareKind = true;
    return MicroCodePrinter(style).CodeText(code, tempBase);
}

struct Pools : TranslationPools {
    Pools() : TranslationPools("test.sparc.nodes", "test.sparc.locs") {}
};

// Translates the words at an address (the second word, when given, is the
// delay slot); the micro-code text, or "untranslated", and the InsnCode
// length.
std::string Translate(Sparc &cpu, Pools &pools, uint32_t address, uint32_t word,
                      uint32_t slot, int *length, int bytes = 8)
{
    InsnCode code;
    code.address = Address(address);
    uint8_t buffer[8];
    PutWord(buffer, word);
    PutWord(buffer + 4, slot);
    const int tempBase = gTempCounter;
    bool answer = cpu.GenerateCode(code, buffer, static_cast<uint16_t>(bytes), &pools.nodes,
                                   &pools.locs);
    *length = code.length;
    EXPECT_EQ(answer, code.translated == 1);
    if (!answer) {
        EXPECT_EQ(code.Count(), 0);
        return "untranslated";
    }
    std::string text = CodeText(code, tempBase);
    return text;
}

struct CodeCase {
    uint32_t word;
    const char *text;  // the decoder's text at 0x10000, for the reader
    const char *code;
};

// Single instructions (a nop follows each).
const CodeCase kCodeCases[] = {
    {0x01000000, "nop", "mov/0 0,0"},
    // loads and stores: the second operand is the destination
    {0xD007BFEC, "ld [%fp - 20], %o0", "sub/4 t1:4,i6,0x14; mov/32 o0,[t1]"},
    {0xD027BFEC, "st %o0, [%fp - 20]", "sub/4 t1:4,i6,0x14; mov/32 [t1],o0"},
    {0xD40A0009, "ldub [%o0 + %o1], %o2", "add/4 t1:4,o0,o1; mov/8 o2,[t1]"},
    {0xD2020000, "ld [%o0], %o1", "mov/32 o1,[o0:32]"},
    {0xC02A2004, "stb %g0, [%o0 + 4]", "add/4 t1:4,o0,4; mov/8 [t1],0"},
    {0xD21FBFF8, "ldd [%fp - 8], %o1", "untranslated"},
    {0xD2002010, "ld [%g0 + 16], %o1", "add/4 t1:4,0,0x10; mov/32 o1,[t1]"},
    // V9's movcc (SPARC V8+): a select on the matching branch's condition;
    // mova a move; %xcc and the conditions no branch translates stay
    // assembly. clrx is one 8-byte store of 0; stx and ldx of a register do not
    // translate (the upper half is not in the 32-bit registers).
    {0xBB648018, "movle %icc, %i0, %i5", "sel{32}/32 i5,i0,i5"},
    {0x91666001, "movne %icc, 1, %o0", "sel{28}/32 o0,1,o0"},
    {0x95610009, "movl %fcc0, %o1, %o2", "sel{30}/32 o2,o1,o2"},
    {0x91660009, "mova %icc, %o1, %o0", "mov/32 o0,o1"},
    {0x81648009, "movle %icc, %o1, %g0", "mov/0 0,0"},
    {0xBB649018, "movle %xcc, %i0, %i5", "sel{32}/32 i5,i0,i5"},
    {0x95669009, "movg %xcc, %o1, %o2", "sel{29}/32 o2,o1,o2"},
    {0x95610809, "movl %fcc1, %o1, %o2", "untranslated"},
    {0x91658009, "movneg %icc, %o1, %o0", "untranslated"},
    // movr: a select on the whole register compared with 0 (the compare
    // into a temporary the select reads); rcond 4 is reserved.
    {0x83784402, "movre %g1, %g2, %g1", "cmp/64 t1:8,r1:8,0; sel{27}/64 r1:8,r2:8,r1:8"},
    {0x937A37FB, "movrne %o0, -5, %o1", "cmp/64 t1:8,o0:8,0; sel{28}/64 o1:8,-5,o1:8"},
    {0x957A0C09, "movrlz %o0, %o1, %o2", "cmp/64 t1:8,o0:8,0; sel{30}/64 o2:8,o1:8,o2:8"},
    {0x817A0C09, "movrlz %o0, %o1, %g0", "mov/0 0,0"},
    {0x957A1009, "invalid op3 (0x2f)", "untranslated"},
    {0xC073A048, "stx %g0, [%sp + 72]", "add/4 t1:4,o6,0x48; mov/64 [t1],0"},
    // V9's 64-bit forms in SPARC V8+ programs read and write the whole
    // register (8 bytes); objdump's texts: "stx %o1, [ %sp + 0x48 ]",
    // "ldx [ %o0 + 8 ], %o1", "sllx %o0, 0x20, %o1", "srax %o0, %o2, %o1",
    // "mulx %o0, %o1, %o2", "sdivx %o0, 5, %o2", "udivx %o0, %o1, %o2".
    // sllx by 32 widens the low word first; srlx shifts it unsigned.
    {0xD273A048, "stx %o1, [%sp + 72]", "add/4 t1:4,o6,0x48; mov/64 [t1:8],o1:8"},
    {0xD25A2008, "ldx [%o0 + 8], %o1", "add/4 t1:4,o0,8; mov/64 o1:8,[t1:8]"},
    {0xC05A2008, "ldx [%o0 + 8], %g0", "add/4 t1:4,o0,8; mov/0 0,0"},
    {0x932A3020, "sllx %o0, 32, %o1", "?{60}/8 t1:8,o0; shl/64 o1:8,t1:8,0x20"},
    {0x932A1009, "sllx %o0, %o1, %o1", "shl/64 o1:8,o0:8,o1"},
    {0x93323020, "srlx %o0, 32, %o1", "?{60}/8 t1:8,o0:8; shr/64 o1:8,t1:8,0x20"},
    {0x933A100A, "srax %o0, %o2, %o1", "sar/64 o1:8,o0:8,o2"},
    {0x944A0009, "mulx %o0, %o1, %o2", "mul/64 o2:8,o0:8,o1:8"},
    {0x956A2005, "sdivx %o0, 5, %o2", "div/64 o2:8,o0:8,5"},
    {0x946A0009, "udivx %o0, %o1, %o2",
     "?{60}/8 t1:8,o0:8; ?{60}/8 t2:8,o1:8; div/64 o2:8,t1:8,t2:8"},
    {0x80480000, "mulx %g0, %g0, %g0", "mov/0 0,0"},
    // V9's fmovcc: a select on the flags or fcc, as movcc; objdump writes
    // the same texts
    {0x81AA6042, "fmovdne %icc, %f2, %f0", "sel{28}/64 f0:8,f2:8,f0:8"},
    {0x83AAB023, "fmovsg %xcc, %f3, %f1", "sel{29}/32 f1,f3,f1"},
    {0x8DA90044, "fmovdl %fcc0, %f4, %f6", "sel{30}/64 f6:8,f4:8,f6:8"},
    {0x85AA2021, "fmovsa %icc, %f1, %f2", "mov/32 f2,f1"},
    // umul and smul leave the product's high word in %y, which rd %y
    // reads; udiv divides unsigned numbers (objdump: "umul %o0, %o1, %g0",
    // "smul %g1, %i1, %i1", "udiv %i0, 0xa, %i0", "rd %y, %g2")
    {0x80520009, "umul %o0, %o1, %g0", "?{6}/32 y,o0,o1"},
    {0xB2584019, "smul %g1, %i1, %i1", "?{7}/32 y,r1,i1; mul/32 i1,r1,i1"},
    {0x90720009, "udiv %o0, %o1, %o0", "?{60}/4 t1:4,o0; ?{60}/4 t2:4,o1; div/32 o0,t1:4,t2:4"},
    {0xB076200A, "udiv %i0, 10, %i0", "?{60}/4 t1:4,i0; div/32 i0,t1:4,0xa"},
    {0x85400000, "rd %y, %g2 ! RDY", "mov/32 r2,y"},
    {0x81400000, "rd %y, %g0 ! RDY", "mov/0 0,0"},
    // wr to %y: the high word of the dividend of udiv and sdiv; the other
    // state registers stay assembly
    {0x81800000, "wr %g0, %g0, %y ! WRY", "mov/32 y,0"},
    {0x81806000, "wr %g1, 0, %y ! WRY", "mov/32 y,r1"},
    {0x81822003, "wr %o0, 3, %y ! WRY", "xor/32 y,o0,3"},
    {0x81804002, "wr %g1, %g2, %y ! WRY", "xor/32 y,r1,r2"},
    {0x81880000, "wr %g0, %g0, %psr ! WRPSR", "untranslated"},
    // sethi and the or that completes a constant
    {0x11048D15, "sethi %hi(0x12345400), %o0", "mov/32 o0,0x12345400"},
    {0x01000001, "sethi %hi(0x400), %g0", "mov/0 0,0"},
    {0x90122067, "or %o0, 103, %o0", "or/32 o0,o0,0x67"},
    // or %g0, x, rd is rd = x
    {0x90102005, "or 5, %o0", "mov/32 o0,5"},
    {0x90100009, "or %g0, %o1, %o0", "mov/32 o0,o1"},
    {0x9010200A, "or 10, %o0", "mov/32 o0,0xa"},
    {0x90126005, "or %o1, 5, %o0", "or/32 o0,o1,5"},
    {0x9012400A, "or %o1, %o2, %o0", "or/32 o0,o1,o2"},
    // the two-operand form of the other operations reads rs1 as %g0 too
    {0x90002005, "add 5, %o0", "add/32 o0,0,5"},
    {0x90022001, "add %o0, 1, %o0", "add/32 o0,o0,1"},
    {0x9022000A, "sub %o0, %o2, %o0", "sub/32 o0,o0,o2"},
    {0x905A0009, "smul %o0, %o1, %o0", "?{7}/32 y,o0,o1; mul/32 o0,o0,o1"},
    {0x90520009, "umul %o0, %o1, %o0", "?{6}/32 y,o0,o1; mul/32 o0,o0,o1"},
    {0x900A20FF, "and %o0, 255, %o0", "and/32 o0,o0,0xff"},
    {0x901A0009, "xor %o0, %o1, %o0", "xor/32 o0,o0,o1"},
    {0x932A2002, "sll %o0, 2, %o1", "shl/32 o1,o0,2"},
    {0x93322002, "srl %o0, 2, %o1", "shr/32 o1,o0,2"},
    {0x933A2002, "sra %o0, 2, %o1", "sar/32 o1,o0,2"},
    // a result written to %g0 is dropped
    {0x80022001, "add %o0, 1, %g0", "mov/0 0,0"},
    // subcc sets the flags; into %g0 it is a compare
    {0x80A22005, "subcc %o0, 5, %g0", "cmp/32!15 flags,o0,5"},
    {0x94A20009, "subcc %o0, %o1, %o2", "sub/32!15 o2,o0,o1"},
    {0x80A0200A, "subcc 10, %g0", "cmp/32!15 flags,0,0xa"},
    // the other cc operations set the flags from their result
    {0x908A0009, "andcc %o0, %o1, %o0", "and/32!15 o0,o0,o1; cmp/32!15 flags,o0,0"},
    {0x808A20FF, "andcc %o0, 255, %g0", "and/32!15 t1:4,o0,0xff; cmp/32!15 flags,t1:4,0"},
    {0x90922000, "orcc %o0, 0, %o0", "or/32!15 o0,o0,0; cmp/32!15 flags,o0,0"},
    {0x90822001, "addcc %o0, 1, %o0", "add/32 t1:4,o0,1; ?/32 carry,t1:4,o0; mov/32 o0,t1:4; cmp/32!15 flags,t1:4,0"},
    {0x909A0009, "xorcc %o0, %o1, %o0", "xor/32!15 o0,o0,o1; cmp/32!15 flags,o0,0"},
    // floating-point compares set fcc, which the fbcc branches read
    {0x81AA0AC9, "fcmped %f8, %f9", "cmp{53}/64!15 fcc,f8:8,f9:8"},
    {0x81A80A23, "fcmps %f0, %f3", "cmp{53}/32!15 fcc,f0,f3"},
    {0x81A80823, "fmovsn %fcc1, %f3, %f0", "untranslated"},               // V9's fmovcc, never
    {0x09800002, "fbl 0x00010008", "mov/0 0,0; if/0 0x1e,0x10008,fcc"},
    {0x1D800002, "fbule 0x00010008", "mov/0 0,0; if/0 0x20,0x10008,fcc"},
    // floating-point operations: a double names the even register of its pair
    // conversions are casts (the printer names none), their value the
    // result's bytes; {53} marks a floating-point result
    {0x91A01908, "fitod %f8, %f8", "?{53}/8 f8:8,f8"},
    {0x91A01A48, "fdtoi %f8, %f8", "?/4 f8,f8:8"},
    {0x95A208CA, "fsubd %f8, %f10, %f10", "sub/64 f10:8,f8:8,f10:8"},
    {0x81A00020, "fmovs %f0, %f0", "mov/32 f0,f0"},
    {0x81A00048, "fmovd %f8, %f0", "mov/64 f0:8,f8:8"}, // SPARC V9: the pair moves
    {0x89A000C2, "fnegd %f2, %f4", "sub/64 f4:8,0:8,f2:8"},
    {0x81A00000, "fpop1", "untranslated"},
    // loads and stores of floating-point registers ({53}: the memory side is
    // a floating-point value) and of register pairs
    {0xD51FBFF8, "ldd [%fp - 8], %f10", "sub/4 t1:4,i6,8; mov{53}/64 f10:8,[t1:8]"},
    {0xC1036048, "ld [%o5 + 72], %f0", "add/4 t1:4,o5,0x48; mov{53}/32 f0,[t1]"},
    {0xD5386350, "std %f10, [%g1 + 848]", "add/4 t1:4,r1,0x350; mov{53}/64 [t1:8],f10:8"},
    {0xF03FBFF8, "std %i0, [%fp - 8]", "sub/4 t1:4,i6,8; sub/4 t2:4,i6,4; mov/32 [t1],i0; mov/32 [t2],i1"},
    {0xD01FBFF0, "ldd [%fp - 16], %o0", "sub/4 t1:4,i6,0x10; sub/4 t2:4,i6,0xc; mov/32 o0,[t1]; mov/32 o1,[t2]"},
    {0xD01EE360, "ldd [%i3 + 864], %o0", "add/4 t1:4,i3,0x360; add/4 t2:4,i3,0x364; mov/32 o0,[t1]; mov/32 o1,[t2]"},
    {0xD21FBFF8, "ldd [%fp - 8], %o1", "untranslated"},  // no pair: an odd register
    {0xC1080000, "ld [%g0], %fsr", "untranslated"},
    // the carry of the last compare: addx and subx
    {0x90402000, "addx 0, %o0", "?/32 o0,flags,0"},
    {0x84603FFF, "subx -1, %g2", "?/32 r2,flags,0"},
    // differences with it: C = flags <u 0; T = b + C; rd = a - T; a sum
    // with it adds the carry that addcc leaves in its own register (its
    // flags say only how the sum compares with 0)
    {0x90420009, "addx %o0, %o1, %o0", "add/32 t1:4,o1,carry; add/32 o0,o0,t1:4"},
    {0x90402001, "addx 1, %o0", "add/32 t1:4,1,carry; mov/32 o0,t1:4"},
    {0xB2864019, "addcc %i1, %i1, %i1",
     "add/32 t1:4,i1,i1; ?/32 carry,t1:4,i1; mov/32 i1,t1:4; cmp/32!15 flags,t1:4,0"},
    {0x80820009, "addcc %o0, %o1, %g0", "add/32 t1:4,o0,o1; ?/32 carry,t1:4,o0; cmp/32!15 flags,t1:4,0"},
    {0x94620009, "subx %o0, %o1, %o2", "?/32 t1:4,flags,0; add/32 t2:4,o1,t1:4; sub/32 o2,o0,t2:4"},
    {0x90622000, "subx %o0, 0, %o0", "?/32 t1:4,flags,0; sub/32 o0,o0,t1:4"},
    {0x80420009, "addx %o0, %o1, %g0", "mov/0 0,0"},
    // andn, orn, xnor: the second source complemented (a constant in place)
    {0x942A0009, "andn %o0, %o1, %o2", "?/32 t1:4,o1; and/32 o2,o0,t1:4"},
    {0x902A2007, "andn %o0, 7, %o0", "and/32 o0,o0,-8"},
    {0x94320009, "orn %o0, %o1, %o2", "?/32 t1:4,o1; or/32 o2,o0,t1:4"},
    {0x94300009, "orn %g0, %o1, %o2", "?/32 o2,o1"},
    {0x943A0009, "xnor %o0, %o1, %o2", "?/32 t1:4,o1; xor/32 o2,o0,t1:4"},
    {0x82387FF9, "xnor %g1, -7, %g1", "xor/32 r1,r1,6"},
    {0x923A4000, "xnor %o1, %g0, %o1", "?/32 o1,o1"},  // not
    {0x82380001, "xnor %g0, %g1, %g1", "?/32 r1,r1"},
    {0x80AA0009, "andncc %o0, %o1, %g0", "?/32 t2:4,o1; and/32!15 t1:4,o0,t2:4; cmp/32!15 flags,t1:4,0"},
    {0x90BA2000, "xnorcc %o0, 0, %o0", "xor/32!15 o0,o0,-1; cmp/32!15 flags,o0,0"},
    {0x0F800002, "fbu 0x00010008", "untranslated"},
    {0x11800002, "fba 0x00010008", "mov/0 0,0; goto/0 0x10008"},
    // ba,a and fba,a never run their slot: 4 bytes
    {0x30800004, "ba 0x00010010", "goto/0 0x10010"},
    {0x31800004, "fba 0x00010010", "goto/0 0x10010"},
    // the frame opens with save: fp = sp; sp = sp + x
    {0x9DE3BFA0, "save %sp, -96, %sp", "mov/32 i6,o6; add/32 o6,o6,-0x60"},
    {0x9DE3800C, "save %sp, %o4, %sp", "mov/32 i6,o6; add/32 o6,o6,o4"},
    {0x9DE2BFA0, "save %o2, -96, %sp", "untranslated"},
    // not translated
    {0x81E80000, "restore %g0, %g0, %g0", "mov/32 o6,i6"},  // the window restore
    {0x91EA2001, "restore %o0, 1, %o0", "untranslated"},
    {0x91020009, "taddcc %o0, %o1, %o0", "untranslated"},
    {0x0C800002, "bneg 0x00010008", "untranslated"},
    {0x81700000, "invalid op3 (0x2e)", "untranslated"},
    // V9's return (V8's rett opcode): the window restore, then the return
    {0x81CC4000, "rett [%l1 + %g0]", "mov/0 0,0; mov/32 o6,i6; ret/0"},
    {0x00000000, "!UNIMP", "untranslated"},
};

TEST(SparcProcessor, GenerateCodeTable)
{
    Sparc cpu;
    Pools pools;
    for (const CodeCase &c : kCodeCases) {
        char text[128];
        Address at(0x10000);
        uint8_t bytes[4];
        PutWord(bytes, c.word);
        cpu.Disassemble(bytes, at, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        int length = 0;
        EXPECT_EQ(Translate(cpu, pools, 0x10000, c.word, 0x01000000, &length), c.code) << c.text;
        Instruction insn;
        insn.address = at;
        memcpy(insn.bytes, bytes, 4);
        PutWord(insn.bytes + 4, 0x01000000);
        cpu.DecodeInsn(insn);
        EXPECT_EQ(length, insn.length) << c.text;
    }
}

struct PairCase {
    uint32_t word;
    uint32_t slot;
    const char *text;  // both texts at 0x10000
    const char *code;
};

// Transfers with their delay slots: 8 bytes each, the slot first.
const PairCase kPairCases[] = {
    {0x40000010, 0x90102005, "call 0x00010040; or 5, %o0", "mov/32 o0,5; call/0 0x10040"},
    {0x40000010, 0x01000000, "call 0x00010040; nop", "mov/0 0,0; call/0 0x10040"},
    {0x40000010, 0x81E80000, "call 0x00010040; restore (a tail call)", "mov/32 o6,i6; call/0 0x10040"},
    {0x81C7E008, 0x81E80000, "jmpl %i7 + 8, %g0; restore", "mov/32 o6,i6; ret/0"},
    {0x81C7E008, 0x91EA2001, "jmpl %i7 + 8, %g0; restore %o0, 1, %o0",
     "add/32 i0,o0,1; mov/32 o6,i6; ret/0"},
    {0x81C7E008, 0x91E82000, "jmpl %i7 + 8, %g0; restore 0, %o0", "mov/32 i0,0; mov/32 o6,i6; ret/0"},
    {0x81C7E008, 0x83E8000A, "jmpl %i7 + 8, %g0; restore %g0, %o2, %g1", "mov/32 r1,o2; mov/32 o6,i6; ret/0"},
    {0x81C3E008, 0x90102001, "jmpl %o7 + 8, %g0; or 1, %o0", "mov/32 o0,1; ret/0"},
    // the jump address is taken before the slot runs
    {0x9FC04000, 0x82102000, "jmpl %g1 + %g0, %o7; or 0, %g1",
     "add/32 t1,r1,0; mov/32 r1,0; call/0 t1"},
    {0x81C06008, 0x01000000, "jmpl %g1 + 8, %g0; nop", "add/32 t1,r1,8; mov/0 0,0; goto/0 t1"},
    {0x10800004, 0x90022001, "ba 0x00010010; add %o0, 1, %o0",
     "add/32 o0,o0,1; goto/0 0x10010"},
    {0x12800003, 0x90022001, "bne 0x0001000c; add %o0, 1, %o0",
     "add/32 o0,o0,1; if/0 0x1c,0x1000c,flags"},
    {0x02800003, 0x01000000, "be; nop", "mov/0 0,0; if/0 0x1b,0x1000c,flags"},
    {0x14800003, 0x01000000, "bg", "mov/0 0,0; if/0 0x1d,0x1000c,flags"},
    {0x18800003, 0x01000000, "bgu", "mov/0 0,0; if/0 0x3b,0x1000c,flags"},
    {0x06800003, 0x01000000, "bl", "mov/0 0,0; if/0 0x1e,0x1000c,flags"},
    {0x0A800003, 0x01000000, "bcs", "mov/0 0,0; if/0 0x3c,0x1000c,flags"},
    {0x16800003, 0x01000000, "bge", "mov/0 0,0; if/0 0x1f,0x1000c,flags"},
    {0x1A800003, 0x01000000, "bcc", "mov/0 0,0; if/0 0x3d,0x1000c,flags"},
    {0x04800003, 0x01000000, "ble", "mov/0 0,0; if/0 0x20,0x1000c,flags"},
    {0x08800003, 0x01000000, "bleu", "mov/0 0,0; if/0 0x3e,0x1000c,flags"},
    {0x12BFFFFF, 0x01000000, "bne backwards", "mov/0 0,0; if/0 0x1c,0xfffc,flags"},
    // a slot that sets the flags: the branch tests the flags from before it
    {0x12800003, 0x80A22005, "bne 0x0001000c; subcc %o0, 5, %g0",
     "mov/32 t1:4,flags; cmp/32!15 flags,o0,5; if/0 0x1c,0x1000c,t1:4"},
    // an annulled conditional branch: the slot runs on the taken path only,
    // its writes made selects on the branch's condition
    {0x32800003, 0x01000000, "bne,a 0x0001000c; nop", "if/0 0x1c,0x1000c,flags"},
    {0x32800003, 0x90022001, "bne,a 0x0001000c; add %o0, 1, %o0",
     "add/32 t1:4,o0,1; sel{28}/32 o0,t1:4,o0; if/0 0x1c,0x1000c,flags"},
    // a store in the slot is guarded: the path that does not branch skips
    // it (a select would read and write the place there too)
    {0x22800003, 0xD027BFEC, "be,a 0x0001000c; st %o0, [%fp - 20]",
     "if/0 0x1c,0x10008,flags; sub/4 t1:4,i6,0x14; mov/32 [t1],o0; if/0 0x1b,0x1000c,flags"},
    {0x32800003, 0xC02A0000, "bne,a 0x0001000c; stb %g0, [%o0]",
     "if/0 0x1b,0x10008,flags; mov/8 [o0:32],0; if/0 0x1c,0x1000c,flags"},
    {0x32800002, 0xC02A0000, "bne,a 0x00010008 (past the slot); stb %g0, [%o0]",
     "if/0 0x1b,0x10008,flags; mov/8 [o0:32],0"},
    {0x36BFFFFE, 0xC4290001, "bge,a 0x0000fff8; stb %g2, [%g4 + %g1]",
     "if/0 0x1e,0x10008,flags; add/4 t1:4,r4,r1; mov/8 [t1],r2; if/0 0x1f,0xfff8,flags"},
    {0x26800003, 0xD007BFEC, "bl,a 0x0001000c; ld [%fp - 20], %o0",
     "sub/4 t1:4,i6,0x14; mov/32 t2:4,[t1]; sel{30}/32 o0,t2:4,o0; if/0 0x1e,0x1000c,flags"},
    {0x32800003, 0x90100000, "bne,a 0x0001000c; or 0, %o0 (a write of %g0 stays)",
     "mov/32 t1:4,0; sel{28}/32 o0,t1:4,o0; if/0 0x1c,0x1000c,flags"},
    // a slot without a translation, or one that sets the flags: assembly
    {0x32800003, 0x91020009, "bne,a 0x0001000c; taddcc",
     "asm/4 @0x10004:4; if/0 0x1c,0x1000c,flags"},
    {0x32800003, 0x80A22005, "bne,a 0x0001000c; subcc %o0, 5, %g0",
     "asm/4 @0x10004:4; if/0 0x1c,0x1000c,flags"},
    {0x32800003, 0x10800004, "bne,a; ba", "asm/4 @0x10004:4; if/0 0x1c,0x1000c,flags"},
    {0x32800003, 0x9DE3BFA0, "bne,a; save",
     "mov/32 t1:4,o6; add/32 t2:4,o6,-0x60; sel{28}/32 i6,t1:4,i6; sel{28}/32 o6,t2:4,o6; if/0 0x1c,0x1000c,flags"},
    // slots without a translation become assembly; the transfer stays
    {0x40000010, 0x91020009, "call; taddcc", "asm/4 @0x10004:4; call/0 0x10040"},
    // the address computation is made before the slot
    {0x81C06008, 0x91020009, "jmpl %g1 + 8, %g0; taddcc",
     "add/32 t1,r1,8; asm/4 @0x10004:4; goto/0 t1"},
    {0x40000010, 0x40000020, "call; call", "asm/4 @0x10004:4; call/0 0x10040"},
    {0x12800003, 0x10800004, "bne; ba", "asm/4 @0x10004:4; if/0 0x1c,0x1000c,flags"},
    {0x10800004, 0x91020009, "ba; taddcc", "asm/4 @0x10004:4; goto/0 0x10010"},
    {0x81C7E008, 0xA1E80000, "jmpl %i7 + 8, %g0; restore %g0, %g0, %l0",
     "asm/4 @0x10004:4; ret/0"},
    // V9's return (the decoder's rett) restores the window before its slot
    // runs: the slot names the caller's registers, %oN the returning
    // procedure's %iN and %sp its %fp; a slot naming the caller's locals
    // or ins stays assembly
    {0x81CC4000, 0x01000000, "rett [%l1 + %g0]; nop", "mov/0 0,0; mov/32 o6,i6; ret/0"},
    {0x81CFE008, 0x90034008, "return %i7 + 8; add %o5, %o0, %o0", "add/32 i0,i5,i0; mov/32 o6,i6; ret/0"},
    {0x81CFE008, 0xD003A044, "return %i7 + 8; ld [%sp + 68], %o0",
     "add/4 t1:4,i6,0x44; mov/32 i0,[t1]; mov/32 o6,i6; ret/0"},
    {0x81CFE008, 0x90100010, "return %i7 + 8; mov %l0, %o0", "asm/4 @0x10004:4; mov/32 o6,i6; ret/0"},
    // V9: the predicted branches are the same branches; a branch on a
    // register compares it with 0, read before a slot that writes it
    {0x10680000, 0x01000000, "ba %xcc, 0x00010000 (to itself)", "mov/0 0,0; goto/0 0x10000"},
    {0x12480003, 0x90022001, "bne %icc, 0x0001000c; add %o0, 1, %o0", "add/32 o0,o0,1; if/0 0x1c,0x1000c,flags"},
    {0x13600003, 0x01000000, "fbe %fcc2, 0x0001000c", "mov/0 0,0; if/0 0x1b,0x1000c,fcc"},
    {0x02C20003, 0x92022001, "brz %o0, 0x0001000c; add %o0, 1, %o1", "add/32 o1,o0,1; if/0 0x1b,0x1000c,o0"},
    {0x0EC60003, 0xB0062001, "brgez %i0, 0x0001000c; add %i0, 1, %i0",
     "mov/32 t1:4,i0; add/32 i0,i0,1; if/0 0x1f,0x1000c,t1:4"},
    {0x22C20003, 0x90022001, "brz,a %o0; add %o0, 1, %o0", "asm/4 @0x10004:4; if/0 0x1b,0x1000c,o0"},
};

TEST(SparcProcessor, GenerateCodePutsTheDelaySlotFirst)
{
    Sparc cpu;
    Pools pools;
    for (const PairCase &c : kPairCases) {
        int length = 0;
        EXPECT_EQ(Translate(cpu, pools, 0x10000, c.word, c.slot, &length), c.code) << c.text;
        EXPECT_EQ(length, 8) << c.text;
        // the same 8 bytes as DecodeInsn
        Instruction insn;
        insn.address = Address(0x10000);
        PutWord(insn.bytes, c.word);
        PutWord(insn.bytes + 4, c.slot);
        cpu.DecodeInsn(insn);
        EXPECT_EQ(insn.length, 8) << c.text;
    }
}

TEST(SparcProcessor, CallOfAStructReturnCoversItsSizeWord)
{
    // call 0x10040; nop; then the third word: the unimp size word of a
    // struct-returning call (the callee returns past it) makes the call 12
    // bytes; "unimp 0" after a call that never returns, a jump table's
    // address or an instruction leave it 8; so does a missing third word.
    const struct {
        uint32_t third;
        int bytes;
        int length;
    } cases[] = {
        {0x00000008, 12, 12}, {0x00000FFF, 12, 12}, {0x00000000, 12, 8},
        {0x000102B0, 12, 8},  {0x01000000, 12, 8},  {0x00000008, 8, 8},
    };
    Sparc cpu;
    Pools pools;
    for (const auto &c : cases) {
        uint8_t bytes[12];
        PutWord(bytes, 0x40000010);
        PutWord(bytes + 4, 0x01000000);
        PutWord(bytes + 8, c.third);
        Instruction insn;
        insn.address = Address(0x10000);
        memcpy(insn.bytes, bytes, static_cast<size_t>(c.bytes));
        cpu.DecodeInsn(insn);
        EXPECT_EQ(insn.length, c.length) << std::hex << c.third;
        EXPECT_EQ(insn.flags, C | D) << std::hex << c.third;
        InsnCode code;
        code.address = Address(0x10000);
        ASSERT_TRUE(cpu.GenerateCode(code, bytes, static_cast<uint16_t>(c.bytes), &pools.nodes, &pools.locs));
        EXPECT_EQ(code.length, c.length) << std::hex << c.third;
        EXPECT_EQ(CodeText(code, gTempCounter), "mov/0 0,0; call/0 0x10040") << std::hex << c.third;
    }
    EXPECT_EQ(cpu.GetMaxInsnLength(), 12);
}

TEST(SparcProcessor, GenerateCodeWithShortInput)
{
    Sparc cpu;
    Pools pools;
    int length = 0;
    // a transfer without its slot's bytes: the slot stays assembly
    EXPECT_EQ(Translate(cpu, pools, 0x10000, 0x40000010, 0, &length, 4), "asm/4 @0x10004:4; call/0 0x10040");
    EXPECT_EQ(length, 8);
    EXPECT_EQ(Translate(cpu, pools, 0x10000, 0x90102005, 0, &length, 4), "mov/32 o0,5");
    EXPECT_EQ(length, 4);
    EXPECT_EQ(Translate(cpu, pools, 0x10000, 0x90102005, 0, &length, 3), "untranslated");
    EXPECT_EQ(length, 4);
    InsnCode code;
    EXPECT_FALSE(cpu.GenerateCode(code, nullptr, 8, &pools.nodes, &pools.locs));
    EXPECT_EQ(code.length, 4);
    // no pools: nothing is made
    uint8_t bytes[8];
    PutWord(bytes, 0x90102005);
    EXPECT_FALSE(cpu.GenerateCode(code, bytes, 8, nullptr, nullptr));
    EXPECT_EQ(code.Count(), 0);
}

TEST(SparcProcessor, RandomWordsNeverCrash)
{
    Sparc cpu;
    Pools pools;
    std::mt19937 rng(25);
    for (int i = 0; i < 20000; ++i) {
        uint8_t bytes[8];
        PutWord(bytes, rng());
        PutWord(bytes + 4, rng());
        InsnCode code;
        code.address = Address(rng());
        bool answer = cpu.GenerateCode(code, bytes, 8, &pools.nodes, &pools.locs);
        EXPECT_EQ(answer, code.translated == 1);
        ASSERT_TRUE(code.length == 4 || code.length == 8);
        Instruction insn;
        insn.address = code.address;
        memcpy(insn.bytes, bytes, 8);
        cpu.DecodeInsn(insn);
        ASSERT_EQ(insn.length, code.length) << insn.text;
    }
}

} // namespace
