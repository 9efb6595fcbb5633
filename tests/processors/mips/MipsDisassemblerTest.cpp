// MIPS disassembler: one line per case (word -> text), the table's row
// order, byte order and the text buffer bound.
#include <gtest/gtest.h>

#include <cstring>

#include "processors/mips/MipsDisassembler.h"
#include "processors/mips/MipsOpcode.h"

namespace {

struct Case {
    uint32_t word;
    const char* text;
};

// Every case is decoded at this address (branch and jump targets are relative to it).
constexpr uint64_t kAt = 0x400000;

const Case kCases[] = {
    {0x27BDFFE0, "addiu sp,sp,#0xffffffffffffffe0"},
    {0x24020007, "addiu v0,zero,#0x7"},
    {0x2004FFFF, "addi a0,zero,#0xffffffffffffffff"},
    {0x00000000, "sll zero,zero,#0"},
    {0x000410C0, "sll v0,a0,#3"},
    {0x00052FC2, "srl a1,a1,#31"},
    {0x00042083, "sra a0,a0,#2"},
    {0x00200002, "ror zero,zero,#0"},  // srl with rs 1: the rotate
    {0x00400002, "Unknown opcode 0x00400002"},  // srl with rs 2
    // MIPS32r2 bit fields (position, size), rotates, byte swap; clz; rdhwr.
    {0x7C824940, "ext v0,a0,#5,#10"},
    {0x7CA2E544, "ins v0,a1,#21,#8"},
    {0x002411C2, "ror v0,a0,#7"},
    {0x00A41046, "rorv v0,a0,a1"},
    {0x7C0410A0, "wsbh v0,a0"},
    {0x70821020, "clz v0,a0"},
    {0x7C03E83B, "rdhwr v1,$29"},
    {0x3C1C0002, "lui gp,#0x20000"},
    {0x3C02FFF0, "lui v0,#0xfff00000"},
    {0x3442FFFF, "ori v0,v0,#0xffff"},
    {0x30C30007, "andi v1,a2,#0x7"},
    {0x3884FFFF, "xori a0,a0,#0xffff"},
    {0x2C830006, "sltiu v1,a0,#0x6"},
    {0x2882FFF6, "slti v0,a0,#0xfffffffffffffff6"},
    {0x8F998010, "lw t9,-32752(gp)"},
    {0x8CB60000, "lw s6,0(a1)"},
    {0x92020B60, "lbu v0,2912(s0)"},
    {0x8086FFFE, "lb a2,-2(a0)"},
    {0x84880004, "lh t0,4(a0)"},
    {0x94420006, "lhu v0,6(v0)"},
    {0xA242FFFE, "sb v0,-2(s2)"},
    {0xA6510004, "sh s1,4(s2)"},
    {0xAFBF001C, "sw ra,28(sp)"},
    {0x88A20000, "lwl v0,0(a1)"},
    {0x98A20003, "lwr v0,3(a1)"},
    {0xA8A20000, "swl v0,0(a1)"},
    {0xB8A20003, "swr v0,3(a1)"},
    {0xC0820000, "ll v0,0(a0)"},
    {0xE0820000, "sc v0,0(a0)"},
    {0xDFA20008, "ld v0,8(sp)"},
    {0xFFA20008, "sd v0,8(sp)"},
    {0xCC820004, "pref v0,a0,#0x4"},
    {0x00851021, "addu v0,a0,a1"},
    {0x00851020, "add v0,a0,a1"},
    {0x00801025, "or v0,a0,zero"},
    {0x00A42823, "subu a1,a1,a0"},
    {0x00A42822, "sub a1,a1,a0"},
    {0x03A1E824, "and sp,sp,AT"},
    {0x00821026, "xor v0,a0,v0"},
    {0x00A41027, "nor v0,a1,a0"},
    {0x0202102A, "slt v0,s0,v0"},
    {0x00E5282B, "sltu a1,a3,a1"},
    {0x00651804, "sllv v1,a1,v1"},
    {0x00C43006, "srlv a2,a0,a2"},
    {0x00C43007, "srav a2,a0,a2"},
    {0x0202180B, "movn v1,s0,v0"},
    {0x00A3100A, "movz v0,a1,v1"},
    {0x00000060, "Unknown opcode 0x00000060"},  // add with a shift amount
    {0x00C50018, "mult a2,a1"},
    {0x00A70019, "multu a1,a3"},
    {0x0085001A, "div a0,a1"},
    {0x0085001B, "divu a0,a1"},
    {0x00001010, "mfhi v0"},
    {0x00001812, "mflo v1"},
    {0x00800011, "mthi a0"},
    {0x00A00013, "mtlo a1"},
    {0x00A001F4, "teq a1,zero,#7"},
    {0x00A0FFF6, "tne a1,zero,#1023"},
    {0x0007000D, "break"},
    {0x0000000C, "syscall"},
    {0x0000004C, "Unknown opcode 0x0000004c"},  // syscall with a code
    {0x0000000F, "sync"},
    {0x0085102D, "daddu v0,a0,a1"},
    {0x64A2FFFF, "daddiu v0,a1,#0xffffffffffffffff"},
    {0x0002103C, "dsll32 v0,v0,#0"},
    {0x0002107B, "dsra v0,v0,#1"},
    {0x0064001E, "ddiv v1,a0"},
    {0x1000FFFF, "beq zero,zero,0x400000"},
    {0x10400003, "beq v0,zero,0x400010"},
    {0x1635FFF5, "bne s1,s5,0x3fffd8"},
    {0x06000004, "bltz s0,0x400014"},
    {0x04410002, "bgez v0,0x40000c"},
    {0x1C400002, "bgtz v0,0x40000c"},
    {0x18400002, "blez v0,0x40000c"},
    {0x04110001, "bgezal zero,0x400008"},
    {0x04100001, "bltzal zero,0x400008"},
    {0x50400002, "beql v0,zero,0x40000c"},
    {0x54400002, "bnel v0,zero,0x40000c"},
    {0x5C400002, "bgtzl v0,0x40000c"},
    {0x04430002, "bgezl v0,0x40000c"},
    {0x04020002, "Unknown opcode 0x04020002"},  // regimm rt 2 (bltzl) is not in the table
    {0x08100001, "j 0x400004"},
    {0x0C100000, "jal 0x400000"},
    {0x0FFFFFFF, "jal 0xffffffc"},
    {0x03E00008, "jr ra"},
    {0x03200008, "jr t9"},
    {0x03E00408, "Unknown opcode 0x03e00408"},  // jr.hb
    {0x0320F809, "jalr ra,t9"},
    {0x00400009, "jalr zero,v0"},
    {0x7C021620, "seh v0,v0"},
    {0x7C051420, "seb v0,a1"},
    {0x7C00B03B, "rdhwr zero,$22"},
    {0x7C00003F, "Unknown opcode 0x7c00003f"},  // SPECIAL3, function 0x3f
    {0x72042002, "mul a0,s0,a0"},
    {0x72042042, "Unknown opcode 0x72042042"},  // mul with a shift amount
    {0x70A40000, "madd a1,a0"},
    {0x70A40001, "maddu a1,a0"},
    {0x70A40004, "msub a1,a0"},
    {0x70A40005, "msubu a1,a0"},
    {0x70A40800, "Unknown opcode 0x70a40800"},  // madd with a destination field
    // Coprocessor 1, in objdump's names.
    {0x46000000, "add.s f0,f0,f0"},
    {0x46241080, "add.d f2,f2,f4"},
    {0x46201386, "mov.d f14,f2"},
    {0x46200307, "neg.d f12,f0"},
    {0x46800021, "cvt.d.w f0,f0"},
    {0x4620000D, "trunc.w.d f0,f0"},
    {0x46200024, "cvt.w.d f0,f0"},
    {0x46800020, "cvt.s.w f0,f0"},
    {0x46200021, "Unknown opcode 0x46200021"},  // cvt.d.d
    {0x44820000, "mtc1 v0,f0"},
    {0x44020800, "mfc1 v0,f1"},
    {0x44C2F800, "ctc1 v0,f31"},
    {0x44E61000, "mthc1 a2,f2"},
    {0x44666000, "mfhc1 a2,f12"},
    {0x4C406020, "madd.s f0,f2,f12,f0"},
    {0x4C8810A9, "msub.d f2,f4,f2,f8"},
    {0x4C462031, "nmadd.d f0,f2,f4,f6"},
    {0x4C000026, "Unknown opcode 0x4c000026"},  // madd.ps
    {0xD4420400, "ldc1 f2,1024(v0)"},
    {0xF7CC0008, "sdc1 f12,8(s8)"},
    {0xC7A0FFF8, "lwc1 f0,-8(sp)"},
    {0xE4800000, "swc1 f0,0(a0)"},
    {0x4620103C, "c.lt.d f2,f0"},
    {0x4622013C, "c.lt.d fcc1,f0,f2"},
    {0x46001032, "c.eq.s f2,f0"},
    {0x45000004, "bc1f 0x400014"},
    {0x45040004, "bc1f fcc1,0x400014"},
    {0x45010005, "bc1t 0x400018"},
    {0x45030005, "bc1tl 0x400018"},
    {0x00181001, "movf v0,zero,fcc6"},
    {0x00011001, "movt v0,zero,fcc0"},
    {0x46001072, "Unknown opcode 0x46001072"},  // c.eq.s with bits 6-7 set
    {0xFFFFFFFF, "sd ra,-1(ra)"},
};

TEST(MipsDisassembler, Cases)
{
    for (const Case& c : kCases)
        EXPECT_STREQ(mips_disassemble(kAt, c.word), c.text) << std::hex << c.word;
}

// Jump targets take the upper four bits from the delay slot's address.
TEST(MipsDisassembler, JumpTargetRegion)
{
    EXPECT_STREQ(mips_disassemble(0x8FFFFFFC, 0x08000001), "j 0x90000004");
    EXPECT_STREQ(mips_disassemble(0x80001000, 0x0C000010), "jal 0x80000040");
}

// Builds, for each row, a word that only its predicate is meant for and
// checks that the search (by primary opcode) lands on that row: no row is
// shadowed by an earlier one.
TEST(MipsDisassembler, EveryRowIsReachable)
{
    ASSERT_EQ(kMipsOpcodeCount, 119u);
    const uint32_t regs = (4u << 21) | (5u << 16) | (2u << 11);
    for (size_t i = 0; i < kMipsOpcodeCount; i++) {
        const MipsOpcode& row = kMipsOpcodes[i];
        uint32_t w = 0;
        switch (row.match) {
        case MipsMatch::O: w = (row.value << 26) | regs | 0x10; break;
        case MipsMatch::OT: w = (row.value << 26) | (4u << 21) | (row.second << 16) | 0x10; break;
        case MipsMatch::OL: w = (row.value << 26) | regs | row.second; break;
        case MipsMatch::OF: w = (row.value << 26) | regs | (3u << 6) | row.second; break;
        case MipsMatch::OH: w = (row.value << 26) | (4u << 21) | (5u << 16) | row.second; break;
        case MipsMatch::OZ: w = (row.value << 21) | (5u << 16) | (2u << 11) | (3u << 6) | row.second; break;
        case MipsMatch::OJR: w = (row.value << 26) | (4u << 21) | row.second; break;
        case MipsMatch::OJALR: w = (row.value << 26) | (4u << 21) | (31u << 11) | row.second; break;
        case MipsMatch::W: w = row.value; break;
        }
        EXPECT_EQ(MipsFindOpcodeIndex(w), int(i)) << row.mnemonic << " " << std::hex << w;
    }
}

TEST(MipsDisassembler, ByteOrderAndBounds)
{
    const uint8_t be[] = {0x27, 0xBD, 0xFF, 0xE0};
    const uint8_t le[] = {0xE0, 0xFF, 0xBD, 0x27};
    char a[128], b[128];
    EXPECT_EQ(MipsDisassemble(be, sizeof(be), kAt, true, a, sizeof(a)), 4);
    EXPECT_EQ(MipsDisassemble(le, sizeof(le), kAt, false, b, sizeof(b)), 4);
    EXPECT_STREQ(a, "addiu sp,sp,#0xffffffffffffffe0");
    EXPECT_STREQ(b, a);

    // The caller's buffer bounds the copy.
    char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(MipsDisassemble(be, sizeof(be), kAt, true, small, 6), 4);
    EXPECT_STREQ(small, "addiu");

    // Fewer than four bytes: nothing is read past them.
    EXPECT_EQ(MipsDisassemble(be, 3, kAt, true, a, sizeof(a)), 4);
    EXPECT_STREQ(a, "Unknown");
}

}  // namespace
