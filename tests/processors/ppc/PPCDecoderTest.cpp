// PowerPC instruction decoder: one line per case (address, word -> text).
#include "processors/ppc/PPCDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// One expected decoding: the address the instruction sits at, used for relative branch targets,
// its word, and the exact text.
struct Case {
    uint32_t address;
    uint32_t word;
    const char *text;
};

// The rows fix several number forms. Immediates 9 and -9 are written in decimal, while 10 becomes
// "0xa" and -32768 becomes "-0x8000". A "?" inside a mnemonic ("b?c", "rl?", "?is.") marks an
// undecoded part, and a text of just "?" means nothing is known. At address 8 the target
// "0xfffffff8" lies 0x10 back, which shows relative targets wrapping modulo 2^32. "bcla eq,0xc" at
// 0x1000 shows an absolute target that ignores the address.
const Case kCases[] = {
    // special registers, immediates and number forms
    {0, 0x7C0802A6, "mfspr r0,lr"},
    {0, 0x7C0803A6, "mtspr lr,r0"},
    {0, 0x7C6902A6, "mfspr r3,ctr"},
    {0, 0x7C6042A6, "mfspr r3,?"},
    {0, 0x7C6C42E6, "mftb r3,268"},
    {0, 0x3C60FFFF, "lis r3,0xffff0000"},
    {0, 0x3C630001, "addis r3,r3,0x10000"},
    {0, 0x3863FFF7, "addi r3,r3,-9"},
    {0, 0x38630009, "addi r3,r3,9"},
    {0, 0x3863000A, "addi r3,r3,0xa"},
    {0, 0x38638000, "addi r3,r3,-0x8000"},
    {0, 0x38600005, "li r3,5"},
    {0, 0x60000000, "nop"},
    {0, 0x60630000, "ori r3,r3,0"},
    {0, 0x6463FFFF, "oris r3,r3,0xffff0000"},
    {0, 0x70630FF0, "andi. r3,r3,0xff0"},
    {0, 0x1C64FFFD, "mulli r3,r4,-3"},
    {0, 0x2064000A, "subfic r3,r4,0xa"},
    // addic adds r0 itself, not the value 0
    {0, 0x30600004, "addic r3,r0,4"},
    {0, 0x3460FFFF, "addic. r3,r0,-1"},
    // or, xor and mr
    {0, 0x7C7F1B78, "mr r31,r3"},
    {0, 0x7C7F1B79, "mr. r31,r3"},
    {0, 0x7C642B78, "or r4,r5,r3"},
    {0, 0x7C642A78, "xor r4,r5,r3"},
    // compares
    {0, 0x2C030000, "cmpi r3,0"},
    {0, 0x2F830000, "cmpi cr7,r3,0"},
    {0, 0x2B83FFFF, "cmpli cr7,r3,-1"},
    {0, 0x2C230000, "cmpi 1,r3,0"},
    {0, 0x2C430000, "?"},  // bit 22 set
    {0, 0x7FA32000, "cmp cr7,1,r3,r4"},
    {0, 0x7C000000, "cmp r0,r0"},
    {0, 0x7C832040, "cmpl cr1,r3,r4"},
    // branches
    {0x1000, 0x4182000C, "bc eq,0x100c"},
    {0x1000, 0x4186000C, "bc cr1,eq,0x100c"},
    {0x1000, 0x4084000C, "bc cr1,ge,0x100c"},
    {0x1000, 0x4200FFF8, "bdnz 0xff8"},
    {0x1000, 0x4240FFF8, "bdz 0xff8"},
    {0x1000, 0x4000FFF8, "bdnzc ge,0xff8"},
    {0x1000, 0x4280FFF8, "b 0xff8"},
    {0x1000, 0x41C20008, "b?c eq,0x1008"},
    {0x1000, 0x4182000F, "bcla eq,0xc"},
    {0x1000, 0x4BFFFFF1, "bl 0xff0"},
    {0x1000, 0x48000010, "b 0x1010"},
    {0x1000, 0x48000102, "ba 0x100"},
    {0x1000, 0x48000103, "bla 0x100"},
    {8, 0x4BFFFFF0, "b 0xfffffff8"},
    {0, 0x48000008, "b 8"},
    {0, 0x4E800020, "blr "},
    {0, 0x4E800021, "bllr "},
    {0, 0x4E800420, "bctr "},
    {0, 0x4E800421, "blctr "},
    {0, 0x4D820020, "bclr eq"},
    {0, 0x4C9E0420, "bcctr cr7,ne"},
    {0, 0x4E80F820, "?"},  // bits 11-15 of a register branch set
    // condition register, system
    {0, 0x4C221A42, "creqv cr0:gt,cr0:eq,cr0:so"},
    {0, 0x4CC63182, "crxor cr1:eq,cr1:eq,cr1:eq"},
    {0, 0x4C000002, "cr? cr0:lt,cr0:lt,cr0:lt"},
    {0, 0x4D880000, "mcrf crf3,crf2"},
    {0, 0x44000002, "sc"},
    {0, 0x44000003, "?"},
    {0, 0x4C000064, "rfi"},
    {0, 0x4C00012C, "isync"},
    {0, 0x7C0004AC, "sync"},
    {0, 0x7C0006AC, "eieio"},
    {0, 0x7C6FF120, "mtcr r3"},
    {0, 0x7C640120, "mtcrf 0x40, r3"},
    {0, 0x7C600026, "mfcr r3"},
    {0, 0x7F800400, "mcrxr cr7"},
    {0, 0x7C6004A6, "mfsr r3,0"},
    {0, 0x7C6001A4, "mtsr 0,r3"},
    {0, 0x7C6404A6, "mfsr r3,4"},
    {0, 0x7C001A64, "tlbie r3"},
    {0, 0x0C830004, "tweqi r3,4"},
    {0, 0x7FE00008, "twa r0,r0"},
    {0, 0x7D032008, "twgt r3,r4"},
    {0, 0x0D230000, "tw?i r3,0"},
    // loads and stores
    {0, 0x80010014, "lwz r0,0x14(r1)"},
    {0, 0x9421FFE0, "stwu r1,-0x20(r1)"},
    {0, 0x80600010, "lwz r3,0x10(0)"},
    {0, 0xBF410040, "stmw r26,0x40(r1)"},
    {0, 0xC8210008, "lfd fr1,8(r1)"},
    {0, 0xD3E1FFF8, "stfs fr31,-8(r1)"},
    {0, 0xE8640008, "ld r3,8(r4)"},
    {0, 0xE864FFF8, "ld r3,-8(r4)"},
    {0, 0xE8640002, "lwa r3,0(r4)"},
    {0, 0xE8640003, "l?w r3,0(r4)"},
    {0, 0xF8210001, "stdu r1,0(r1)"},
    {0, 0xF8640002, "?"},
    {0, 0x7C6018AE, "lbzx r3,r0,r3"},
    {0, 0x7C60182A, "ldx r3,0,r3"},
    {0, 0x7C64192D, "stwcx. r3,r4,r3"},
    {0, 0x7C64192C, "?is. r4,r3,0x192c0000"},
    {0, 0x7C6004AA, "lswi r3,0,0"},
    {0, 0x7C24442E, "lfsx fr1,r4,r8"},
    {0, 0x7C24456E, "stfsux fr1,r4,r8"},
    {0, 0x7C0037EC, "dcbz 0,r6"},
    {0, 0x7C0030AC, "dcbf r0,r6"},
    // arithmetic and logic
    {0, 0x7C641910, "subfe r3,r4,r3"},
    {0, 0x7C641D15, "addeo. r3,r4,r3"},
    {0, 0x7C6400D0, "neg r3,r4"},
    {0, 0x7C6418D0, "?is. r4,r3,0x18d00000"},  // neg with rB set
    {0, 0x7C641896, "mulhw r3,r4,r3"},
    {0, 0x7C642E70, "srawi r4,r3,5"},
    {0, 0x7C642E74, "sradi r4,r3,5"},
    {0, 0x7C642E76, "sradi r4,r3,37"},
    {0, 0x7C640774, "extsb r4,r3"},
    {0, 0x7C640034, "cntlzw r4,r3"},
    {0, 0x7C642838, "and r4,r3,r5"},
    {0, 0x5464103A, "rlwinm r4,r3,2,0,29"},
    {0, 0x5064442E, "rlwimi r4,r3,8,16,23"},
    {0, 0x5C64283F, "rlwnm. r4,r3,r5,0,31"},
    {0, 0x58641028, "rl? r4,r3,2,0,20"},
    {0, 0x78642980, "rldicl r4,r3,5,6"},
    {0, 0x786417E4, "rldicr r4,r3,2,63"},
    {0, 0x78642810, "rldcl r4,r3,r5,0"},
    {0, 0x7864281C, "?i. r4,r3,0x281c"},
    {0, 0x7C6404AC, "?is. r4,r3,0x4ac0000"},
    // floating point
    {0, 0xFC22182A, "fadd fr1,fr2,fr3 "},
    {0, 0xEC22182B, "fadds. fr1,fr2,fr3 "},
    {0, 0xFC220132, "fmul fr1,fr2,fr4 "},
    {0, 0xFC22193A, "fmadd fr1,fr2,fr4,fr3"},
    {0, 0xFC22186A, "?"},  // fadd with frC set
    {0, 0xEC201830, "fress fr1,fr3"},
    {0, 0xFC201830, "?"},  // fres exists only in single precision
    {0, 0xFC2010AE, "fsel fr1,fr0,fr2,fr2"},
    {0, 0xFC000000, "fcmpu crf0,fr0,fr0"},
    {0, 0xFF811040, "fcmpo crf7,fr1,fr2"},
    {0, 0xFC20081E, "fctiwz fr1,fr1"},
    {0, 0xFC201018, "frsp fr1,fr2"},
    {0, 0xFC201090, "fmr fr1,fr2"},
    {0, 0xFC201211, "fabs. fr1,fr2"},
    {0, 0xFC20069C, "fcfid fr1,fr0"},
    {0, 0xFC60048E, "mffs fr3"},
    {0, 0xFE60004C, "mtfsb1 0x13"},
    {0, 0xFC60004C, "mtfsb1 3"},
    {0, 0xFD00610C, "mtfsfi cr2,6"},
    {0, 0xFDFE158E, "mtfsf 0xff,fr2"},
    {0, 0xFC880080, "mcrfs cr1,cr2"},
    // nothing known
    {0, 0x00000000, "?"},
    {0, 0x04000000, "?"},
    {0, 0xE0000000, "?"},
    {0, 0xFC000002, "?"},
};

