// The PowerPC processor through the Processor interface: decoding into the
// instruction record, disassembly, registers, conventions and the
// translation of instructions into micro-instructions.
#include "processors/ppc/PPCProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "foundation/PoolAllocator.h"
#include "ircore/ExprNodeKind.h"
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

struct DecodeCase {
    uint32_t address;
    uint32_t word;
    const char *text;
    const char *mnemonic;
    bool answer;
    uint32_t flags;
    uint64_t target;
};

constexpr uint32_t J = kInsnJump, C = kInsnCall, R = kInsnReturn, Q = kInsnConditional,
                   D = kInsnDirect, I = kInsnIndirect;

const DecodeCase kDecodeCases[] = {
    {0x1000, 0x4E800020, "blr ", "blr", true, R, 0},
    {0x1000, 0x48000010, "b 0x1010", "b", true, J | D, 0x1010},
    {0x1000, 0x4182000C, "bc eq,0x100c", "bc", true, J | D | Q, 0x100c},
    {0x1000, 0x4186000C, "bc cr1,eq,0x100c", "bc", true, J | D | Q, 0x100c},
    {0x1000, 0x4080000C, "bc ge,0x100c", "bc", true, J | D | Q, 0x100c},
    {0x2000, 0x48000011, "bl 0x2010", "bl", true, C | D, 0x2010},
    {0x1000, 0x4E800421, "blctr ", "blctr", false, 0, 0},
    {0, 0x48000008, "b 8", "b", true, J | D, 8},
    // a backward branch near 0 wraps at 32 bits
    {8, 0x4BFFFFF0, "b 0xfffffff8", "b", true, J | D, 0xfffffff8},
    // the address is taken as 32 bits
    {0x1000, 0x4BFFFFF1, "bl 0xff0", "bl", true, C | D, 0xff0},
    // bctr and ba are jumps
    {0x1000, 0x4E800420, "bctr ", "bctr", true, J | I, 0},
    {0x1000, 0x48000102, "ba 0x100", "ba", true, J | D, 0x100},
    // bdnz and bdz are conditional jumps: the loop's back edge is kept
    {0x1000, 0x4200FFF8, "bdnz 0xff8", "bdnz", true, J | D | Q, 0xff8},
    {0x1000, 0x42400010, "bdz 0x1010", "bdz", true, J | D | Q, 0x1010},
    {0x1000, 0x4183000C, "bc so,0x100c", "bc", false, 0, 0},
    {0x1000, 0x38610010, "addi r3,r1,0x10", "addi", false, 0, 0},
    {0x1000, 0x00000000, "?", "?", false, 0, 0},
};

TEST(PPCProcessor, DecodeInsnFillsTheRecord)
{
    PPCProcessor cpu;
    for (const DecodeCase &c : kDecodeCases) {
        Instruction insn;
        insn.address = Address(c.address);
        PutWord(insn.bytes, c.word);
        EXPECT_EQ(cpu.DecodeInsn(insn), c.answer) << c.text;
        EXPECT_STREQ(insn.text, c.text);
        EXPECT_STREQ(insn.mnemonic, c.mnemonic) << c.text;
        EXPECT_EQ(insn.length, 4) << c.text;
        EXPECT_EQ(insn.mode, 32) << c.text;
        EXPECT_EQ(insn.flags, c.flags) << c.text;
        EXPECT_EQ(insn.target.Value(), c.target) << c.text;
    }
}

TEST(PPCProcessor, DecodeInsnSplitsOperandsAndKeepsNoStaleTarget)
{
    PPCProcessor cpu;
    Instruction insn;
    insn.address = Address(0x2000);
    PutWord(insn.bytes, 0x48000011);  // bl 0x2010
    ASSERT_TRUE(cpu.DecodeInsn(insn));
    ASSERT_EQ(insn.target.Value(), 0x2010u);
    // the same record, a word that is no branch
    PutWord(insn.bytes, 0x80010014);
    EXPECT_FALSE(cpu.DecodeInsn(insn));
    EXPECT_STREQ(insn.text, "lwz r0,0x14(r1)");
    EXPECT_EQ(insn.flags, 0u);
    EXPECT_EQ(insn.target.Value(), 0u);
    ASSERT_EQ(insn.OperandCount(), 2);
    EXPECT_STREQ(insn.operands[0], "r0");
    EXPECT_STREQ(insn.operands[1], "0x14(r1)");
    // an address above 32 bits is taken modulo 2^32
    insn.address = Address(0x100001000ull);
    PutWord(insn.bytes, 0x48000010);
    EXPECT_TRUE(cpu.DecodeInsn(insn));
    EXPECT_EQ(insn.target.Value(), 0x1010u);
}

TEST(PPCProcessor, DisassembleCopiesUpToTheBufferSize)
{
    PPCProcessor cpu;
    uint8_t bytes[4];
    PutWord(bytes, 0x80010014);
    Address at(0x1000);
    char text[128];
    EXPECT_EQ(cpu.Disassemble(bytes, at, text, sizeof text), 4);
    EXPECT_STREQ(text, "lwz r0,0x14(r1)");
    char small[6];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(cpu.Disassemble(bytes, at, small, sizeof small), 4);
    EXPECT_STREQ(small, "lwz r");
    PutWord(bytes, 0x4BFFFFF0);
    at = Address(8);
    EXPECT_EQ(cpu.Disassemble(bytes, at, text, sizeof text), 4);
    EXPECT_STREQ(text, "b 0xfffffff8");
    EXPECT_EQ(cpu.Disassemble(nullptr, at, text, sizeof text), 4);
    EXPECT_STREQ(text, "?");
    EXPECT_EQ(cpu.Disassemble(bytes, at, nullptr, 0), 4);
}

