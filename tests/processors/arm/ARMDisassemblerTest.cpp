// One line per case: instruction word and address -> the decoder's text.
#include "processors/arm/ARMDisassembler.h"
#include "processors/arm/ARMDecoder.h"
#include "processors/arm/ARMRegisterTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The address matters only to pc-relative loads, ADR and branches, whose printed targets depend on
// it; text has a tab between mnemonic and operands.
struct Case {
    uint32_t word;
    uint32_t address;
    const char* text;
};

// Worked targets: B 0xEAFFFFFE at 0x8000 has offset -2 words, so 0x8000+8-8 lands on itself;
// 0xEAFFFFFD at 0 gives 0+8-12, which wraps to &FFFFFFFC; ADR 0xE28F0008 at 0x1000 is 0x1000+8+8 =
// &00001010; LDR 0xE51F1004 at 0x1048 is 0x1048+8-4 = &0000104C. Immediates: 0xE3A00C02 rotates 2
// right by 24, giving 0x200, which prints as #1<<9.
const Case kCases[] = {
    // Data processing and operand 2.
    {0xE1A00000, 0, "MOV\tr0,r0"},
    {0xE3A000FF, 0, "MOV\tr0,#&FF"},
    {0xE3A00063, 0, "MOV\tr0,#99"},
    {0xE3A00064, 0, "MOV\tr0,#&64"},
    {0xE3A00C02, 0, "MOV\tr0,#1<<9"},
    {0xE3A00C01, 0, "MOV\tr0,#&100"},
    {0xE3A004FF, 0, "MOV\tr0,#&FF000000"},
    {0xE3A00F04, 0, "MOV\tr0,#&04,30"},
    {0xE1A00231, 0, "MOV\tr0,r1,LSR r2"},
    {0xE1A00061, 0, "MOV\tr0,r1,RRX"},
    {0xE1A00020, 0, "MOV\tr0,r0,LSR #32"},
    {0xE1A00A82, 0, "MOV\tr0,r2,LSL #21"},
    {0xE1B0F00E, 0, "MOVS\tpc,lr"},
    {0x00810392, 0, "UMULLEQ\tr0,r1,r2,r3"},
    {0xE2100001, 0, "ANDS\tr0,r0,#1"},
    {0xE3500000, 0, "CMP\tr0,#0"},
    {0xE13FF000, 0, "TEQP\tpc,r0"},
    {0xE08FF100, 0, "ADD\tpc,pc,r0,LSL #2"},
    {0xE28F0008, 0x1000, "ADR\tr0,&00001010"},
    {0xE24F0008, 0x1000, "ADR\tr0,&00001000"},
    {0xE29F0008, 0x1000, "ADDS\tr0,pc,#8"},
    // Bit 20 clear on a compare outside MRS/MSR: BX and friends are not ARM3 instructions.
    {0xE12FFF1E, 0, "Undefined instruction"},
    // Multiplies, swap, status registers.
    {0xE0000091, 0, "MUL\tr0,r1,r0"},
    {0xE0310392, 0, "MLAS\tr1,r2,r3,r0"},
    {0xE0E10392, 0, "SMLAL\tr0,r1,r2,r3"},
    // Bit 22 set without bit 23: MLS and UMAAL of later architectures.
    {0xE0666490, 0, "Undefined instruction"},
    {0xE0400090, 0, "Undefined instruction"},
    {0xE0532190, 0, "Undefined instruction"},
    {0xE1410092, 0, "SWPB\tr0,r2,[r1]"},
    {0xE10F0000, 0, "MRS\tr0,CPSR"},
    {0xE14F0000, 0, "MRS\tr0,SPSR"},
    {0xE129F000, 0, "MSR\tCPSR,r0"},
    {0xE168F001, 0, "MSR\tSPSR_flg,r1"},
    {0xE328F20F, 0, "MSR\tCPSR_flg,#&F0000000"},
    // Halfword and signed transfers.
    {0xE1D000B4, 0, "LDRH\tr0,[r0,#4]"},
    {0x01D000D4, 0, "LDREQSB\tr0,[r0,#4]"},
    {0xE15000F4, 0, "LDRSH\tr0,[r0,#-4]"},
    {0xE19000B1, 0, "LDRH\tr0,[r0,r1]"},
    {0xE0D000B4, 0, "LDRH\tr0,[r0],#4"},
    {0xE1CF00B4, 0, "STRH\tr0,&0000000C"},
    // Where a signed store would stand: ARMv5TE's doubleword transfers
    // of a register and the next.
    {0xE1C000D0, 0, "LDRD\tr0,[r0,#0]"},
    {0xC1C460F0, 0, "STRGTD\tr6,[r4,#0]"},
    {0xE1C130D0, 0, "LDRD\tr3,[r1,#0]"},
    {0xE16F0F11, 0, "CLZ\tr0,r1"},
    {0x016F3F12, 0, "CLZEQ\tr3,r2"},
    {0xE1800090, 0, "Undefined instruction"},   // bits 5-6 clear outside multiply and swap
    // Single transfers.
    {0xE59F0008, 0x2000, "LDR\tr0,&00002010"},
    {0xE51F1004, 0x1048, "LDR\tr1,&0000104C"},
    {0xE5B01004, 0, "LDR\tr1,[r0,#4]!"},
    {0xE5900000, 0, "LDR\tr0,[r0,#0]"},
    {0xE4B01004, 0, "LDRT\tr1,[r0],#4"},
    {0xE4D01004, 0, "LDRB\tr1,[r0],#4"},
    {0xE5601FFF, 0, "STRB\tr1,[r0,#-&FFF]!"},
    {0xE7101002, 0, "LDR\tr1,[r0,-r2]"},
    {0xE7901102, 0, "LDR\tr1,[r0,r2,LSL #2]"},
    {0xE6000010, 0, "Undefined instruction"},
    {0xF6000010, 0, "Undefined instruction"},
    {0xF5900000, 0, "LDRNV\tr0,[r0,#0]"},
    // Block transfers.
    {0xE92D4010, 0, "STMFD\tsp!,{r4,lr}"},
    {0xE8BD8010, 0, "LDMFD\tsp!,{r4,pc}"},
    {0xE89D000F, 0, "LDMFD\tsp,{r0-r3}"},
    {0xE9B0000F, 0, "LDMIB\tr0!,{r0-r3}"},
    {0xE8C00003, 0, "STMIA\tr0,{r0,r1}^"},
    {0xE8105555, 0, "LDMDA\tr0,{r0,r2,r4,r6,r8,r10,ip,lr}"},
    {0xE92D5FF0, 0, "STMFD\tsp!,{r4-ip,lr}"},
    {0xE9800000, 0, "STMIB\tr0,{}"},
    // Branches and software interrupts.
    {0xEAFFFFFE, 0x8000, "B\t&00008000"},
    {0x0BFFFFFE, 0x8000, "BLEQ\t&00008000"},
    {0xEB000000, 0x40001000, "BL\t&40001008"},
    {0xEAFFFFFD, 0x0, "B\t&FFFFFFFC"},
    {0xEF000011, 0, "SWI\t&11"},
    {0xEF9F0000, 0, "SWI\t&9F0000"},
    // FPA.
    {0xED900100, 0, "LDFS\tf0,[r0,#0]"},
    {0x0DD01100, 0, "LDFEQE\tf1,[r0,#0]"},
    {0xED911104, 0, "LDFS\tf1,[r1,#16]"},
    {0xED9F8100, 0x1078, "LDFD\tf0,&00001080"},
    {0xED2D420C, 0, "SFMFD\tf4,4,[sp]!"},
    {0xECBD420C, 0, "LFMFD\tf4,4,[sp]!"},
    {0xED2D4203, 0, "SFM\tf4,4,[sp,#-12]!"},
    {0xED904203, 0, "LFM\tf4,4,[r0,#12]"},
    {0xED6D8240, 0, "SFM\tf0,3,[sp,#-&100]!"},
    {0xED6D8209, 0, "SFMFD\tf0,3,[sp]!"},
    {0x0E0001E0, 0, "ADFEQDZ\tf0,f0,f0"},
    {0xEE00010F, 0, "ADFS\tf0,f0,#10"},
    {0xEE108109, 0, "MNFS\tf0,#1"},
    {0xEE08810E, 0, "MVFE\tf0,#0.5"},
    {0xEEF08100, 0, "NRMS\tf0,f0"},
    {0xEE0001A0, 0x0, "ADFDP\tf0,f0,f0"},
    {0xEED00100, 0, "Undefined instruction"},   // dyadic opcode 13
    {0xEE080180, 0, "Undefined instruction"},   // precision bits 19 and 7 both set
    {0xEE000110, 0, "FLTS\tf0,r0"},
    {0xEE080170, 0, "FLTEZ\tf0,r0"},
    {0x0E100170, 0, "FIXEQZ\tr0,f0"},
    {0xEE201110, 0, "WFS\tr1"},
    {0xEE501110, 0, "RFC\tr1"},
    {0xEE600110, 0, "Undefined instruction"},
    {0xEE90F118, 0, "CMF\tf0,#0"},
    {0xEEF1F112, 0, "CNFE\tf1,f2"},
    // Generic coprocessor forms.
    {0xEE111F10, 0, "MRC\tp15,0,r1,c1,c0"},
    {0xEE0F0F30, 0, "MCR\tp15,0,r0,c15,c0,1"},
    {0xEE3125C3, 0, "CDP\tp5,3,c2,c1,c3,6"},
    {0xED901500, 0, "LDC\tp5,c1,[r0,#0]"},
    {0xECC01501, 0, "STCL\tp5,c1,[r0],#4"},
};