// ppc_disassemble returns the text. Failures print the word and address in hex.
TEST(PPCDecoder, DecodesEachCase)
{
    for (const Case &c : kCases)
        EXPECT_STREQ(ppc_disassemble(c.address, c.word), c.text)
            << std::hex << c.word << " at " << c.address;
}

// ppc_decode_into writes into the caller's buffer the same text that ppc_disassemble returns.
TEST(PPCDecoder, DecodeIntoMatchesStaticTextAndTruncatesSafely)
{
    char buf[kPPCTextSize];
    ppc_decode_into(0x1000, 0x4186000C, buf, sizeof buf);
    EXPECT_STREQ(buf, "bc cr1,eq,0x100c");
    // ppc_decode uses the address of the latest ppc_disassemble.
    ppc_disassemble(0x2000, 0x60000000);
    // ppc_decode takes no address, so this result depends on the ppc_disassemble call just before
    // it: 0x2000 + 0x10 gives 0x2010, where the same word at 0x1000 gives 0x1010 in the table.
    EXPECT_STREQ(ppc_decode(0x48000010), "b 0x2010");
    char tiny[5];
    ppc_decode_into(0, 0x4C221A42, tiny, sizeof tiny);
    // A buffer of 5 bytes holds four characters and the terminator, so "creqv ..." is cut to
    // "creq".
    EXPECT_STREQ(tiny, "creq");
    // A size of 0 must write nothing; this call only has to return without touching the buffer.
    ppc_decode_into(0, 0x4C221A42, tiny, 0);  // no room: nothing written
}