TEST(PPCProcessor, PropertiesAndRegisters)
{
    PPCProcessor cpu;
    EXPECT_STREQ(cpu.name.Text(), "PowerPC");
    cpu.SetName("other");
    EXPECT_STREQ(cpu.name.Text(), "PowerPC");
    EXPECT_EQ(cpu.property1, 1);
    EXPECT_EQ(cpu.defaultInsnLength, 4);
    EXPECT_EQ(cpu.property3, 1);
    EXPECT_EQ(cpu.property4, 4);
    EXPECT_EQ(cpu.pointerSize, 4);
    EXPECT_EQ(cpu.GetInsnAlignment(), 4);
    EXPECT_EQ(cpu.GetMinInsnLength(), 4);
    EXPECT_EQ(cpu.GetMaxInsnLength(), 4);
    EXPECT_EQ(cpu.GetPCRegister(), 32);
    EXPECT_EQ(cpu.GetSPRegister(), 1);
    EXPECT_EQ(cpu.GetFPRegister(), 31);
    Location ret;
    ret.kind = kLocConstant;
    ret.value = 7;
    EXPECT_TRUE(cpu.GetReturnLocation(ret));
    EXPECT_EQ(ret.kind, uint32_t(kLocRegister));
    EXPECT_EQ(ret.reg, 3);  // the result register, not r0
    EXPECT_EQ(ret.value, 0);

    ASSERT_EQ(cpu.GetRegisterCount(), 76);  // filled from the start
    ASSERT_TRUE(cpu.InitRegisters(cpu.registers));
    ASSERT_EQ(cpu.GetRegisterCount(), 76);  // made afresh, not doubled
    struct {
        int number;
        const char *name;
        uint32_t flags;
    } rows[] = {{0, "r0", 0}, {1, "r1", kRegStackPointer}, {31, "r31", 0},
                {32, "pc", kRegProgramCounter}, {33, "flags", kRegFlags}, {34, "lr", 0},
                {35, "ctr", 0}};
    for (const auto &row : rows) {
        Register *reg = cpu.GetRegister(row.number);
        ASSERT_NE(reg, nullptr) << row.name;
        EXPECT_STREQ(reg->name.Text(), row.name);
        EXPECT_EQ(reg->number, row.number);
        EXPECT_EQ(reg->flags, row.flags) << row.name;
        EXPECT_EQ(reg->width, 32);
        EXPECT_EQ(reg->kind, 2);
        EXPECT_EQ(reg->mask, uint64_t(1) << row.number);
        EXPECT_EQ(reg->alias, nullptr);
    }
    // The carry and the floating-point registers follow: f0-f31, kind 3.
    EXPECT_STREQ(cpu.GetRegister(kPPCRegCarry)->name.Text(), "ca");
    ASSERT_NE(cpu.GetRegister(kPPCRegF0 + 31), nullptr);
    EXPECT_STREQ(cpu.GetRegister(kPPCRegF0 + 31)->name.Text(), "f31");
    EXPECT_EQ(cpu.GetRegister(kPPCRegF0 + 31)->kind, 3);
    EXPECT_EQ(cpu.GetRegister(kPPCRegF0 + 31)->width, 64);
    EXPECT_EQ(cpu.GetRegister(76), nullptr);
    EXPECT_EQ(cpu.GetRegister(-1), nullptr);
    EXPECT_EQ(PPCProcessor::RegisterNumber("ctr"), 35);
    EXPECT_EQ(PPCProcessor::RegisterNumber("lr"), 34);
    EXPECT_EQ(PPCProcessor::RegisterNumber("12,"), 12);
    EXPECT_EQ(PPCProcessor::RegisterNumber("x"), 0);
    EXPECT_EQ(PPCProcessor::FindRegister("%r1"), 1);
    EXPECT_EQ(PPCProcessor::FindRegister("flags"), 33);
    EXPECT_EQ(PPCProcessor::FindRegister("r32"), -1);
}

TEST(PPCProcessor, ConventionsMadeWithTheProcessor)
{
    PPCProcessor cpu;
    cpu.CreateConventions();  // a second call makes no second set
    GrowableArray<CallingConvention *> list;
    list.Append(nullptr);
    EXPECT_TRUE(cpu.GetCallingConventions(list));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_STREQ(list[0]->name.Text(), "_cdecl");
    EXPECT_STREQ(list[1]->name.Text(), "__thiscall");
    EXPECT_STREQ(list[2]->name.Text(), "__gccthiscall");
    EXPECT_EQ(cpu.FindCallingConvention("__thiscall"), list[1]);
    EXPECT_EQ(cpu.FindCallingConvention("__gccthiscall"), list[2]);
    EXPECT_EQ(cpu.GetDefaultCallingConvention(nullptr), list[0]);
    ParamState state;
    EXPECT_TRUE(list[0]->NextArgLocation(state, nullptr, nullptr));
    EXPECT_FALSE(list[1]->NextArgLocation(state, nullptr, nullptr));
}

TEST(PPCProcessor, WorkspaceRegistryFindsPowerPC)
{
    Processor *found = gWorkspace.FindProcessor("PowerPC");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, GetPPCProcessor());
    EXPECT_EQ(kProcessorMakers[4](), found);  // fifth in registry order
    EXPECT_STREQ(found->name.Text(), "PowerPC");
    EXPECT_EQ(gWorkspace.FindProcessor("powerpc"), nullptr);
    EXPECT_EQ(gWorkspace.FindProcessor("PowerPC "), nullptr);
    // the registered object is the PowerPC processor class itself
    EXPECT_EQ(dynamic_cast<PPCProcessor *>(found), GetPPCProcessor());
}

// --- GenerateCode ---

