// The processor of files whose processor is not registered.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/PoolAllocator.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/UnknownCPU.h"

namespace {

TEST(UnknownCPUTest, NameAndProperties)
{
    UnknownCPU cpu;
    EXPECT_STREQ(cpu.name.Text(), "unknown");
    EXPECT_EQ(cpu.property1, 1);
    EXPECT_EQ(cpu.defaultInsnLength, 4);
    EXPECT_EQ(cpu.property3, 4);
    EXPECT_EQ(cpu.property4, 4);
    EXPECT_EQ(cpu.pointerSize, 4);
    EXPECT_EQ(cpu.pic, 0);
    EXPECT_EQ(cpu.GetRegisterCount(), 0);
    EXPECT_EQ(cpu.GetPCRegister(), 0);
    EXPECT_EQ(cpu.GetSPRegister(), 0);
    EXPECT_EQ(cpu.GetFPRegister(), 0);
    for (int number : {0, 1, 7, 46})
        EXPECT_EQ(cpu.GetRegister(number), nullptr);
    GrowableArray<Register *> list;
    EXPECT_FALSE(cpu.InitRegisters(list));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(cpu.FindCallingConvention("_cdecl"), nullptr);
    Address at;
    EXPECT_FALSE(cpu.FindNextProcStart(at, nullptr));
    EXPECT_FALSE(cpu.IdentifyCompiler(at, nullptr));
}

// The three words are all zeros, all ones and a mixed pattern; decoding ignores the bytes, so each
// must give the same result.
TEST(UnknownCPUTest, DecodesEveryInstructionAsFourBytesOfQuestionMark)
{
    UnknownCPU cpu;
    const uint8_t inputs[][4] = {{0, 0, 0, 0}, {0xff, 0xff, 0xff, 0xff}, {0x90, 0xc3, 0x12, 0x34}};
    for (const auto &bytes : inputs) {
        Instruction insn;
        insn.address = Address(0x8000);
        insn.mode = 32;
        // Every field gets a value that differs from its default, so the checks below can show
        // that DecodeInsn writes only length and text.
        insn.flags = kInsnJump;
        insn.target = Address(0x9000);
        memcpy(insn.bytes, bytes, 4);
        // Decoding reports failure but still sets length to 4, so a caller walking through code
        // always moves on by four bytes.
        EXPECT_FALSE(cpu.DecodeInsn(insn));
        EXPECT_EQ(insn.length, 4);
        EXPECT_STREQ(insn.text, "?");
        // Everything else stays as the caller left it.
        EXPECT_EQ(insn.address, Address(0x8000));
        EXPECT_EQ(insn.mode, 32);
        EXPECT_EQ(insn.flags, uint32_t(kInsnJump));
        EXPECT_EQ(insn.target, Address(0x9000));
        EXPECT_EQ(memcmp(insn.bytes, bytes, 4), 0);
    }
}

TEST(UnknownCPUTest, TranslatesNothing)
{
    UnknownCPU cpu;
    PoolAllocator nodes("test.nodes", sizeof(MicroInstruction));
    PoolAllocator locs("test.locs", sizeof(Location));
    InsnCode code;
    // Stale values in length and translated show that GenerateCode resets them to 1 and 0 while
    // adding no micro-instructions, even with 64 bytes and both pools supplied.
    code.length = 7;
    code.translated = 1;
    const uint8_t bytes[64] = {0x90};
    EXPECT_FALSE(cpu.GenerateCode(code, bytes, 64, &nodes, &locs));
    EXPECT_EQ(code.length, 1);
    EXPECT_EQ(code.translated, 0);
    EXPECT_EQ(code.Count(), 0);
}

TEST(UnknownCPUTest, DisassembleIsTheBase)
{
    UnknownCPU cpu;
    const uint8_t bytes[4] = {};
    Address at(0x10);
    char text[16];
    // Unlike DecodeInsn's "?", Disassemble writes "Unknown", and it still reports four bytes
    // consumed.
    EXPECT_EQ(cpu.Disassemble(bytes, at, text, sizeof text), 4);
    EXPECT_STREQ(text, "Unknown");
}

} // namespace
