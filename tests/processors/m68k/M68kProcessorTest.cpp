// The m68k processor: decoded records, registers, the translation of
// instruction bytes into micro-instructions (printed compactly), and its
// place in the workspace's registry.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/PoolAllocator.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ircore/TempCounter.h"
#include "processors/ProcessorRegistry.h"
#include "processors/m68k/M68kProcessor.h"
#include "shell/Workspace.h"
#include "processors/TranslationPools.h"
#include "tests/support/MicroCodePrinter.h"

namespace {

m68k &Cpu() { return *static_cast<m68k *>(GetM68kProcessor()); }

// "4E75" or "2028 0010" -> bytes.
std::vector<uint8_t> Hex(const char *text)
{
    std::vector<uint8_t> out;
    int nibbles = 0;
    uint8_t byte = 0;
    for (const char *p = text; *p; ++p) {
        int v = -1;
        if (*p >= '0' && *p <= '9')
            v = *p - '0';
        else if (*p >= 'A' && *p <= 'F')
            v = *p - 'A' + 10;
        else if (*p >= 'a' && *p <= 'f')
            v = *p - 'a' + 10;
        if (v < 0)
            continue;
        byte = static_cast<uint8_t>((byte << 4) | v);
        if (++nibbles % 2 == 0)
            out.push_back(byte);
    }
    return out;
}

// "op/value/mask(a,b,c)" per micro-instruction, joined by "; ". Locations:
// register name (":n" when its size is not 4 bytes), constant "#n" (hex
// from 256 on), temporary "tN", named place by its text; "[...]" for a
// memory reference.
std::string CodeText(const InsnCode &code)
{
    MicroCodeStyle style = MicroCodeStyle::Numbered(&Cpu());
    style.constantPrefix = "#";
    style.negativeHex = false;
    style.registerUsualSize = 4;
    return MicroCodePrinter(style).CodeText(code, 0);
}

// One translation with its pools.
struct Translation {
    TranslationPools pools{"test.m68k.nodes", "test.m68k.locs"};
    InsnCode code;
    bool answer = false;

    explicit Translation(const std::vector<uint8_t> &bytes, uint64_t address = 0x1000)
    {
        gTempCounter = 0;
        code.address = Address(address);
        answer = Cpu().GenerateCode(code, bytes.data(), static_cast<uint16_t>(bytes.size()), &pools.nodes, &pools.locs);
    }

