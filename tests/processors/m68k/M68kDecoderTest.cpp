// Decoder texts and lengths for single instructions at address 0x1000.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "processors/m68k/M68kDecoder.h"

namespace {

// Decodes a string of hexadecimal words ("4EB9 0000 1234") at 0x1000.
struct Decoded {
    // Text the decoder wrote into the buffer, up to its first terminator.
    std::string text;
    // Value m68k_disassemble returned, which the tables compare with the instruction's size in
    // bytes.
    int length;
};

// Turns a string of hex digits into bytes, two digits per byte, skipping spaces and any other
// non-hex character; for "4EB9 0000" it gives 4E B9 00 00. A trailing odd digit is never pushed.
std::vector<uint8_t> Bytes(const char *hex)
{
    std::vector<uint8_t> out;
    int nibbles = 0, value = 0;
    for (const char *p = hex; *p; ++p) {
        int v;
        if (*p >= '0' && *p <= '9')
            v = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            v = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            v = *p - 'A' + 10;
        else
            continue;
        // Shifts the earlier digit up a nibble: '4' then 'E' gives 4*16+14 = 0x4E.
        value = value * 16 + v;
        if (++nibbles == 2) {
            out.push_back(static_cast<uint8_t>(value));
            // Both counters restart so the next byte starts from zero.
            nibbles = value = 0;
        }
    }
    return out;
}

// Runs the decoder at address 0x1000, which every expected branch target in the tables is worked
// from: "6702" (beq) gives 0x1000 + 2 + 2 = $1004, and "60FF 0000 0010" (bra with a long
// displacement) gives 0x1000 + 2 + 0x10 = $1012.
Decoded Decode(const char *hex)
{
    std::vector<uint8_t> b = Bytes(hex);
    char text[128];
    // Fills the buffer with 'x' so the text read back is only what the decoder wrote; the rejected
    // words expect "", so the decoder has to put a terminator at the start.
    memset(text, 'x', sizeof text);
    // Passes the exact byte count, so the decoder sees only the words in the test string.
    int n = m68k_disassemble(b.data(), b.size(), 0x1000, text, sizeof text);
    return {text, n};
}

// One table row: the input words, the expected text and the expected length in bytes.
struct Case {
    const char *words;
    // Mnemonic, a tab, then the operands. Some numbers carry a second spelling after '!', as in
    // #305419896!$12345678, where both are the same value.
    const char *text;
    int length;
};

// Integer-unit rows, from one-word forms up to the 22-byte move with two full extensions on both
// operands. Lengths count the opcode word with every extension word it takes.
const Case kIntegerCases[] = {
    {"4E75", "rts", 2},
    {"4E71", "nop", 2},
    {"4AFC", "illegal", 2},
    {"7001", "moveq\t#1,d0", 2},
    {"7080", "moveq\t#-128,d0", 2},
    {"2F00", "move.l\td0,-(a7)", 2},
    {"221F", "move.l\t(a7)+,d1", 2},
    {"4CDF 3F00", "movem.l\t(a7)+,a0-a5", 4},
    {"48E7 FFFE", "movem.l\td0-d7/a0-a6,-(a7)", 4},
    {"48E7 0102", "movem.l\td7/a6,-(a7)", 4},
    {"4CDF 0003", "movem.l\t(a7)+,d0/d1", 4},
    {"4E56 0000", "link\ta6,#0", 4},
    {"480E 0001 0002", "link\ta6,#65538", 6},
    {"4E58", "unlk\ta0", 2},
    {"4EB9 0000 1234", "jsr\t$00001234.l", 6},
    {"4EBA FFFE", "jsr\t(-2,pc)!$1000", 4},
    {"6000 FFFE", "bra\t$1000", 4},
    {"6702", "beq\t$1004", 2},
    {"60FF 0000 0010", "bra\t$1012", 6},
    {"6104", "bsr\t$1006", 2},
    {"51C8 FFFC", "dbra\td0,ffe", 4},
    {"57C8 FFFC", "dbeq\td0,ffe", 4},
    {"2028 0010", "move.l\t(16,a0),d0", 4},
    {"2028 EDCC", "move.l\t(-4660,a0),d0", 4},
    {"2030 1010", "move.l\t(16!$10,a0,d1.w),d0", 4},
    {"2030 0000", "move.l\t(0,a0,d0.w),d0", 4},
    {"2030 0C00", "move.l\t(0,a0,d0.l*4),d0", 4},
    {"2038 FFF0", "move.l\t$fffffff0.w,d0", 4},
    {"2038 0010", "move.l\t$0010.w,d0", 4},
    {"2039 0001 2345", "move.l\t$00012345.l,d0", 6},
    {"203A 0010", "move.l\t(16,pc)!$1012,d0", 4},
    {"203B F012", "move.l\t(18!$12,pc,a7.w),d0", 4},
    {"203B 0002", "move.l\t(2,pc,d0.w),d0", 4},
    {"203C 1234 5678", "move.l\t#305419896!$12345678,d0", 6},
    {"203C 8000 0000", "move.l\t#-2147483648!-$80000000,d0", 6},
    {"303C FFFF", "move.w\t#-1,d0", 4},
    {"303C FFF0", "move.w\t#-16!-$10,d0", 4},
    {"46FC 2700", "move.w\t#9984!$2700,sr", 4},
    {"0C40 0080", "cmpi.w\t#128!$80,d0", 4},
    {"E588", "lsl.l\t#2,d0", 2},
    {"E048", "lsr.w\t#8,d0", 2},
    {"E3A8", "lsl.l\td1,d0", 2},
    {"E1D0", "asl\t(a0)", 2},
    {"E8D0 0044", "bftst\t(a0){1:4}", 4},
    {"E9D0 1044", "bfextu\t(a0){1:4},d1", 4},
    {"E9C0 1880", "bfextu\td0{d2:32},d1", 4},
    {"E9C0 18A3", "bfextu\td0{d2:d3},d1", 4},
    {"EAC0 0145", "bfchg\td0{5:5}", 4},
    {"00D0 0000", "cmp2.b\t(a0),d0", 4},
    {"00D0 0800", "chk2.b\t(a0),d0", 4},
    // Memory-indirect and full-extension forms.
    {"2030 0151", "move.l\t([a0]),d0", 4},
    {"2030 0161 0010", "move.l\t([16!$10,a0]),d0", 6},
    {"2030 0111", "move.l\t([a0,d0.w]),d0", 4},
    {"2030 0110", "move.l\t(a0,d0.w),d0", 4},
    {"2030 0130 1234 0000", "move.l\t(305397760!$12340000,a0,d0.w),d0", 8},
    {"2030 0115", "move.l\t([a0],d0.w),d0", 4},
    {"2030 0122 0004 0008", "move.l\t([4,a0,d0.w],8),d0", 8},
    // The longest instruction: two full extensions with long displacements.
    {"21B0 0133 0000 0001 0000 0002 0133 0000 0003 0000 0004", "move.l\t([1,a0,d0.w],2),([3,a0,d0.w],4)", 22},
    {"4E7A 0801", "movec\tvbr,d0", 4},
    {"4E7B 8002", "movec\ta0,cacr", 4},
    {"4C00 0800", "muls.l\td0,d0", 4},
    {"4C01 2C03", "muls.l\td1,d3:d2", 4},
    {"4C41 2002", "divu.l\td1,d2", 4},
    {"4C41 2000", "divul.l\td1,d0:d2", 4},
    {"4C41 2C02", "divs.l\td1,d2:d2", 4},
    {"4C41 0800", "divs.l\td1,d0", 4},
    {"49C0", "extb.l\td0", 2},
    {"4880", "ext.w\td0", 2},
    {"48C0", "ext.l\td0", 2},
    {"4E4F", "trap\t#15", 2},
    {"4E74 0010", "rtd\t#16", 4},
    {"4E72 2700", "stop\t#9984", 4},
    {"41E8 0008", "lea\t(8,a0),a0", 4},
    {"4868 0008", "pea\t(8,a0)", 4},
    {"5280", "addq.l\t#1,d0", 2},
    {"5188", "subq.l\t#8,a0", 2},
    {"57C0", "seq\td0", 2},
    {"55FA 0001", "trapcs.w\t#1", 4},
    {"55FC", "trapcs", 2},
    {"C141", "exg\td0,d1", 2},
    {"C549", "exg\ta2,a1", 2},
    {"C388", "exg\td1,a0", 2},
    {"C300", "abcd\td0,d1", 2},
    {"8308", "sbcd\t-(a0),-(a1)", 2},
    {"D381", "addx.l\td1,d1", 2},
    {"B308", "cmpm.b\t(a0)+,(a1)+", 2},
    {"B380", "eor.l\td1,d0", 2},
    {"0108 0004", "movep.w\t#4(a0),d0", 4},
    {"01C8 0004", "movep.l\td0,#4(a0)", 4},
    {"0800 0003", "btst.l\t#3,d0", 4},
    {"0310", "btst.b\td1,(a0)", 2},
    {"0EFC 8182 2103", "cas2.l\td2:d3,d6:d4,(a0):(d2)", 6},
    {"0E10 0800", "moves.b\td0,(a0)", 4},
    {"003C 0001", "ori.b\t#1,ccr", 4},
    {"027C F8FF", "andi.w\t#-1793!-$701,sr", 4},
    {"4E68", "move.l\tusp,a0", 2},
    {"42C0", "move.w\tccr,d0", 2},
    {"8F40 0010", "pack\td0,d7,#16", 4},
};

// Floating-point and memory-management rows (opcode words starting with F). Floating-point
// immediates are expected as decimal text or as names such as inf, nan and denormalized.
const Case kCoprocessorCases[] = {
    {"F200 0000", "fmove.x\tfp0", 4},
    {"F200 1000", "fmove.x\tfp4,fp0", 4},
    {"F200 0022", "fadd.x\tfp0,fp0", 4},
    {"F200 0030", "fsincos.x\tfp0,fp0:fp0", 4},
    {"F200 003A", "ftst.x\tfp0", 4},
    {"F200 0001", "fint.x\tfp0", 4},
    {"F200 4000", "fmove.l\td0,fp0", 4},
    {"F210 4400", "fmove.s\t(a0),fp0", 4},
    {"F210 6000", "fmove.l\tfp0,(a0)", 4},
    {"F210 6C00", "fmove.p\tfp0,(a0){#0}", 4},
    {"F210 6C7F", "fmove.p\tfp0,(a0){#-1}", 4},
    {"F210 7C00", "fmove.p\tfp0,(a0){d0}", 4},
    {"F200 5C00", "fmovecr\t0!pi,fp0", 4},
    {"F200 5C0C", "fmovecr\t12!$c!e,fp0", 4},
    {"F200 5C0B", "fmovecr\t11!$b!log10(2),fp0", 4},
    {"F200 5C01", "fmovecr\t1,fp0", 4},
    {"F200 5CB0", "fmovecr\t48!$30!1n(2),fp1", 4},
    {"F210 F0FF", "fmovem.x\tfp0-fp7,(a0)", 4},
    {"F227 E0FF", "fmovem.x\tfp0-fp7,-(a7)", 4},
    {"F227 E003", "fmovem.x\tfp0-fp1,-(a7)", 4},
    {"F227 E005", "fmovem.x\tfp0/fp2,-(a7)", 4},
    {"F21F D0C0", "fmovem.x\t(a7)+,fp0-fp1", 4},
    {"F210 F830", "fmovem.x\td3,(a0)", 4},
    {"F210 9C00", "fmovem.l\t(a0),fpcr/fpsr/fpiar", 4},
    {"F200 B000", "fmove.l\tfpcr,d0", 4},
    {"F208 8400", "fmove.l\ta0,fpiar", 4},
    {"F23C 9800 0000 0010 0000 0020", "fmovem.l\t#16!$10/#32!$20,fpcr/fpsr", 12},
    {"F280 0010", "fbf\t1012", 4},
    {"F280 0000", "fnop", 4},
    {"F2C0 0000 0000", "fbf\t1002", 6},
    {"F281 FFFC", "fbeq\tffe", 4},
    {"F248 0001 FFFE", "fdbeq\td0,1002", 6},
    {"F240 0001", "fseq\td0", 4},
    {"F27A 0001 0005", "ftrapeq.w\t#5", 6},
    {"F27C 000E", "ftrapne", 4},
    {"F310", "fsave\t(a0)", 2},
    {"F350", "frestore\t(a0)", 2},
    // Floating-point immediates.
    {"F23C 4400 3FC0 0000", "fmove.s\t#1.5,fp0", 8},
    {"F23C 5400 C059 0000 0000 0000", "fmove.d\t#-100,fp0", 12},
    {"F23C 5400 4415 AF1D 78B5 8C40", "fmove.d\t#1e20,fp0", 12},
    {"F23C 4400 7F80 0000", "fmove.s\t#inf,fp0", 8},
    {"F23C 4400 FF80 0000", "fmove.s\t#-inf,fp0", 8},
    {"F23C 4400 7FC0 0000", "fmove.s\t#nan,fp0", 8},
    {"F23C 4400 0000 0001", "fmove.s\t#denormalized,fp0", 8},
    {"F23C 4400 0000 0000", "fmove.s\t#0,fp0", 8},
    {"F23C 4800 3FFF 0000 C000 0000 0000 0000", "fmove.x\t#1.5,fp0", 16},
    {"F23C 4C00 0001 0001 2500 0000 0000 0000", "fmove.p\t#1.25e1,fp0", 16},
    {"F23C 4C00 0000 0000 0000 0000 0000 0000", "fmove.p\t#0,fp0", 16},
    {"F23C 5800 0080", "fmove.b\t#-128!-$80,fp0", 6},
    // Memory management.
    {"F010 4200", "pmove\ttc,(a0)", 4},
    {"F010 0800", "pmove\t(a0),tt0", 4},
    {"F010 0E00", "pmove\ttt1,(a0)", 4},
    {"F010 4100", "pmovefd\t(a0),tc", 4},
    {"F010 4C00", "pmove\t(a0),crp", 4},
    {"F010 6200", "pmove\tmmusr,(a0)", 4},
    {"F010 8000", "ptestw\tsfc,(a0),#0", 4},
    {"F010 83CF", "ptestr\td7,(a0),#0,a6", 4},
    {"F010 2211", "ploadr\tfc1,(a0)", 4},
    {"F000 2400", "pflusha", 4},
    {"F000 3061", "pflush\tdfc,#3", 4},
    {"F010 3801", "pflush\tdfc,#0,(a0)", 4},
};

// Words that are not instructions: no text, length 2.
const char *const kRejected[] = {
    "00D0 0001", // cmp2 with reserved extension bits
    "A000",      // A-line
    "F200 0005", // undefined floating-point opmode
    "F400",      // coprocessor identifier 2
    "0AD0 0000", // cas is not decoded
    "4E7A 0003", // unknown control register
    "4E7C",      // unassigned miscellaneous word
    "7100",      // moveq with bit 8 set
    "1048",      // movea.b does not exist
    "203D",      // mode 7.5
    "4EC0",      // jmp d0
    "41C0",      // lea d0
    "2030 0108", // full extension with reserved bit 3
    "2030 0100", // full extension with reserved base displacement size
    "2030 0144", // index suppressed with a reserved indirection selector
    "F000 2401", // pflusha with stray bits
    "EAC0 6145", // bfchg with a register field
    "F010 4201", // pmove with reserved bits
    "F010 8002", // ptest with an invalid function code
    "F050 0000", // memory-management type other than general
    "F241 0020", // fpu condition above 31
    "F2A0 0000", // fbcc condition above 31
};

TEST(M68kDecoder, IntegerInstructions)
{
    // Checks every row and keeps going after a failure; each message ends with the input words so
    // the failing row can be found.
    for (const Case &c : kIntegerCases) {
        Decoded d = Decode(c.words);
        EXPECT_EQ(d.text, c.text) << c.words;
        EXPECT_EQ(d.length, c.length) << c.words;
    }
}

TEST(M68kDecoder, CoprocessorInstructions)
{
    // Same check as the integer table, for the coprocessor rows.
    for (const Case &c : kCoprocessorCases) {
        Decoded d = Decode(c.words);
        EXPECT_EQ(d.text, c.text) << c.words;
        EXPECT_EQ(d.length, c.length) << c.words;
    }
}

TEST(M68kDecoder, RejectedWords)
{
    // Every rejected word must give an empty text and consume one word, so a caller can step past
    // it by 2.
    for (const char *words : kRejected) {
        Decoded d = Decode(words);
        EXPECT_EQ(d.text, "") << words;
        EXPECT_EQ(d.length, 2) << words;
    }
    // "1048" (byte movea) is rejected, but the long form with the same address-register
    // destination decodes, so the rejection depends on the size and not on the destination.
    EXPECT_EQ(Decode("2040").text, "movea.l\td0,a0");
}
} // namespace