TEST(ARMDisassembler, Cases)
{
    // Whole strings are compared; on failure the hex word identifies the case.
    for (const Case& c : kCases)
        EXPECT_EQ(std::string(arm_disassemble(c.word, c.address, kARMProcessorOptions)), c.text)
            << std::hex << c.word;
}

TEST(ARMDisassembler, Options)
{
    ARMDisassemblyOptions opt = kARMProcessorOptions;
    // A blank goes after commas between operands but not inside the register list, so {r4,lr}
    // stays unbroken.
    opt.flags = 0;  // blank after each comma
    EXPECT_STREQ(arm_disassemble(0xE0810002, 0, opt), "ADD\tr0, r1, r2");
    EXPECT_STREQ(arm_disassemble(0xE92D4010, 0, opt), "STMFD\tsp!, {r4,lr}");
    // The SWI number is left out entirely, leaving only the mnemonic and tab.
    opt.flags = kARMOptSwiAsWritten | kARMOptNoBlankAfterComma;
    EXPECT_STREQ(arm_disassemble(0xEF000011, 0, opt), "SWI\t");
    // This option swaps the final two letters, so FLTEZ becomes FLTZE.
    opt.flags = kARMOptFltPrecisionSecond | kARMOptNoBlankAfterComma;
    EXPECT_STREQ(arm_disassemble(0xEE080170, 0, opt), "FLTZE\tf0,r0");
    // The word is byte-reversed before decoding: 0x0000A0E1 is read as 0xE1A00000.
    opt.flags = kARMOptSwapBytes | kARMOptNoBlankAfterComma;
    EXPECT_STREQ(arm_disassemble(0x0000A0E1, 0, opt), "MOV\tr0,r0");
    // SwapBytes is still set, so 0xE1A00000 decodes as 0x0000A0E1, the ANDEQ seen in the
    // byte-order test, and register 0 now prints under the name a1.
    opt.regnames[0] = "a1";
    EXPECT_STREQ(arm_disassemble(0xE1A00000, 0, opt), "ANDEQ\tr10,a1,r1,ROR #1");
}