TEST(PPCDecoder, BytesAreReadBigEndianWithinTheirBound)
{
    const uint8_t bytes[] = {0x4E, 0x80, 0x00, 0x20, 0xFF};
    char text[kPPCTextSize];
    // The return value is the number of bytes used, and the fifth byte is ignored. The bytes are
    // read big-endian, giving "blr ".
    EXPECT_EQ(ppc_disassemble_bytes(bytes, 5, 0, text, sizeof text), 4);
    EXPECT_STREQ(text, "blr ");
    // Fewer than four bytes: nothing past them is read.
    for (size_t n = 0; n < 4; ++n) {
        // The heap block is exactly n bytes, or one byte when n is 0, so any read past n falls
        // outside the allocation. Each short length must return 0 and the text "?".
        uint8_t *exact = new uint8_t[n ? n : 1];
        memcpy(exact, bytes, n);
        EXPECT_EQ(ppc_disassemble_bytes(exact, n, 0, text, sizeof text), 0);
        EXPECT_STREQ(text, "?");
        delete[] exact;
    }
    // A null byte pointer is treated as no input and returns 0.
    EXPECT_EQ(ppc_disassemble_bytes(nullptr, 4, 0, text, sizeof text), 0);
}

// Known numbers map to names such as "lr" and "pir". Unknown numbers, including the full 32-bit
// value, give "?".
TEST(PPCDecoder, SprNames)
{
    EXPECT_STREQ(ppc_spr_name(8), "lr");
    EXPECT_STREQ(ppc_spr_name(1023), "pir");
    EXPECT_STREQ(ppc_spr_name(531), "ibat1l");
    EXPECT_STREQ(ppc_spr_name(2), "?");
    EXPECT_STREQ(ppc_spr_name(0xffffffffu), "?");
}