// "add/32 r3,r1,0x10; cmp/32!15 flags,r3,0": op name, value byte, flags
// mask when set, operands. Locations: r3, flags, lr; 0x10, -0x20, 5
// (decimal up to 9); t1 (temporaries counted from the first one of the
// instruction); [t1] in memory; names as they are.
std::string CodeText(const InsnCode &code, int tempBase, bool kinds = false)
{
    MicroCodeStyle style = MicroCodeStyle::Named([](int reg) {
        return reg >= 0 && reg < kPPCRegisterCount ? std::string(kPPCRegisterTable[reg].name)
                                     : "reg" + std::to_string(reg);
    });
    style.showCompareKind = kinds;
    return MicroCodePrinter(style).CodeText(code, tempBase);
}

struct Pools : TranslationPools {
    Pools() : TranslationPools("test.ppc.nodes", "test.ppc.locs") {}
};

// Translates one word at an address; the micro-code text, or "untranslated".
std::string Translate(PPCProcessor &cpu, Pools &pools, uint32_t address, uint32_t word,
                      InsnCode *keep = nullptr)
{
    InsnCode local;
    InsnCode &code = keep ? *keep : local;
    code.address = Address(address);
    uint8_t bytes[4];
    PutWord(bytes, word);
    const int tempBase = gTempCounter;
    bool answer = cpu.GenerateCode(code, bytes, 4, &pools.nodes, &pools.locs);
    EXPECT_EQ(code.length, 4);
    EXPECT_EQ(answer, code.translated == 1);
    if (!answer) {
        EXPECT_EQ(code.Count(), 0);
        return "untranslated";
    }
    std::string text = CodeText(code, tempBase);
    return text;
}

struct CodeCase {
    uint32_t address;
    uint32_t word;
    const char *text;  // the decoder's text, for the reader
    const char *code;
};