TEST(ARMDisassembler, TextIntoSmallBuffers)
{
    char buf[8];
    // Eight bytes hold seven characters and the terminator, so the text is cut to "STMFD\ts".
    // Truncation alone does not make the call return false; the false result on the next line
    // comes with an undefined word.
    EXPECT_TRUE(arm_disassemble_into(0xE92D4010, 0, kARMProcessorOptions, buf, sizeof buf));
    EXPECT_STREQ(buf, "STMFD\ts");
    EXPECT_FALSE(arm_disassemble_into(0xE6000010, 0, kARMProcessorOptions, buf, 1));
    EXPECT_STREQ(buf, "");
    // With no buffer and size zero nothing is written, and the call still returns true for a
    // defined word.
    EXPECT_TRUE(arm_disassemble_into(0xE1A00000, 0, kARMProcessorOptions, nullptr, 0));
}

TEST(ARMDecoder, ByteOrder)
{
    // Read little-endian, 00 00 A0 E1 forms 0xE1A00000.
    const uint8_t le[] = {0x00, 0x00, 0xA0, 0xE1};
    ARMDecodedInsn insn;
    ASSERT_TRUE(arm_decode_insn(le, sizeof le, 0, ByteOrder::Little, insn));
    EXPECT_EQ(insn.word, 0xE1A00000u);
    EXPECT_EQ(insn.length, 4);
    EXPECT_STREQ(insn.text, "MOV\tr0,r0");
    // A big-endian file holding the same bytes has the word 0000A0E1.
    ASSERT_TRUE(arm_decode_insn(le, sizeof le, 0, ByteOrder::Big, insn));
    EXPECT_EQ(insn.word, 0x0000A0E1u);
    EXPECT_STREQ(insn.text, "ANDEQ\tr10,r0,r1,ROR #1");
    const uint8_t be[] = {0xEA, 0xFF, 0xFF, 0xFE};
    // At 0x100 this branch has offset -2 words, so its target is the instruction itself.
    ASSERT_TRUE(arm_decode_insn(be, sizeof be, 0x100, ByteOrder::Big, insn));
    EXPECT_STREQ(insn.text, "B\t&00000100");
}