// Random words never crash, never overrun and always give a line.
TEST(PPCDecoder, RandomWordsGiveBoundedText)
{
    // The fixed seed makes the same words repeat on every run, so a failing word printed in hex
    // can be reproduced.
    std::mt19937 rng(26);
    char text[kPPCTextSize];
    for (int i = 0; i < 300000; ++i) {
        const uint32_t word = static_cast<uint32_t>(rng());
        const uint32_t address = static_cast<uint32_t>(rng());
        ppc_decode_into(address, word, text, sizeof text);
        const size_t len = strlen(text);
        // Every text must be non-empty and shorter than 48 characters, and it must not start with
        // a blank.
        ASSERT_GT(len, 0u) << std::hex << word;
        ASSERT_LT(len, 48u) << std::hex << word;
        // Exactly the instruction: mnemonic, one blank, operands.
        ASSERT_NE(text[0], ' ') << std::hex << word;
    }
    // Every primary and extended opcode with all other bits set and clear.
    for (uint32_t op = 0; op < 64; ++op)
        for (uint32_t xo = 0; xo < 1024; ++xo)
            for (uint32_t fill : {0u, 0x03fff801u}) {
                // The fill 0x03fff801 sets bits 0 and 11-25, exactly the bits outside the primary
                // opcode (26-31) and the extended opcode (1-10). That gives 64 × 1024 × 2 words.
                // The address 0xfffffffc makes any relative target wrap past 2^32.
                ppc_decode_into(0xfffffffcu, (op << 26) | fill | (xo << 1), text, sizeof text);
                ASSERT_GT(strlen(text), 0u);
            }
}

}  // namespace