const CodeCase kCodeCases[] = {
    // moves, loads and stores; memory operands add their address into a temporary
    {0, 0x38610010, "addi r3,r1,0x10", "add/32 r3,r1,0x10"},
    {0, 0x3860FFFF, "li r3,-1", "mov/32 r3,-1"},
    {0, 0x3C60FFFF, "lis r3,0xffff0000", "mov/32 r3,-0x10000"},
    {0, 0x7C7F1B78, "mr r31,r3", "mov/32 r31,r3"},
    {0, 0x7C0802A6, "mfspr r0,lr", "mov/32 r0,lr"},
    {0, 0x7C0803A6, "mtspr lr,r0", "mov/32 lr,r0"},
    {0, 0x7D2903A6, "mtspr ctr,r9", "mov/32 ctr,r9"},
    {0, 0x7C6102A6, "mfspr r3,xer", "mov/32 r3,xer"},
    {0, 0x80010014, "lwz r0,0x14(r1)", "add/32 t1,r1,0x14; mov/32 r0,[t1]"},
    {0, 0x80640000, "lwz r3,0(r4)", "add/32 t1,r4,0; mov/32 r3,[t1]"},
    {0, 0x80600010, "lwz r3,0x10(0)", "add/32 t1,0,0x10; mov/32 r3,[t1]"},
    {0, 0x8864FFFF, "lbz r3,-1(r4)", "add/32 t1,r4,-1; mov/8 r3,[t1]"},
    {0, 0xA064FFE0, "lhz r3,-0x20(r4)", "add/32 t1,r4,-0x20; mov/16 r3,[t1]"},
    {0, 0x90640010, "stw r3,0x10(r4)", "add/32 t1,r4,0x10; mov/32 [t1],r3"},
    {0, 0x98640010, "stb r3,0x10(r4)", "add/32 t1,r4,0x10; mov/8 [t1],r3"},
    // sign extension keeps the low byte or halfword only
    {0, 0x7C830774, "extsb r3,r4", "shl/32 t1,r4,0x18; sar/32 r3,t1,0x18"},
    {0, 0x7C830734, "extsh r3,r4", "shl/32 t1,r4,0x10; sar/32 r3,t1,0x10"},
    // stwu r1 on itself allocates the frame; other stores and loads with
    // update also set rA to the address
    {0, 0x9421FFE0, "stwu r1,-0x20(r1)", "add/32 r1,r1,-0x20"},
    {0, 0x94A5FFFC, "stwu r5,-4(r5)", "add/32 t1,r5,-4; mov/32 [t1],r5; mov/32 r5,t1"},
    {0, 0x9C640001, "stbu r3,1(r4)", "add/32 t1,r4,1; mov/8 [t1],r3; mov/32 r4,t1"},
    {0, 0xA4640002, "lhzu r3,2(r4)", "add/32 t1,r4,2; mov/16 r3,[t1]; mov/32 r4,t1"},
    {0, 0xAC640002, "lhau r3,2(r4)", "add/32 t1,r4,2; mov/16 r3,[t1]; mov/32 r4,t1"},
    // lha sign-extends the halfword that lhz zero-extends
    {0, 0xA9430000, "lha r10,0(r3)", "add/32 t1,r3,0; mov/16 r10,[t1]"},
    {0, 0x95230008, "stwu r9,8(r3)", "add/32 t1,r3,8; mov/32 [t1],r9; mov/32 r3,t1"},
    {0, 0x85230004, "lwzu r9,4(r3)", "add/32 t1,r3,4; mov/32 r9,[t1]; mov/32 r3,t1"},
    // indexed forms address rA + rB; rA r0 reads as 0
    {0, 0x7C64282E, "lwzx r3,r4,r5", "add/32 t1,r4,r5; mov/32 r3,[t1]"},
    {0, 0x7C60282E, "lwzx r3,r0,r5", "add/32 t1,0,r5; mov/32 r3,[t1]"},
    {0, 0x7C6429AE, "stbx r3,r4,r5", "add/32 t1,r4,r5; mov/8 [t1],r3"},
    {0, 0x7C64292E, "stwx r3,r4,r5", "add/32 t1,r4,r5; mov/32 [t1],r3"},
    {0, 0x7C642AAE, "lhax r3,r4,r5", "add/32 t1,r4,r5; mov/16 r3,[t1]"},
    {0, 0x7C64286E, "lwzux r3,r4,r5", "add/32 t1,r4,r5; mov/32 r3,[t1]; mov/32 r4,t1"},
    {0, 0x7C21016E, "stwux r1,r1,r0", "add/32 t1,r1,r0; mov/32 [t1],r1; mov/32 r1,t1"},
    // rA r0 is no valid form with update
    {0, 0x7C60286E, "lwzux r3,r0,r5", "untranslated"},
    // lmw and stmw move every register from rD up to r31
    {0, 0xBBA1FFF4, "lmw r29,-0xc(r1)",
     "add/32 t1,r1,-0xc; mov/32 r29,[t1]; add/32 t2,t1,4; mov/32 r30,[t2]; add/32 t3,t1,8; "
     "mov/32 r31,[t3]"},
    {0, 0xBFC10008, "stmw r30,8(r1)",
     "add/32 t1,r1,8; mov/32 [t1],r30; add/32 t2,t1,4; mov/32 [t2],r31"},
    // arithmetic and logic; "." also compares the result with 0
    {0, 0x7C642A14, "add r3,r4,r5", "add/32 r3,r4,r5"},
    {0, 0x7C642A15, "add. r3,r4,r5", "add/32 r3,r4,r5; cmp/32!15 flags,r3,0"},
    {0, 0x30630001, "addic r3,r3,1", "add/32 t1,r3,1; ?/32 ca,t1,r3; mov/32 r3,t1"},
    {0, 0x30600001, "addic r3,r0,1", "add/32 t1,r0,1; ?/32 ca,t1,r0; mov/32 r3,t1"},
    {0, 0x3469FFFF, "addic. r3,r9,-1", "add/32 t1,r9,-1; ?/32 ca,t1,r9; mov/32 r3,t1; cmp/32!15 flags,r3,0"},
    {0, 0x7C642850, "subf r3,r4,r5", "sub/32 r3,r5,r4"},
    // the carry: a subtraction sets it when nothing is borrowed
    {0, 0x2064000A, "subfic r3,r4,0xa", "?/32 ca,0xa,r4; sub/32 r3,0xa,r4"},
    {0, 0x7C632810, "subfc r3,r3,r5", "?/32 ca,r5,r3; sub/32 r3,r5,r3"},
    {0, 0x7C631910, "subfe r3,r3,r3", "sub/32 r3,ca,1"},
    {0, 0x7C642910, "subfe r3,r4,r5", "sub/32 t1,r5,r4; add/32 t2,t1,ca; sub/32 r3,t2,1"},
    // floating point: loads, stores, moves, arithmetic and compares
    {0, 0xC99F0008, "lfd fr12,8(r31)", "add/32 t1,r31,8; mov/64 f12,[t1]"},
    {0, 0xD83F0008, "stfd fr1,8(r31)", "add/32 t1,r31,8; mov/64 [t1],f1"},
    {0, 0xC03F0008, "lfs fr1,8(r31)", "add/32 t1,r31,8; mov/32 f1,[t1]"},
    {0, 0xFC201090, "fmr fr1,fr2", "mov/64 f1,f2"},
    {0, 0xFC22182A, "fadd fr1,fr2,fr3 ", "add/64 f1,f2,f3"},
    // multiply-add: frD = frA * frC + frB (or - frB)
    {0, 0xFC2208FA, "fmadd fr1,fr2,fr3,fr1", "mul/64 t1,f2,f3; add/64 f1,t1,f1"},
    {0, 0xFD8A6278, "fmsub fr12,fr10,fr9,fr12", "mul/64 t1,f10,f9; sub/64 f12,t1,f12"},
    {0, 0xEC21033A, "fmadds fr1,fr1,fr12,fr0", "mul/32 t1,f1,f12; add/32 f1,t1,f0"},
    {0, 0xFC0C0000, "fcmpu crf0,fr12,fr0", "cmp/64!15 flags,f12,f0"},
    {0, 0x60000000, "nop", "mov/0 0,0"},
    {0, 0x7C600026, "mfcr r3", "?/32 t1,flags,0; shl/32 t2,t1,0x1f; ?/32 t3,flags,0; shl/32 t4,t3,0x1e; ?/32 t5,flags,0; shl/32 t6,t5,0x1d; or/32 t7,t2,t4; or/32 r3,t7,t6"},
    {0, 0x7C6400D0, "neg r3,r4", "sub/32 r3,0,r4"},
    {0, 0x7C6400D1, "neg. r3,r4", "sub/32 r3,0,r4; cmp/32!15 flags,r3,0"},
    {0, 0x688300FF, "xori r3,r4,0xff", "xor/32 r3,r4,0xff"},
    {0, 0x6C83FFFF, "xoris r3,r4,0xffff0000", "xor/32 r3,r4,-0x10000"},
    {0, 0x64830001, "oris r3,r4,0x10000", "or/32 r3,r4,0x10000"},
    {0, 0x74830001, "andis. r3,r4,0x10000", "and/32 r3,r4,0x10000; cmp/32!15 flags,r3,0"},
    {0, 0x1C64000C, "mulli r3,r4,0xc", "mul/32 r3,r4,0xc"},
    {0, 0x7C642B78, "or r4,r5,r3", "or/32 r4,r5,r3"},
    {0, 0x708300FF, "andi. r3,r4,0xff", "and/32 r3,r4,0xff; cmp/32!15 flags,r3,0"},
    {0, 0x7C832830, "slw r3,r4,r5", "shl/32 r3,r4,r5"},
    // rlwinm keeps its mask: slwi, srwi, clrlwi, clrrwi, extracts and rotations
    {0, 0x5483103A, "rlwinm r3,r4,2,0,29", "shl/32 r3,r4,2"},
    {0, 0x5483F0BE, "rlwinm r3,r4,30,2,31", "shr/32 r3,r4,2"},
    {0, 0x5483063E, "rlwinm r3,r4,0,24,31", "and/32 r3,r4,0xff"},
    {0, 0x5483003A, "rlwinm r3,r4,0,0,29", "and/32 r3,r4,0xfffffffc"},
    {0, 0x5483003E, "rlwinm r3,r4,0,0,31", "mov/32 r3,r4"},
    {0, 0x5483EE3E, "rlwinm r3,r4,29,24,31", "shr/32 t1,r4,3; and/32 r3,t1,0xff"},
    {0, 0x5483442E, "rlwinm r3,r4,8,16,23", "shl/32 t1,r4,8; and/32 r3,t1,0xff00"},
    // bit 8 of r3 comes from bit 31 of r4: a rotation
    {0, 0x54834C2E, "rlwinm r3,r4,9,16,23",
     "shl/32 t1,r4,9; shr/32 t2,r4,0x17; or/32 t3,t1,t2; and/32 r3,t3,0xff00"},
    {0, 0x5483403E, "rlwinm r3,r4,8,0,31", "shl/32 t1,r4,8; shr/32 t2,r4,0x18; or/32 r3,t1,t2"},
    {0, 0x54834706, "rlwinm r3,r4,8,28,3",
     "shl/32 t1,r4,8; shr/32 t2,r4,0x18; or/32 t3,t1,t2; and/32 r3,t3,0xf000000f"},
    // rlwimi inserts under the mask and keeps the rest of rA
    {0, 0x5083442E, "rlwimi r3,r4,8,16,23",
     "and/32 t2,r3,0xffff00ff; shl/32 t3,r4,8; and/32 t1,t3,0xff00; or/32 r3,t1,t2"},
    // compares: a condition-register field (and the 64-bit flag) in front is skipped
    {0, 0x2C030000, "cmpi r3,0", "cmp/32!15 flags,r3,0"},
    // each condition-register field is a flags place of its own: cr0 is
    // "flags", a compare into cr7 leaves it alone
    {0, 0x2F830000, "cmpi cr7,r3,0", "cmp/32!15 cr7,r3,0"},
    {0, 0x2B83FFFF, "cmpli cr7,r3,-1", "cmp/32!15 cr7,r3,-1"},
    {0, 0x7FA32000, "cmp cr7,1,r3,r4", "cmp/32!15 cr7,r3,r4"},
    {0, 0x7C032000, "cmp r3,r4", "cmp/32!15 flags,r3,r4"},
    {0, 0x7C691B79, "mr. r9,r3", "mov/32 r9,r3; cmp/32!15 flags,r9,0"},
    // branches
    {0x1000, 0x4182000C, "bc eq,0x100c", "if/0 0x1b,0x100c,flags"},
    {0x1000, 0x4186000C, "bc cr1,eq,0x100c", "if/0 0x1b,0x100c,cr1"},
    {0x1000, 0x4080000C, "bc ge,0x100c", "if/0 0x1f,0x100c,flags"},
    {0x1000, 0x4181000C, "bc gt,0x100c", "if/0 0x1d,0x100c,flags"},
    {0x1000, 0x4081000C, "bc le,0x100c", "if/0 0x20,0x100c,flags"},
    {0x1000, 0x48000010, "b 0x1010", "goto/0 0x1010"},
    {8, 0x4BFFFFF0, "b 0xfffffff8", "goto/0 0xfffffff8"},
    {0x2000, 0x48000011, "bl 0x2010", "call/0 0x2010"},
    // bl and bcl 20,31 to the next instruction only load lr
    {0x2000, 0x48000005, "bl 0x2004", "mov/32 lr,0x2004"},
    {0x100000C8, 0x429F0005, "bl 0x100000cc", "mov/32 lr,0x100000cc"},
    {0x1000, 0x4E800420, "bctr ", "goto/0 ctr"},
    {0x1000, 0x4E800421, "blctr ", "call/0 ctr"},
    {0x1000, 0x4E800020, "blr ", "ret/0"},
    // conditional returns: on to the next instruction unless taken
    {0x1000, 0x4D820020, "bclr eq", "if/0 0x1c,0x1004,flags; ret/0"},
    {0x1000, 0x4C820020, "bclr ne", "if/0 0x1b,0x1004,flags; ret/0"},
    {0x1000, 0x4D800020, "bclr lt", "if/0 0x1f,0x1004,flags; ret/0"},
    {0x1000, 0x4C800020, "bclr ge", "if/0 0x1e,0x1004,flags; ret/0"},
    {0x1000, 0x4D810020, "bclr gt", "if/0 0x20,0x1004,flags; ret/0"},
    {0x1000, 0x4C810020, "bclr le", "if/0 0x1d,0x1004,flags; ret/0"},
    {0x1000, 0x4D9E0020, "bclr cr7,eq", "if/0 0x1c,0x1004,cr7; ret/0"},
    {0x1000, 0x4D830020, "bclr so", "untranslated"},
    {0x1000, 0x4200FFF8, "bdnz 0xff8",
     "sub/32 ctr,ctr,1; cmp/32!15 flags,ctr,0; if/0 0x1c,0xff8,flags"},
    {0x1000, 0x42400010, "bdz 0x1010",
     "sub/32 ctr,ctr,1; cmp/32!15 flags,ctr,0; if/0 0x1b,0x1010,flags"},
    // not translated
    {0, 0x5483103B, "rlwinm. r3,r4,2,0,29", "untranslated"},
    {0x1000, 0x48000102, "ba 0x100", "untranslated"},
    {0x1000, 0x4183000C, "bc so,0x100c", "untranslated"},
    {0, 0xFC000040, "fcmpo crf0,fr0,fr0", "cmp/64!15 flags,f0,f0"},
    {0, 0xFF811000, "fcmpu crf7,fr1,fr2", "cmp/64!15 cr7,f1,f2"},
    // the high word of a product, leading zeros, the carry chain
    {0, 0x7CCA5896, "mulhw r6,r10,r11", "?/32 r6,r10,r11"},
    {0, 0x7C634816, "mulhwu r3,r3,r9", "?/32 r3,r3,r9"},
    {0, 0x7CCA5897, "mulhw. r6,r10,r11", "?/32 r6,r10,r11; cmp/32!15 flags,r6,0"},
    {0, 0x7C630034, "cntlzw r3,r3", "?/32 r3,r3"},
    {0, 0x7C843014, "addc r4,r4,r6", "add/32 t1,r4,r6; ?/32 ca,t1,r4; mov/32 r4,t1"},
    {0, 0x7C632914, "adde r3,r3,r5",
     "add/32 t1,r3,r5; add/32 t2,t1,ca; ?/32 t3,t1,r3; ?/32 t4,t2,t1; or/32 ca,t3,t4; mov/32 r3,t2"},
    {0, 0x7C640194, "addze r3,r4", "add/32 t1,r4,ca; ?/32 ca,t1,r4; mov/32 r3,t1"},
    {0, 0x7C6401D4, "addme r3,r4", "add/32 t1,r4,ca; sub/32 r3,t1,1"},
    // srawi also sets the carry: rS negative and a set bit shifted out
    {0, 0x7C642E70, "srawi r4,r3,5", "?/32 t1,r3,0; and/32 t2,r3,0x1f; ?/32 t3,t2,0; ?/32 ca,t1,t3; sar/32 r4,r3,5"},
    {0, 0x7D2948F8, "nor r9,r9,r9", "or/32 t1,r9,r9; ?/32 r9,t1"},
    {0, 0xCD890008, "lfdu fr12,8(r9)", "add/32 t1,r9,8; mov/64 f12,[t1]; mov/32 r9,t1"},
    {0, 0xFC60004C, "mtfsb1 3", "untranslated"},
    {0, 0x00000000, "?", "untranslated"},
};