    std::string Text() const { return CodeText(code); }
};

struct TranslateCase {
    const char *bytes;
    const char *text;  // decoder text, to show what is translated
    const char *micro; // "" when untranslated
};

void Check(const TranslateCase &c)
{
    std::vector<uint8_t> bytes = Hex(c.bytes);
    Address at(0x1000);
    char text[128];
    int length = Cpu().Disassemble(bytes.data(), at, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.bytes;
    Translation t(bytes);
    EXPECT_EQ(t.Text(), c.micro) << c.text;
    EXPECT_EQ(t.answer, *c.micro != 0) << c.text;
    EXPECT_EQ(t.code.translated, *c.micro ? 1 : 0) << c.text;
    EXPECT_EQ(t.code.length, length) << c.text;
}

TEST(M68kProcessor, MovesPushesAndPops)
{
    const TranslateCase cases[] = {
        {"2F00", "move.l\td0,-(a7)", "42/32/15(d0)"},
        {"1F00", "move.b\td0,-(a7)", "42/8/15(d0)"},
        {"221F", "move.l\t(a7)+,d1", "43/32/15(d1)"},
        {"2200", "move.l\td0,d1", "1/32/15(d1,d0)"},
        {"3290", "move.w\t(a0),(a1)", "1/16/15([a1:2],[a0:2])"},
        {"7001", "moveq\t#1,d0", "1/32/15(d0,#1)"},
        {"70FF", "moveq\t#-1,d0", "1/32/15(d0,#-1)"},
        {"2079 0000 1234", "movea.l\t$00001234.l,a0", "1/32/15(a0,[#0x1234])"},
        {"4290", "clr.l\t(a0)", "1/32/0([a0],#0)"},
        {"4868 0008", "pea\t(8,a0)", "2/32/0(t1,a0,#8); 42/32/0(t1)"},
        {"487A 0010", "pea\t(16,pc)!$1012", "42/32/0(#0x1012)"},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

TEST(M68kProcessor, AddressingModesMakeTheirAddressFirst)
{
    const TranslateCase cases[] = {
        {"2028 0010", "move.l\t(16,a0),d0", "2/32/0(t1,a0,#16); 1/32/15(d0,[t1])"},
        {"2030 0C04", "move.l\t(4,a0,d0.l*4),d0",
         "4/32/0(t1,d0,#4); 2/32/0(t2,a0,t1); 2/32/0(t3,t2,#4); 1/32/15(d0,[t3])"},
        {"2030 0000", "move.l\t(0,a0,d0.w),d0", "2/32/0(t1,a0,d0:2); 1/32/15(d0,[t1])"},
        // Post-increment after the access, pre-decrement before it, once
        // per operand however often the operand is read.
        {"2018", "move.l\t(a0)+,d0", "1/32/15(d0,[a0]); 2/32/0(a0,a0,#4)"},
        {"1020", "move.b\t-(a0),d0", "3/32/0(a0,a0,#1); 1/8/15(d0:1,[a0:1])"},
        {"D198", "add.l\td0,(a0)+", "2/32/31([a0],[a0],d0); 2/32/0(a0,a0,#4)"},
        {"D3A8 0004", "add.l\td1,(4,a0)", "2/32/0(t1,a0,#4); 2/32/31([t1],[t1],d1)"},
        {"2030 0130 1234 0000", "move.l\t(305397760!$12340000,a0,d0.w),d0",
         "2/32/0(t1,a0,d0:2); 2/32/0(t2,t1,#0x12340000); 1/32/15(d0,[t2])"},
        // Full extension words: the base register suppressed, and the
        // memory indirect forms, pre-indexed (the index inside the
        // brackets) and post-indexed (behind them): the pointer is loaded
        // and the outer displacement added.
        {"21B0 0133 0000 0001 0000 0002 0133 0000 0003 0000 0004", "move.l\t([1,a0,d0.w],2),([3,a0,d0.w],4)",
         "2/32/0(t1,a0,#1); 2/32/0(t2,t1,d0:2); 1/32/0(t3,[t2]); 2/32/0(t4,t3,#2); 2/32/0(t5,a0,#3); "
         "2/32/0(t6,t5,d0:2); 1/32/0(t7,[t6]); 2/32/0(t8,t7,#4); 1/32/15([t8],[t4])"},
        {"2181 0DB0 8000 2484", "move.l\td1,(-2147474300!-$7fffdb7c,d0.l*4)",
         "4/32/0(t1,d0,#4); 2/32/0(t2,#-2147474300,t1); 1/32/15([t2],d1)"},
        {"2030 1B16 0008", "move.l\t([a0],d1.l*2,8),d0",
         "2/32/0(t1,a0,#0); 1/32/0(t2,[t1]); 4/32/0(t3,d1,#2); 2/32/0(t4,t2,t3); 2/32/0(t5,t4,#8); 1/32/15(d0,[t5])"},
        {"2030 01F1 0000 1000", "move.l\t([4096!$1000]),d0",
         "1/32/0(t1,[#0x1000]); 2/32/0(t2,t1,#0); 1/32/15(d0,[t2])"},
        {"3F3C 0005", "move.w\t#5,-(a7)", "42/16/15(#5)"},
        {"1E1F", "move.b\t(a7)+,d7", "43/8/15(d7)"},
        {"3C1F", "move.w\t(a7)+,d6", "43/16/15(d6)"},
        {"1C27", "move.b\t-(a7),d6", "3/32/0(a7,a7,#2); 1/8/15(d6:1,[a7:1])"},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

TEST(M68kProcessor, ArithmeticCompareAndTest)
{
    const TranslateCase cases[] = {
        // Additions, subtractions and shifts set X with the flags (mask
        // 31); moves, compares and logic set the flags only (15); addq and
        // subq to an address register set none.
        {"D081", "add.l\td1,d0", "2/32/31(d0,d0,d1)"},
        {"9081", "sub.l\td1,d0", "3/32/31(d0,d0,d1)"},
        {"5280", "addq.l\t#1,d0", "2/32/31(d0,d0,#1)"},
        {"508F", "addq.l\t#8,a7", "2/32/0(a7,a7,#8)"},
        {"C081", "and.l\td1,d0", "7/32/15(d0,d0,d1)"},
        {"D1C0", "adda.l\td0,a0", "2/32/0(a0,a0,d0)"},
        {"C1C1", "muls.w\td1,d0", "4/16/15(d0,d0,d1)"},
        {"E588", "lsl.l\t#2,d0", "12/32/31(d0,d0,#2)"},
        {"E1D0", "asl\t(a0)", ""}, // no size: not a row of the table
        {"B081", "cmp.l\td1,d0", "26/32/15(sr,d0,d1)"},
        {"4A80", "tst.l\td0", "26/32/15(sr,d0,#0)"},
        {"4A10", "tst.b\t(a0)", "26/8/15(sr,[a0:1],#0)"},
        {"B308", "cmpm.b\t(a0)+,(a1)+", ""},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

// The extend bit X as an input, read as bcs reads the carry (60 unsigned
// less) of the last operation that set X; they set it themselves (mask
// 31). Memory forms and other rotate counts stay untranslated.
TEST(M68kProcessor, ExtendBitArithmeticAndRotates)
{
    const TranslateCase cases[] = {
        {"D981", "addx.l\td1,d4", "60/32/0(t1,sr,#0); 2/32/0(t2,d1,t1); 2/32/31(d4,d4,t2)"},
        {"9D84", "subx.l\td4,d6", "60/32/0(t1,sr,#0); 2/32/0(t2,d4,t1); 3/32/31(d6,d6,t2)"},
        {"9180", "subx.l\td0,d0", "60/32/0(t1,sr,#0); 3/32/31(d0,#0,t1)"},
        {"4082", "negx.l\td2", "60/32/0(t1,sr,#0); 2/32/0(t2,d2,t1); 3/32/31(d2,#0,t2)"},
        {"E295", "roxr.l\t#1,d5", "60/32/0(t1,sr,#0); 15/32/0(t2,d5,#1); 12/32/0(t3,t1,#31); 8/32/31(d5,t2,t3)"},
        {"E390", "roxl.l\t#1,d0", "60/32/0(t1,sr,#0); 12/32/0(t2,d0,#1); 8/32/31(d0,t2,t1)"},
        {"D388", "addx.l\t-(a0),-(a1)", ""},
        // bfextu: the field shifted down and masked; memory read as the
        // byte, word or long that holds it.
        {"E9C5 6701", "bfextu\td5{28:1},d6", "15/32/0(t1,d5,#3); 7/32/15(d6,t1,#1)"},
        {"E9D2 10C1", "bfextu\t(a2){3:1},d1", "15/8/0(t1,[a2:1],#4); 7/32/15(d1,t1,#1)"},
        {"E9F9 0003 8000 4056", "bfextu\t$80004056.l{0:3},d0", "15/8/0(t1,[#0x80004056],#5); 7/32/15(d0,t1,#7)"},
        {"E9D2 0000", "bfextu\t(a2){0:32},d0", "1/32/15(d0,[a2])"},
        {"E9C5 6821", "bfextu\td5{d0:d1},d6", ""},
        {"E495", "roxr.l\t#2,d5", ""},
        // bfffo: the field (its flags), then the offset of its first set
        // bit, __clz of the field moved to the offset.
        {"EDC1 3000", "bfffo\td1{0:32},d3", "1/32/15(t1,d1); 63/32/0(d3,t1)"},
        {"EDD0 2108", "bfffo\t(a0){4:8},d2",
         "15/16/0(t2,[a0:2],#4); 7/32/15(t1,t2,#255); 63/32/0(t3,t1); 2/32/0(d2,t3,#-20)"},
        {"EDC1 3800", "bfffo\td1{d0:32},d3", ""},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

// The long divisions: the quotient and, for divul.l and divsl.l, the
// remainder of the long, both from the registers before; divu.l and divs.l
// with two registers divide the quad they make (63 an intrinsic), a quad of
// one register twice stays untranslated. The quad products: the high long
// (an intrinsic) from the low one before it changes.
TEST(M68kProcessor, LongDivisionsAndProducts)
{
    const TranslateCase cases[] = {
        {"4C41 3402", "divu.l\td1,d2:d3", "63/64/0(t1,d2,d3); 5/32/0(t2,t1,d1); 6/32/0(t3,t1,d1); 1/32/0(d2,t3); 1/32/15(d3,t2)"},
        {"4C02 5402", "mulu.l\td2,d2:d5", "63/32/0(t1,d5,d2); 4/32/0(d5,d5,d2); 1/32/15(d2,t1)"},
        {"4C02 5C02", "muls.l\td2,d2:d5", "63/32/0(t1,d5,d2); 4/32/0(d5,d5,d2); 1/32/15(d2,t1)"},
        {"4C02 5405", "mulu.l\td2,d5:d5", ""},
        {"4C44 0004", "divul.l\td4,d4:d0", "5/32/0(t1,d0,d4); 6/32/0(t2,d0,d4); 1/32/0(d4,t2); 1/32/15(d0,t1)"},
        {"4C41 3802", "divsl.l\td1,d2:d3", "5/32/0(t1,d3,d1); 6/32/0(t2,d3,d1); 1/32/0(d2,t2); 1/32/15(d3,t1)"},
        {"4C41 0800", "divs.l\td1,d0", "5/32/15(d0,d0,d1)"},
        {"4C41 2C02", "divs.l\td1,d2:d2", ""},
        {"4C41 2002", "divu.l\td1,d2", "5/32/15(d2,d2,d1)"},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

TEST(M68kProcessor, SignExtensionReadsTheNarrowerSource)
{
    const TranslateCase cases[] = {
        {"4880", "ext.w\td0", "1/16/15(d0:2,d0:1)"},
        {"48C0", "ext.l\td0", "1/32/15(d0,d0:2)"},
        {"49C0", "extb.l\td0", "1/32/15(d0,d0:1)"},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

TEST(M68kProcessor, ControlTransfers)
{
    const TranslateCase cases[] = {
        {"4E75", "rts", "38/32/0()"},
        {"6004", "bra\t$1006", "36/32/0(#0x1006)"},
        {"60FE", "bra\t$1000", "36/32/0(#0x1000)"},
        {"6702", "beq\t$1004", "35/8/15(#27,#0x1004,sr)"},
        {"6E02", "bgt\t$1004", "35/8/15(#29,#0x1004,sr)"},
        {"6502", "bcs\t$1004", "35/8/15(#60,#0x1004,sr)"},
        {"61FF 0000 0010", "bsr\t$1012", "37/8/0(#0x1012)"},
        {"6100 0010", "bsr\t$1012", "37/8/0(#0x1012)"},
        {"4EB9 0000 1234", "jsr\t$00001234.l", "37/8/0(#0x1234)"},
        {"4EBA FFFE", "jsr\t(-2,pc)!$1000", "37/8/0(#0x1000)"},
        {"4E90", "jsr\t(a0)", "37/8/0(a0)"},
        {"4EF9 0000 2000", "jmp\t$00002000.l", "36/32/0(#0x2000)"},
        // A jump through a register goes to the register's value.
        {"4ED0", "jmp\t(a0)", "36/32/0(a0)"},
        // pc of an index form is the extension word's address.
        {"4EFB 0802", "jmp\t(2,pc,d0.l)", "2/32/0(t1,#0x1004,d0); 36/32/0(t1)"},
        // bpl: the sign clear. bvc and the other conditions without a
        // branch-table row stay untranslated rather than lose their operands.
        {"6A02", "bpl\t$1004", "35/8/15(#31,#0x1004,sr)"},
        {"6802", "bvc\t$1004", ""},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

// An operand in memory of size .s, .d or .x holds a floating-point value:
// the micro-instruction that reads or writes it is marked floating point
// (its access reads as a float or double, not as an integer of its size);
// a .l, .w or .b operand is an integer the instruction converts.
TEST(M68kProcessor, FloatOperandsInMemoryAreMarkedFloatingPoint)
{
    const struct {
        const char *bytes;
        const char *text;
        bool floating;
    } cases[] = {
        {"F22F 5400 0004", "fmove.d\t(4,a7),fp0", true},
        {"F218 7480", "fmove.d\tfp1,(a0)+", true},
        {"F22E 5422 FFF0", "fadd.d\t(-16,a6),fp0", true},
        {"F22F 5438 000C", "fcmp.d\t(12,a7),fp0", true},
        {"F210 4400", "fmove.s\t(a0),fp0", true},
        {"F210 4422", "fadd.s\t(a0),fp0", true},
        {"F22F 5000 0006", "fmove.w\t(6,a7),fp0", false},
        {"F22E 4080 000C", "fmove.l\t(12,a6),fp1", false},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes = Hex(c.bytes);
        Address at(0x1000);
        char text[128];
        Cpu().Disassemble(bytes.data(), at, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.bytes;
        Translation t(bytes);
        int accesses = 0;
        for (int i = 0; i < t.code.Count(); ++i) {
            const MicroInstruction *m = t.code.items.At(i);
            const bool memory = (m->a && (m->a->flags & kLocMemory)) || (m->b && (m->b->flags & kLocMemory)) ||
                                (m->c && (m->c->flags & kLocMemory));
            if (!memory)
                continue;
            ++accesses;
            // (A conversion's mark names its result's type instead.)
            EXPECT_EQ(m->compareKind == kExprFloatConstant && m->op != kExprCast, c.floating) << c.text;
            // The format is named: a .s operand is a float, never an
            // integer's bits.
            EXPECT_EQ(m->floatValue, c.floating) << c.text;
        }
        EXPECT_EQ(accesses, 1) << c.text;
    }
}

// The coprocessor's compares set fpcc, apart from sr; its branches read it.
// fp0-fp7 are registers of their own.
TEST(M68kProcessor, FloatingPointComparesAndBranches)
{
    const TranslateCase cases[] = {
        {"F22F 5438 000C", "fcmp.d\t(12,a7),fp0", "2/32/0(t1,a7,#12); 26/64/15(fpcc,fp0:8,[t1])"},
        {"F200 0438", "fcmp.x\tfp1,fp0", "26/96/15(fpcc,fp0:12,fp1:12)"},
        {"F200 043A", "ftst.x\tfp1", "26/96/15(fpcc,fp1:12,#0)"},
        {"F22F 5400 0004", "fmove.d\t(4,a7),fp0", "2/32/0(t1,a7,#4); 1/64/0(t2,[t1]); 26/64/15(fpcc,t2,#0); 1/64/0(fp0:8,t2)"},
        {"F227 7400", "fmove.d\tfp0,-(a7)", "3/32/0(a7,a7,#8); 1/64/0([a7:8],fp0:8)"},
        // (aN)+ moves on by the operand's bytes after the access.
        {"F218 7480", "fmove.d\tfp1,(a0)+", "1/64/0([a0:8],fp1:8); 2/32/0(a0,a0,#8)"},
        {"F21B 5500", "fmove.d\t(a3)+,fp2", "1/64/0(t1,[a3:8]); 26/64/15(fpcc,t1,#0); 1/64/0(fp2:8,t1); 2/32/0(a3,a3,#8)"},
        // Arithmetic: fpN = fpN op src; a floating-point immediate stays
        // its decimal text.
        {"F200 0822", "fadd.x\tfp2,fp0", "2/64/0(t1,fp0:8,fp2:8); 26/64/15(fpcc,t1,#0); 1/64/0(fp0:8,t1)"},
        // An integer operand is converted first (56 a cast, its value the
        // result's bytes).
        {"F200 40A3", "fmul.l\td0,fp1", "56/8/0(t1,d0); 4/64/0(t2,fp1:8,t1); 26/64/15(fpcc,t2,#0); 1/64/0(fp1:8,t2)"},
        {"F202 4027", "fsglmul.l\td2,fp0", "56/8/0(t1,d2); 4/64/0(t2,fp0:8,t1); 26/64/15(fpcc,t2,#0); 1/64/0(fp0:8,t2)"},
        {"F201 4020", "fdiv.l\td1,fp0", "56/8/0(t1,d1); 5/64/0(t2,fp0:8,t1); 26/64/15(fpcc,t2,#0); 1/64/0(fp0:8,t2)"},
        {"F23C 5523 3FF8 0000 0000 0000", "fmul.d\t#1.5,fp2", "4/64/0(t1,fp2:8,'1.5'); 26/64/15(fpcc,t1,#0); 1/64/0(fp2:8,t1)"},
        {"F23C 4422 3A83 126F", "fadd.s\t#0.001,fp0", "2/64/0(t1,fp0:8,'0.001'); 26/64/15(fpcc,t1,#0); 1/64/0(fp0:8,t1)"},
        // The floating-point registers a procedure saves and restores.
        {"F227 E004", "fmovem.x\tfp2,-(a7)", "42/96/0(fp2:12)"},
        {"F21F D020", "fmovem.x\t(a7)+,fp2", "43/96/0(fp2:12)"},
        // A constant of the coprocessor's ROM by its value; one without a
        // value stays untranslated.
        {"F200 5C8F", "fmovecr\t15!$f!0.0,fp1", "1/64/0(fp1:8,'0.0')"},
        {"F200 5C00", "fmovecr\t0!pi,fp0", "1/64/0(fp0:8,'3.141592653589793')"},
        {"F200 5C01", "fmovecr\t1,fp0", ""},
        // a conversion from or to an integer: the register holds a double
        {"F200 4000", "fmove.l\td0,fp0", "56/8/0(t1,d0); 26/64/15(fpcc,t1,#0); 1/64/0(fp0:8,t1)"},
        {"F200 6000", "fmove.l\tfp0,d0", "56/4/0(d0,fp0:8)"},
        {"F22F 5000 0006", "fmove.w\t(6,a7),fp0", "2/32/0(t1,a7,#6); 56/8/0(t2,[t1]); 26/64/15(fpcc,t2,#0); 1/64/0(fp0:8,t2)"},
        {"F200 7000", "fmove.w\tfp0,d0", "56/2/0(d0:2,fp0:8)"},
        {"F200 5000", "fmove.w\td0,fp0", "56/8/0(t1,d0:2); 26/64/15(fpcc,t1,#0); 1/64/0(fp0:8,t1)"},
        // a float stored from a register is rounded to its format
        {"F227 6400", "fmove.s\tfp0,-(a7)", "3/32/0(a7,a7,#4); 56/4/0([a7],fp0:8)"},
        {"F202 6400", "fmove.s\tfp0,d2", "56/4/0(d2,fp0:8)"},
        // fintrz: toward zero through an int
        {"F22F 5403 0004", "fintrz.d\t(4,a7),fp0", "2/32/0(t1,a7,#4); 56/4/0(t2,[t1]); 56/8/0(t3,t2); 1/64/0(t4,t3); 26/64/15(fpcc,t4,#0); 1/64/0(fp0:8,t4)"},
        {"F200 0403", "fintrz.x\tfp1,fp0", "56/4/0(t1,fp1:8); 56/8/0(t2,t1); 1/64/0(t3,t2); 26/64/15(fpcc,t3,#0); 1/64/0(fp0:8,t3)"},
        // one operand: the register truncated in place
        {"F200 0003", "fintrz.x\tfp0", "56/4/0(t1,fp0:8); 56/8/0(t2,t1); 1/64/0(t3,t2); 26/64/15(fpcc,t3,#0); 1/64/0(fp0:8,t3)"},
        {"F200 B000", "fmove.l\tfpcr,d0", ""}, // a control register
        {"F281 0010", "fbeq\t1012", "35/8/15(#27,#0x1012,fpcc)"},
        {"F294 000C", "fblt\t100e", "35/8/15(#30,#0x100e,fpcc)"},
        {"F29B FFFE", "fbnlt\t1000", "35/8/15(#31,#0x1000,fpcc)"},
        {"F28D 0010", "fbule\t1012", "35/8/15(#32,#0x1012,fpcc)"},
        {"F28F 0010", "fbt\t1012", "36/32/0(#0x1012)"},
        {"F288 0010", "fbun\t1012", ""}, // a NaN alone: no comparison says it
        {"F280 0010", "fbf\t1012", ""},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

// Every coprocessor operation that leaves a result in a floating-point
// register sets fpcc from it, as fcmp and ftst do from their comparison;
// every fbcc reads fpcc, never sr (which the integer compares set).
TEST(M68kProcessor, FloatConditionSettersAndTheirReaders)
{
    const char *const setters[] = {
        "F218 5500",           // fmove.d (a0)+,fp2
        "F22F 5400 0004",      // fmove.d (4,a7),fp0
        "F200 4000",           // fmove.l d0,fp0
        "F200 0822",           // fadd.x fp2,fp0
        "F23C 5428 3FE0 0000 0000 0000", // fsub.d #0.5,fp0
        "F201 4020",           // fdiv.l d1,fp0
        "F200 0003",           // fintrz.x fp0
        "F200 0038",           // fcmp.x fp0,fp0
        "F200 043A",           // ftst.x fp1
    };
    const char *const readers[] = {"F293 0018", "F29D 0006", "F28E 0018", "F294 000C", "F281 0010", "F292 0010"};
    for (const char *setter : setters) {
        Translation set(Hex(setter));
        ASSERT_TRUE(set.answer) << setter;
        const MicroInstruction *write = nullptr;
        for (int i = 0; i < set.code.Count(); ++i)
            if (set.code.items[i]->op == kExprCompare)
                write = set.code.items[i];
        ASSERT_NE(write, nullptr) << setter;
        EXPECT_EQ(write->a->reg, 26) << setter; // fpcc
        for (const char *reader : readers) {
            Translation branch(Hex(reader));
            ASSERT_TRUE(branch.answer) << reader;
            const MicroInstruction *test = branch.code.items[0];
            ASSERT_EQ(test->op, uint32_t(kExprCondGoto)) << reader;
            EXPECT_EQ(test->c->reg, write->a->reg) << setter << " then " << reader;
        }
    }
    // A move to memory leaves the condition as it was.
    Translation store(Hex("F218 7480")); // fmove.d fp1,(a0)+
    for (int i = 0; i < store.code.Count(); ++i)
        EXPECT_NE(store.code.items[i]->op, uint32_t(kExprCompare));
}

// A memory operand at an address computed into a temporary, or at an
// absolute address, is as many bytes wide as the access (a double read
// through the stack pointer is 8 bytes, not the 64 bits the size names):
// the types of the variables the frame analysis makes of it follow.
TEST(M68kProcessor, MemoryOperandsAreAsWideAsTheirAccess)
{
    const struct {
        const char *bytes;
        const char *text;
        int bytesWide;
    } cases[] = {
        {"F22F 5400 0004", "fmove.d\t(4,a7),fp0", 8},
        {"F22F 4400 0004", "fmove.s\t(4,a7),fp0", 4},
        {"2028 0010", "move.l\t(16,a0),d0", 4},
        {"2039 0000 1234", "move.l\t$00001234.l,d0", 4},
        {"F239 5400 0000 1234", "fmove.d\t$00001234.l,fp0", 8},
        {"F22F 5000 0006", "fmove.w\t(6,a7),fp0", 2},  // converted from a short
        // Through an address register and at an absolute address, a word
        // or byte move reads a word or a byte.
        {"3010", "move.w\t(a0),d0", 2},
        {"1010", "move.b\t(a0),d0", 1},
        {"3039 0000 1234", "move.w\t$00001234.l,d0", 2},
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        Address at(0x1000);
        char text[128];
        Cpu().Disassemble(bytes.data(), at, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.bytes;
        Translation t(bytes);
        ASSERT_TRUE(t.answer) << c.text;
        // The load itself: a floating-point register is loaded through a
        // temporary that sets fpcc on the way.
        const MicroInstruction *load = t.code.items.At(t.code.Count() - 1);
        if (load && load->op == kExprAssign && t.code.Count() > 2 &&
            t.code.items.At(t.code.Count() - 2)->op == kExprCompare)
            load = t.code.items.At(t.code.Count() - 3);
        ASSERT_TRUE(load && load->b) << c.text;
        EXPECT_TRUE(load->b->flags & kLocMemory) << c.text;
        EXPECT_EQ(load->b->size, c.bytesWide) << c.text;
    }
}

// Between registers a word or byte move writes the low part of a data
// register; movea.w sign-extends the word into the whole address register.
TEST(M68kProcessor, RegisterMovesTakeTheirWidth)
{
    const struct {
        const char *bytes;
        const char *text;
        int destination;
        int source;
    } cases[] = {
        {"3001", "move.w\td1,d0", 2, 2},
        {"1001", "move.b\td1,d0", 1, 1},
        {"2001", "move.l\td1,d0", 4, 4},
        {"3041", "movea.w\td1,a0", 4, 2},
        {"3290", "move.w\t(a0),(a1)", 2, 2},
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        Address at(0x1000);
        char text[128];
        Cpu().Disassemble(bytes.data(), at, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.bytes;
        Translation t(bytes);
        ASSERT_TRUE(t.answer) << c.text;
        const MicroInstruction *move = t.code.items.At(t.code.Count() - 1);
        ASSERT_TRUE(move && move->a && move->b) << c.text;
        EXPECT_EQ(move->a->size, c.destination) << c.text;
        EXPECT_EQ(move->b->size, c.source) << c.text;
    }
}

// scc and fscc set the byte to all ones when the condition holds: the
// negated truth value of the condition on sr (fpcc).
TEST(M68kProcessor, SetOnCondition)
{
    const TranslateCase cases[] = {
        {"54C0", "scc\td0", "61/8/0(t1,sr,#0); 3/8/0(d0,#0,t1)"},
        {"53C0", "sls\td0", "62/8/0(t1,sr,#0); 3/8/0(d0,#0,t1)"},
        {"57C0", "seq\td0", "27/8/0(t1,sr,#0); 3/8/0(d0,#0,t1)"},
        {"50C0", "st\td0", "1/8/0(d0,#-1)"},
        {"51C0", "sf\td0", "1/8/0(d0,#0)"},
        {"59C0", "svs\td0", ""}, // overflow: no comparison says it
        {"F240 0012", "fsgt\td0", "29/8/0(t1,fpcc,#0); 3/8/0(d0,#0,t1)"},
        {"F240 0008", "fsun\td0", ""},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

TEST(M68kProcessor, CounterLoopBranchesUntilMinusOne)
{
    const TranslateCase cases[] = {
        {"51C8 FFFC", "dbra\td0,ffe", "3/32/15(d0,d0,#1); 26/32/15(sr,d0,#-1); 35/32/15(#28,#0xffe,sr)"},
        {"51CB 0010", "dbra\td3,1012", "3/32/15(d3,d3,#1); 26/32/15(sr,d3,#-1); 35/32/15(#28,#0x1012,sr)"},
        // The other counter branches also test a condition: not translated.
        {"57C8 FFFC", "dbeq\td0,ffe", ""},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

// Registers saved on the stack and taken back: the pre-decrement form
// pushes the last of the list first, the post-increment form pops the
// first first, so that the stack offsets follow them.
TEST(M68kProcessor, MovemThroughTheStackPointer)
{
    const TranslateCase cases[] = {
        {"48E7 3020", "movem.l\td2/d3/a2,-(a7)", "42/32/0(a2); 42/32/0(d3); 42/32/0(d2)"},
        {"4CDF 0C04", "movem.l\t(a7)+,d2/a2/a3", "43/32/0(d2); 43/32/0(a2); 43/32/0(a3)"},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

// Registers stored to or loaded from an address: one long each, d0-d7
// then a0-a7 at ascending addresses (gcc restores the registers it saved
// from the frame so when the stack pointer moved since).
TEST(M68kProcessor, MovemThroughAnAddress)
{
    const TranslateCase cases[] = {
        {"4CEE 003C FF70", "movem.l\t(-144,a6),d2-d5",
         "2/32/0(t1,a6,#-144); 2/32/0(t2,a6,#-140); 2/32/0(t3,a6,#-136); 2/32/0(t4,a6,#-132); "
         "1/32/0(d2,[t1]); 1/32/0(d3,[t2]); 1/32/0(d4,[t3]); 1/32/0(d5,[t4])"},
        {"4CEE 0C04 FF70", "movem.l\t(-144,a6),d2/a2/a3",
         "2/32/0(t1,a6,#-144); 2/32/0(t2,a6,#-140); 2/32/0(t3,a6,#-136); 1/32/0(d2,[t1]); 1/32/0(a2,[t2]); "
         "1/32/0(a3,[t3])"},
        {"48D0 0001", "movem.l\td0,(a0)", "1/32/0([a0],d0)"},
        {"4CD0 0003", "movem.l\t(a0),d0/d1", "2/32/0(t1,a0,#4); 1/32/0(d0,[a0]); 1/32/0(d1,[t1])"},
        // The base register loaded too: every address from the old one.
        {"4CD0 0300", "movem.l\t(a0),a0/a1", "2/32/0(t1,a0,#4); 1/32/0(a0,[a0]); 1/32/0(a1,[t1])"},
        {"48E8 000C 0008", "movem.l\td2/d3,(8,a0)", "2/32/0(t1,a0,#8); 2/32/0(t2,a0,#12); 1/32/0([t1],d2); 1/32/0([t2],d3)"},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

TEST(M68kProcessor, UntranslatedInstructions)
{
    const TranslateCase cases[] = {
        {"4EF0 0151", "jmp\t([a0])", "2/32/0(t1,a0,#0); 1/32/0(t2,[t1]); 2/32/0(t3,t2,#0); 36/32/0(t3)"},
        {"4CD8 0003", "movem.l\t(a0)+,d0/d1", ""},
        {"48E0 C000", "movem.l\td0/d1,-(a0)", ""},
        {"4CAE 003C FF70", "movem.w\t(-144,a6),d2-d5", ""},
        {"A000", "", ""},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

// Address loads, frames and one-operand arithmetic: the register a lea
// loads is a value the data flow follows (a stack adjustment, a pointer to
// a local), link and unlk open and close the frame as push, fp = sp,
// sp = sp + d and sp = fp, pop.
TEST(M68kProcessor, AddressesFramesAndUnaryArithmetic)
{
    const TranslateCase cases[] = {
        {"43D0", "lea\t(a0),a1", "1/32/0(a1,a0)"},
        {"4FEF FFE0", "lea\t(-32,a7),a7", "2/32/0(a7,a7,#-32)"},
        {"45EF 000C", "lea\t(12,a7),a2", "2/32/0(a2,a7,#12)"},
        {"41F9 0000 1234", "lea\t$00001234.l,a0", "1/32/0(a0,#0x1234)"},
        {"41FA 0010", "lea\t(16,pc)!$1012,a0", "1/32/0(a0,#0x1012)"},
        {"43F0 0C04", "lea\t(4,a0,d0.l*4),a1",
         "4/32/0(t1,d0,#4); 2/32/0(t2,a0,t1); 2/32/0(t3,t2,#4); 1/32/0(a1,t3)"},
        // A full extension word on pc: pc is the extension word's address.
        {"4BFB 0170 0000 1AF4", "lea\t(6900!$1af4,pc),a5", "1/32/0(a5,#0x2af6)"},
        {"41F0 0171 0000 0010", "lea\t([16!$10,a0]),a0", "2/32/0(t1,a0,#16); 1/32/0(t2,[t1]); 2/32/0(t3,t2,#0); 1/32/0(a0,t3)"},
        {"4E56 0000", "link\ta6,#0", "42/32/0(a6); 1/32/0(a6,a7)"},
        {"4E56 FFF0", "link\ta6,#-16", "42/32/0(a6); 1/32/0(a6,a7); 2/32/0(a7,a7,#-16)"},
        {"4E5E", "unlk\ta6", "1/32/0(a7,a6); 43/32/0(a6)"},
        {"4480", "neg.l\td0", "3/32/31(d0,#0,d0)"},
        {"4490", "neg.l\t(a0)", "3/32/31([a0],#0,[a0])"},
        {"4680", "not.l\td0", "11/32/15(d0,d0)"},
        {"4E71", "nop", "45/0/0(#0)"},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

// Import slots are read through memory-indirect jumps on pc; a jump that
// the decoder writes with a full extension word goes to pc + bd.
TEST(M68kProcessor, JumpsThroughPcRelativeMemory)
{
    const TranslateCase cases[] = {
        {"4EFB 0171 0000 1C2E", "jmp\t([7214!$1c2e,pc])", "36/32/0([#0x2c30])"},
        {"4EBB 0171 0000 0010", "jsr\t([16!$10,pc])", "37/8/0([#0x1012])"},
        {"4EFB 0170 0000 0010", "jmp\t(16!$10,pc)", "36/32/0(#0x1012)"},
        {"2F3B 0170 0000 1C32", "move.l\t(7218!$1c32,pc),-(a7)", "42/32/15([#0x2c34])"},
        // Outer displacements and indexes are not a plain slot.
        {"4EFB 0172 0000 0010 0004", "jmp\t([16!$10,pc],4)", ""},
    };
    for (const TranslateCase &c : cases)
        Check(c);
}

TEST(M68kProcessor, TranslationReadsOnlyTheGivenBytes)
{
    // The instruction is cut short: nothing is decoded past the two bytes.
    std::vector<uint8_t> bytes = Hex("4EB9 0000 1234");
    bytes.resize(2);
    Translation t(bytes);
    EXPECT_FALSE(t.answer);
    EXPECT_EQ(t.code.Count(), 0);
    EXPECT_EQ(t.code.length, 2);
    // Location records too small for a location: nothing is appended.
    {
        PoolAllocator nodes("test.m68k.nodes", sizeof(MicroInstruction));
        PoolAllocator tiny("test.m68k.tiny", 4);
        InsnCode code;
        std::vector<uint8_t> move = Hex("2030 0C04");
        EXPECT_FALSE(Cpu().GenerateCode(code, move.data(), 4, &nodes, &tiny));
        EXPECT_EQ(code.Count(), 0);
        EXPECT_EQ(code.translated, 0);
    }
    // No pools: nothing is made, nothing crashes.
    InsnCode code;
    std::vector<uint8_t> add = Hex("D081");
    EXPECT_FALSE(Cpu().GenerateCode(code, add.data(), 2, nullptr, nullptr));
    EXPECT_EQ(code.Count(), 0);
}

struct DecodeCase {
    const char *bytes;
    const char *text;
    int length;
    bool answer;
    uint32_t flags;
    uint64_t target;
};

TEST(M68kProcessor, DecodeInsnFillsTheRecord)
{
    const DecodeCase cases[] = {
        {"4E75", "rts", 2, true, kInsnReturn, 0},
        {"4E71", "nop", 2, false, 0, 0},
        {"6004", "bra\t$1006", 2, true, 0x40001, 0x1006},
        {"6702", "beq\t$1004", 2, true, 0x40009, 0x1004},
        {"6100 0010", "bsr\t$1012", 4, true, 0x40002, 0x1012},
        {"51C8 FFFC", "dbra\td0,ffe", 4, true, 0x40009, 0xffe},
        {"57C8 FFFC", "dbeq\td0,ffe", 4, false, 0, 0},
        {"4EB9 0000 1234", "jsr\t$00001234.l", 6, true, 0x40002, 0x1234},
        {"4ED0", "jmp\t(a0)", 2, true, 0x20001, 0},
        {"A000", "", 2, false, 0, 0},
    };
    for (const DecodeCase &c : cases) {
        Instruction insn;
        insn.address = Address(0x1000);
        insn.flags = 0xFFFF; // stale values from an earlier use
        insn.target = Address(0x4242);
        std::vector<uint8_t> bytes = Hex(c.bytes);
        memcpy(insn.bytes, bytes.data(), bytes.size());
        EXPECT_EQ(Cpu().DecodeInsn(insn), c.answer) << c.bytes;
        EXPECT_STREQ(insn.text, c.text) << c.bytes;
        EXPECT_EQ(insn.length, c.length) << c.bytes;
        EXPECT_EQ(insn.flags, c.flags) << c.bytes;
        EXPECT_EQ(insn.target.Value(), c.target) << c.bytes;
        EXPECT_EQ(insn.mode, 32);
        ASSERT_NE(insn.mnemonic, nullptr);
        if (*c.text) {
            EXPECT_EQ(strncmp(insn.mnemonic, c.text, strlen(insn.mnemonic)), 0) << c.bytes;
        }
    }
    // The operands are split for the callers.
    Instruction insn;
    insn.address = Address(0x1000);
    std::vector<uint8_t> bytes = Hex("51C8 FFFC");
    memcpy(insn.bytes, bytes.data(), bytes.size());
    Cpu().DecodeInsn(insn);
    ASSERT_EQ(insn.OperandCount(), 2);
    EXPECT_STREQ(insn.operands[0], "d0");
    EXPECT_STREQ(insn.operands[1], "ffe");
}

TEST(M68kProcessor, DisassembleStaysInsideItsBuffers)
{
    // The longest instruction: 22 bytes.
    std::vector<uint8_t> longest = Hex("21B0 0133 0000 0001 0000 0002 0133 0000 0003 0000 0004");
    ASSERT_EQ(longest.size(), 22u);
    ASSERT_EQ(Cpu().GetMaxInsnLength(), 22);
    // Exactly the bytes the caller must supply: under ASan any read past
    // them fails.
    std::vector<uint8_t> exact(longest);
    exact.shrink_to_fit();
    Address at(0x1000);
    char text[128];
    EXPECT_EQ(Cpu().Disassemble(exact.data(), at, text, sizeof text), 22);
    EXPECT_NE(text[0], 0);
    // A small text buffer is never overrun.
    char small[8];
    memset(small, 'x', sizeof small);
    char guard[8];
    memset(guard, 'g', sizeof guard);
    Cpu().Disassemble(exact.data(), at, small, 4);
    EXPECT_EQ(small[3], 0);
    EXPECT_EQ(small[4], 'x');
    EXPECT_EQ(Cpu().Disassemble(nullptr, at, text, sizeof text), 2);
    EXPECT_EQ(Cpu().Disassemble(exact.data(), at, nullptr, 0), 22);
}

TEST(M68kProcessor, RegistersAndProperties)
{
    m68k &cpu = Cpu();
    EXPECT_TRUE(cpu.name == "m68k");
    cpu.SetName("other"); // the name is fixed
    EXPECT_TRUE(cpu.name == "m68k");
    ASSERT_EQ(cpu.GetRegisterCount(), 27);
    const char *names[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0",
                           "a1", "a2", "a3", "a4", "a5", "a6", "a7", "pc", "sr"};
    for (int i = 0; i < 18; ++i) {
        Register *reg = cpu.GetRegister(i);
        ASSERT_NE(reg, nullptr);
        EXPECT_TRUE(reg->name == names[i]) << i;
        EXPECT_EQ(reg->number, i);
        EXPECT_EQ(reg->width, 32);
        EXPECT_EQ(reg->mask, uint64_t(1) << i);
        EXPECT_EQ(reg->kind, 2);
        EXPECT_EQ(reg->alias, nullptr);
    }
    EXPECT_EQ(cpu.GetRegister(14)->flags, 2u);
    EXPECT_EQ(cpu.GetRegister(15)->flags, 1u);
    EXPECT_EQ(cpu.GetRegister(16)->flags, 4u);
    EXPECT_EQ(cpu.GetRegister(17)->flags, 16u);
    // fp0-fp7 (floating point, kind 3) and fpcc follow.
    EXPECT_TRUE(cpu.GetRegister(18)->name == "fp0");
    EXPECT_EQ(cpu.GetRegister(25)->kind, 3);
    EXPECT_EQ(cpu.GetRegister(25)->flags, 8u);
    EXPECT_TRUE(cpu.GetRegister(26)->name == "fpcc");
    EXPECT_EQ(cpu.GetRegister(27), nullptr);
    EXPECT_EQ(cpu.GetRegister(-1), nullptr);
    EXPECT_EQ(cpu.GetPCRegister(), 16);
    EXPECT_EQ(cpu.GetSPRegister(), 15);
    EXPECT_EQ(cpu.GetFPRegister(), 14);
    EXPECT_EQ(cpu.GetInsnAlignment(), 2);
    EXPECT_EQ(cpu.GetMinInsnLength(), 2);
    EXPECT_EQ(cpu.pointerSize, 4);
    EXPECT_EQ(cpu.defaultInsnLength, 12);
    Location ret;
    EXPECT_TRUE(cpu.GetReturnLocation(ret));
    EXPECT_EQ(ret.kind, kLocRegister);
    EXPECT_EQ(ret.reg, 0);

    GrowableArray<CallingConvention *> list;
    list.Append(nullptr);
    EXPECT_TRUE(cpu.GetCallingConventions(list));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(cpu.FindCallingConvention("cdecl"), nullptr);
    EXPECT_EQ(cpu.FindCallingConvention("_cdecl"), list.At(0));
    EXPECT_EQ(cpu.FindCallingConvention("__gccthiscall"), list.At(1));
    EXPECT_EQ(cpu.GetDefaultCallingConvention(nullptr), list.At(0));
}

TEST(M68kProcessor, WorkspaceFindsItByName)
{
    Processor *found = gWorkspace.FindProcessor("m68k");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, GetM68kProcessor());
    EXPECT_EQ(GetM68kProcessor(), GetM68kProcessor());
    EXPECT_EQ(gWorkspace.FindProcessor("M68K"), nullptr);
    EXPECT_EQ(gWorkspace.FindProcessor("m68"), nullptr);
    EXPECT_EQ(kProcessorMakers[5], &GetM68kProcessor);
}

} // namespace

namespace {

// Operands every micro-instruction of that op must carry.
int RequiredOperands(uint32_t op)
{
    switch (op) {
    case kExprReturn: return 0;
    case kExprGoto:
    case kExprCall:
    case kExprPush:
    case kExprPop:
    case kExprConstant: return 1;
    case kExprAssign:
    case kExprNot:
    case kExprIntrinsic: return 2;
    default: return 3;
    }
}

TEST(M68kProcessor, EveryOpcodeWordTranslatesToCompleteMicroInstructions)
{
    // Every first word, with extension words that make valid brief and
    // full extensions likely; then every word alone (cut short).
    const uint8_t tails[][6] = {{0x00, 0x10, 0x08, 0x02, 0x00, 0x04}, {0x0C, 0x04, 0xFF, 0xFC, 0x12, 0x34}};
    std::set<uint32_t> ops;
    int translated = 0;
    for (const uint8_t *tail : tails) {
        for (uint32_t word = 0; word < 0x10000; ++word) {
            uint8_t bytes[8] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
            memcpy(bytes + 2, tail, 6);
            for (uint16_t length : {uint16_t(8), uint16_t(2)}) {
                Translation t(std::vector<uint8_t>(bytes, bytes + length));
                ASSERT_GE(t.code.length, 2);
                ASSERT_LE(t.code.length, length < 2 ? 2 : length);
                ASSERT_EQ(t.answer, t.code.Count() > 0) << std::hex << word;
                translated += t.answer;
                for (const MicroInstruction *m : t.code.items) {
                    ops.insert(m->op);
                    int need = RequiredOperands(m->op);
                    EXPECT_TRUE((need < 1 || m->a) && (need < 2 || m->b) && (need < 3 || m->c))
                        << std::hex << word << " op " << std::dec << m->op;
                }
            }
        }
    }
    EXPECT_GT(translated, 10000);
    for (uint32_t op : {1u, 2u, 3u, 4u, 26u, 35u, 36u, 37u, 38u, 42u, 43u})
        EXPECT_TRUE(ops.count(op)) << op;
}

} // namespace