TEST(ARMDecoder, ShortAndUndefinedInput)
{
    const uint8_t bytes[] = {0x10, 0x00, 0x00, 0xE6};
    ARMDecodedInsn insn;
    // With fewer than four bytes, decoding fails with length 0 and empty text.
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_FALSE(arm_decode_insn(bytes, n, 0, ByteOrder::Little, insn));
        EXPECT_EQ(insn.length, 0);
        EXPECT_STREQ(insn.text, "");
    }
    EXPECT_FALSE(arm_decode_insn(nullptr, 4, 0, ByteOrder::Little, insn));
    // Four bytes that form the undefined word 0xE6000010 still fail, but length is 4 and text is
    // filled in, so a caller can step past them.
    EXPECT_FALSE(arm_decode_insn(bytes, 4, 0, ByteOrder::Little, insn));
    EXPECT_EQ(insn.length, 4);
    EXPECT_STREQ(insn.text, "Undefined instruction");
}

TEST(ARMRegisterTable, Names)
{
    EXPECT_EQ(kARMRegisterCount, 82);
    // arm_find_register accepts "%sp" and "_flags" but not "r12"; arm_register_number resolves
    // "pc", "ip" and plain digits.
    EXPECT_EQ(arm_find_register("%sp"), 13);
    EXPECT_EQ(arm_find_register("_flags"), 16);
    EXPECT_EQ(arm_find_register("r12"), -1);
    EXPECT_EQ(arm_register_number("pc"), 15);
    EXPECT_EQ(arm_register_number("ip"), 12);
    EXPECT_EQ(arm_register_number("7"), 7);
    EXPECT_EQ(kARMRegisterTable[13].flags, 1u);
    EXPECT_EQ(kARMRegisterTable[15].flags, 4u);
    EXPECT_EQ(kARMRegisterTable[16].flags, 16u);
}

}  // namespace