TEST(PPCProcessor, ConversionsAreCasts)
{
    // A cast's value is the result's bytes; {53} marks a floating-point
    // result (fctiw and fctid leave an integer in frD).
    const struct {
        uint32_t word;
        const char *text;
        const char *code;
    } cases[] = {
        {0xFC201018, "frsp fr1,fr2", "?{53}/4 f1,f2"},
        {0xFC20101C, "fctiw fr1,fr2", "?/4 f1,f2"},
        {0xFC20081E, "fctiwz fr1,fr1", "?/4 f1,f1"},
        {0xFC20165E, "fctidz fr1,fr2", "?/8 f1,f2"},
        {0xFC20069C, "fcfid fr1,fr0", "?{53}/8 f1,f0"},
    };
    PPCProcessor cpu;
    Pools pools;
    for (const auto &c : cases) {
        char text[128];
        Address at(0);
        uint8_t bytes[4];
        PutWord(bytes, c.word);
        cpu.Disassemble(bytes, at, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        InsnCode code;
        Translate(cpu, pools, 0, c.word, &code);
        EXPECT_EQ(CodeText(code, 0, true), c.code) << c.text;
    }
}

TEST(PPCProcessor, GenerateCodeTable)
{
    PPCProcessor cpu;
    Pools pools;
    for (const CodeCase &c : kCodeCases) {
        char text[128];
        Address at(c.address);
        uint8_t bytes[4];
        PutWord(bytes, c.word);
        cpu.Disassemble(bytes, at, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(Translate(cpu, pools, c.address, c.word), c.code) << c.text;
    }
}

// The condition-register logic on the bits it names: a bit lt, gt or eq
// of a field is the relation (30 <, 29 >, 27 ==) of that field's compare
// with 0, bit so the unordered test of it (63, the intrinsic {30}); the
// result goes back as the compare (26) of the destination field whose
// tested bit gives it. 34 is ||, 33 &&, 28 !=.
TEST(PPCProcessor, ConditionBitLogicReadsAndWritesItsFields)
{
    const struct {
        uint32_t word;
        const char *text;
        const char *ops;
        const char *code;
    } cases[] = {
        // x >= 0 after fcmpu: not (lt or unordered)
        {0x4C401B82, "cror cr0:eq,cr0:lt,cr0:so", "30 63 34 27 26",
         "?/32 t1,flags,0; ?{35}/32 t2,flags; ?/32 t3,t1,t2; ?/32 t4,t3,0; cmp/32!15 flags,t4,0"},
        {0x4C411B82, "cror cr0:eq,cr0:gt,cr0:so", "29 63 34 27 26",
         "?/32 t1,flags,0; ?{35}/32 t2,flags; ?/32 t3,t1,t2; ?/32 t4,t3,0; cmp/32!15 flags,t4,0"},
        // x <= y in cr7 after fcmpu cr7
        {0x4FDDF382, "cror cr7:eq,cr7:gt,cr7:eq", "29 27 34 27 26",
         "?/32 t1,cr7,0; ?/32 t2,cr7,0; ?/32 t3,t1,t2; ?/32 t4,t3,0; cmp/32!15 cr7,t4,0"},
        {0x4C410042, "crnor cr0:eq,cr0:gt,cr0:lt", "29 30 34 27 27 26",
         "?/32 t1,flags,0; ?/32 t2,flags,0; ?/32 t3,t1,t2; ?/32 t4,t3,0; ?/32 t5,t4,0; cmp/32!15 flags,t5,0"},
        {0x4C400A02, "crand cr0:eq,cr0:lt,cr0:gt", "30 29 33 27 26",
         "?/32 t1,flags,0; ?/32 t2,flags,0; ?/32 t3,t1,t2; ?/32 t4,t3,0; cmp/32!15 flags,t4,0"},
        {0x4C400A42, "creqv cr0:eq,cr0:lt,cr0:gt", "30 29 27 27 26",
         "?/32 t1,flags,0; ?/32 t2,flags,0; ?/32 t3,t1,t2; ?/32 t4,t3,0; cmp/32!15 flags,t4,0"},
        {0x4C400982, "crxor cr0:eq,cr0:lt,cr0:gt", "30 29 28 27 26",
         "?/32 t1,flags,0; ?/32 t2,flags,0; ?/32 t3,t1,t2; ?/32 t4,t3,0; cmp/32!15 flags,t4,0"},
        // gt written: the field compares v with 0; lt: 0 with v
        {0x4C201342, "crorc cr0:gt,cr0:lt,cr0:eq", "30 27 27 34 26",
         "?/32 t1,flags,0; ?/32 t2,flags,0; ?/32 t3,t2,0; ?/32 t4,t1,t3; cmp/32!15 flags,t4,0"},
        {0x4C011102, "crandc cr0:lt,cr0:gt,cr0:eq", "29 27 27 33 26",
         "?/32 t1,flags,0; ?/32 t2,flags,0; ?/32 t3,t2,0; ?/32 t4,t1,t3; cmp/32!15 flags,0,t4"},
        // one bit three times: set or cleared by name, for a variadic call
        {0x4CC63242, "creqv cr1:eq,cr1:eq,cr1:eq", "1", "mov/32 cr1:eq,1"},
        {0x4CC63182, "crxor cr1:eq,cr1:eq,cr1:eq", "1", "mov/32 cr1:eq,0"},
        // the so bit written is not modelled
        {0x4C600B82, "cror cr0:so,cr0:lt,cr0:gt", "", "untranslated"},
    };
    PPCProcessor cpu;
    Pools pools;
    for (const auto &c : cases) {
        char text[128];
        Address at(0);
        uint8_t bytes[4];
        PutWord(bytes, c.word);
        cpu.Disassemble(bytes, at, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        InsnCode code;
        const int tempBase = gTempCounter;
        if (Translate(cpu, pools, 0, c.word, &code) == "untranslated") {
            EXPECT_STREQ("untranslated", c.code) << c.text;
            continue;
        }
        EXPECT_EQ(CodeText(code, tempBase, true), c.code) << c.text;
        std::string ops;
        for (int i = 0; i < code.Count(); ++i)
            ops += (i ? " " : "") + std::to_string(code.items[i]->op);
        EXPECT_EQ(ops, c.ops) << c.text;
    }
}

// Every flag setter writes the field it names, and every branch reads
// the field it names: a branch on a field reads what the last setter of
// that field wrote, never another field's compare.
TEST(PPCProcessor, FlagSettersAndTheBranchesThatReadThem)
{
    const struct {
        uint32_t word;
        const char *text;
        int field; // register written
    } setters[] = {
        {0x7C0A3800, "cmpw r10,r7", kPPCRegFlags},
        {0x7F8A3800, "cmpw cr7,r10,r7", kPPCRegCR1 + 6},
        {0x2B890019, "cmpli cr7,r9,0x19", kPPCRegCR1 + 6},
        {0x7C642A15, "add. r3,r4,r5", kPPCRegFlags},
        {0xFF811000, "fcmpu crf7,fr1,fr2", kPPCRegCR1 + 6},
        {0xFC010000, "fcmpu crf0,fr1,fr0", kPPCRegFlags},
        {0x4FDDF382, "cror cr7:eq,cr7:gt,cr7:eq", kPPCRegCR1 + 6},
        {0x4C411B82, "cror cr0:eq,cr0:gt,cr0:so", kPPCRegFlags},
        {0x7CCA5897, "mulhw. r6,r10,r11", kPPCRegFlags},
    };
    const struct {
        uint32_t word;
        const char *text;
        int field; // register read
    } readers[] = {
        {0x4080000C, "bc ge,0x100c", kPPCRegFlags},        {0x4182000C, "bc eq,0x100c", kPPCRegFlags},
        {0x409C000C, "bc cr7,ge,0x100c", kPPCRegCR1 + 6},  {0x419D000C, "bc cr7,gt,0x100c", kPPCRegCR1 + 6},
        {0x419E000C, "bc cr7,eq,0x100c", kPPCRegCR1 + 6},  {0x4186000C, "bc cr1,eq,0x100c", kPPCRegCR1},
        {0x4D9E0020, "bclr cr7,eq", kPPCRegCR1 + 6},       {0x4C810020, "bclr le", kPPCRegFlags},
    };
    PPCProcessor cpu;
    Pools pools;
    auto last = [](const InsnCode &code) { return code.items[code.Count() - 1]; };
    for (const auto &set : setters) {
        InsnCode made;
        ASSERT_NE(Translate(cpu, pools, 0x1000, set.word, &made), "untranslated") << set.text;
        const MicroInstruction *write = last(made);
        ASSERT_EQ(write->op, uint32_t(kExprCompare)) << set.text;
        EXPECT_EQ(write->a->reg, set.field) << set.text;
        for (const auto &read : readers) {
            char text[128];
            Address at(0x1000);
            uint8_t bytes[4];
            PutWord(bytes, read.word);
            cpu.Disassemble(bytes, at, text, sizeof text);
            EXPECT_STREQ(text, read.text);
            InsnCode branch;
            ASSERT_NE(Translate(cpu, pools, 0x1000, read.word, &branch), "untranslated") << read.text;
            const MicroInstruction *test = branch.items[0];
            ASSERT_EQ(test->op, uint32_t(kExprCondGoto)) << read.text;
            EXPECT_EQ(test->c->reg == write->a->reg, read.field == set.field) << set.text << " then " << read.text;
        }
    }
}

TEST(PPCProcessor, GenerateCodeSizesAndKinds)
{
    PPCProcessor cpu;
    Pools pools;
    InsnCode code;
    Translate(cpu, pools, 0, 0x80010014, &code);  // lwz r0,0x14(r1)
    ASSERT_EQ(code.Count(), 2);
    const MicroInstruction *add = code.items[0];
    const MicroInstruction *load = code.items[1];
    // Location sizes are bytes, as the frame analysis and the types read
    // them: the address and the displacement are words of 4 bytes.
    EXPECT_EQ(add->value, 32);
    EXPECT_EQ(add->a->kind, uint32_t(kLocTemp));
    EXPECT_EQ(add->a->size, 4);
    EXPECT_EQ(add->b->kind, uint32_t(kLocRegister));
    EXPECT_EQ(add->b->size, 4);
    EXPECT_EQ(add->c->size, 4);  // the displacement
    EXPECT_EQ(load->b->kind, uint32_t(kLocTemp));
    EXPECT_EQ(load->b->value, add->a->value);
    EXPECT_EQ(load->b->flags & kLocMemory, kLocMemory);
    EXPECT_EQ(load->b->size, 4);
    EXPECT_NE(load->b, add->a);  // a location of its own
    EXPECT_EQ(load->a->reg, 0);

    InsnCode cmp;
    Translate(cpu, pools, 0, 0x2F830000, &cmp);  // cmpi cr7,r3,0
    ASSERT_EQ(cmp.Count(), 1);
    EXPECT_EQ(cmp.items[0]->a->reg, kPPCRegCR1 + 6);
    EXPECT_EQ(cmp.items[0]->c->size, 4);

    // The memory operand has the width of the access; an address that a
    // form with update writes back is a whole word.
    struct {
        uint32_t word;
        const char *text;
        int memoryAt;  // index of the micro-instruction
        bool memoryIsA;
        int bytes;
    } widths[] = {
        {0x8864FFFF, "lbz r3,-1(r4)", 1, false, 1},
        {0xA9430000, "lha r10,0(r3)", 1, false, 2},
        {0xB0640010, "sth r3,0x10(r4)", 1, true, 2},
        {0x7C6429AE, "stbx r3,r4,r5", 1, true, 1},
        {0x9C640001, "stbu r3,1(r4)", 1, true, 1},
    };
    for (const auto &w : widths) {
        InsnCode made;
        Translate(cpu, pools, 0, w.word, &made);
        ASSERT_GT(made.Count(), w.memoryAt) << w.text;
        const MicroInstruction *m = made.items[w.memoryAt];
        const Location *memory = w.memoryIsA ? m->a : m->b;
        EXPECT_EQ(memory->flags & kLocMemory, kLocMemory) << w.text;
        EXPECT_EQ(memory->size, w.bytes) << w.text;
        if (made.Count() == 3)
            EXPECT_EQ(made.items[2]->b->size, 4) << w.text;  // rA = address
    }
}

TEST(PPCProcessor, GenerateCodeNeedsFourBytesAndPools)
{
    PPCProcessor cpu;
    Pools pools;
    uint8_t bytes[4];
    PutWord(bytes, 0x38610010);
    InsnCode code;
    EXPECT_FALSE(cpu.GenerateCode(code, bytes, 3, &pools.nodes, &pools.locs));
    EXPECT_EQ(code.translated, 0);
    EXPECT_EQ(code.length, 4);
    EXPECT_EQ(code.Count(), 0);
    EXPECT_FALSE(cpu.GenerateCode(code, nullptr, 4, &pools.nodes, &pools.locs));
    // pools too small for the records: nothing half made stays behind
    PoolAllocator tiny("test.ppc.tiny", 8);
    PutWord(bytes, 0x80010014);
    EXPECT_FALSE(cpu.GenerateCode(code, bytes, 4, &pools.nodes, &tiny));
    EXPECT_EQ(code.Count(), 0);
    EXPECT_FALSE(cpu.GenerateCode(code, bytes, 4, &tiny, &pools.locs));
    EXPECT_EQ(code.Count(), 0);
    EXPECT_EQ(code.translated, 0);
}

// Random words: nothing crashes, a translation has micro-instructions and
// every micro-instruction has its operands.
TEST(PPCProcessor, RandomWordsDecodeAndTranslate)
{
    PPCProcessor cpu;
    std::mt19937 random(2604);
    int translated = 0;
    for (int round = 0; round < 20; ++round) {
        Pools pools;
        for (int i = 0; i < 2000; ++i) {
            uint32_t word = random();
            // half of them from the translated primary opcodes
            if (i & 1) {
                static const uint32_t kPrimary[] = {10, 11, 12, 14, 15, 16, 18, 19, 21,
                                                    24, 28, 31, 32, 33, 34, 36, 37, 46, 47};
                word = (word & 0x03FFFFFFu) | (kPrimary[word % 19] << 26);
            }
            Instruction insn;
            insn.address = Address(random());
            PutWord(insn.bytes, word);
            cpu.DecodeInsn(insn);
            ASSERT_EQ(insn.length, 4);
            if (!(insn.flags & kInsnDirect)) {
                ASSERT_EQ(insn.target.Value(), 0u) << insn.text;
            }

            InsnCode code;
            code.address = insn.address;
            bool answer = cpu.GenerateCode(code, insn.bytes, 4, &pools.nodes, &pools.locs);
            ASSERT_EQ(answer, code.Count() > 0) << insn.text;
            translated += answer;
            for (int k = 0; k < code.Count(); ++k) {
                const MicroInstruction *m = code.items[k];
                if (m->op != 38) {
                    ASSERT_NE(m->a, nullptr) << insn.text;
                }
                if (m->op != 36 && m->op != 37 && m->op != 38) {
                    ASSERT_NE(m->b, nullptr) << insn.text;
                }
            }
        }
    }
    EXPECT_GT(translated, 1000);
}

} // namespace
