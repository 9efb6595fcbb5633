// Decoder text of single SPARC words: one line per case, word and address in,
// the decoder's plain text out.
#include <gtest/gtest.h>

#include <cstring>

#include "processors/sparc/SparcDecodeInstr.h"

namespace {

struct Case {
    uint32_t word;
    uint32_t address;
    const char* text;
};

// clang-format off
const Case kCases[] = {
    // format 2
    {0x01000000, 0x1000, "nop"},
    {0x03000040, 0x1000, "sethi %hi(0x10000), %g1"},
    {0x01000001, 0x1000, "sethi %hi(0x400), %g0"},          // rd 0 with an immediate is no nop
    {0x3F3FFFFF, 0x1000, "sethi %hi(0xfffffc00), %i7"},
    {0x0000000C, 0x1000, "!UNIMP"},
    // V9 branches: with prediction on %icc/%xcc (19-bit displacement), on
    // %fccN, and on a register (16-bit displacement); reserved codes stay
    // unimplemented
    {0x10680000, 0x1078c, "ba %xcc, 0x0001078c"},            // b %xcc, . (p set)
    {0x12480003, 0x1000, "bne %icc, 0x0000100c"},
    {0x104FFFFF, 0x1000, "ba %icc, 0x00000ffc"},              // disp19 = -1
    {0x10440000, 0x0, "ba %icc, 0xfff00000"},                // disp19 = -0x40000, wraps
    {0x00500005, 0x1000, "!unimplemented, op2 = 1"},          // cc 01 is reserved
    {0x00700005, 0x1000, "!unimplemented, op2 = 1"},          // cc 11 too
    {0x02C20003, 0x1000, "brz %o0, 0x0000100c"},
    {0x0EF63FFE, 0x1000, "brgez %i0, 0x00000ff8"},           // d16 = -2
    {0x00C00005, 0x1000, "!unimplemented, op2 = 3"},          // rcond 0
    {0x08C00005, 0x1000, "!unimplemented, op2 = 3"},          // rcond 4
    {0x12C20003, 0x1000, "!unimplemented, op2 = 3"},          // bit 28 set
    {0x13600003, 0x1000, "fbe %fcc2, 0x0000100c"},
    {0x01400005, 0x1000, "fbn %fcc0, 0x00001014"},
    {0x12800003, 0x1000, "bne 0x0000100c"},
    {0x32800003, 0x1000, "bne 0x0000100c"},                 // annul bit not shown
    {0x10BFFFF9, 0x10198 + 0x1C, "ba 0x00010198"},          // negative displacement
    {0x00800000, 0x2000, "bn 0x00002000"},
    {0x1E800000, 0x2000, "bvc 0x00002000"},
    {0x109FFFFF, 0x0, "ba 0x007ffffc"},                    // disp22 = +0x1FFFFF
    {0x10A00000, 0x0, "ba 0xff800000"},                    // disp22 = -0x200000, wraps in 32 bits
    {0x09800003, 0x100, "fbl 0x0000010c"},
    {0x1F800001, 0x100, "fbo 0x00000104"},
    {0x01C00001, 0x100, "cbn 0x00000104"},
    {0x03C00001, 0x100, "cb123 0x00000104"},
    {0x11C00001, 0x100, "cba 0x00000104"},
    {0x1FC00001, 0x100, "cb012 0x00000104"},
    // call
    {0x40000010, 0x10000, "call 0x00010040"},
    {0x7FFFFFFF, 0x10000, "call 0x0000fffc"},               // -4 bytes
    {0x40000001, 0xFFFFFFFC, "call 0x00000000"},            // wraps in 32 bits
    // arithmetic
    {0x9DE3BFA0, 0x0, "save %sp, -96, %sp"},
    {0x81E80000, 0x0, "restore %g0, %g0, %g0"},
    {0x91EF4008, 0x0, "restore %i5, %o0, %o0"},
    {0x92102006, 0x0, "or 6, %o1"},                         // rs1 %g0 with an immediate
    {0x90100009, 0x0, "or %g0, %o1, %o0"},
    {0x94103FCE, 0x0, "or -50, %o2"},
    {0x82106164, 0x0, "or %g1, 356, %g1"},
    {0x80A22006, 0x0, "subcc %o0, 6, %g0"},
    {0x8610A000, 0x0, "or %g2, 0, %g3"},
    {0x9002FFFF, 0x0, "add %o3, -1, %o0"},
    {0x90023FFF, 0x0, "add %o0, -1, %o0"},
    {0x90022FFF, 0x0, "add %o0, 4095, %o0"},
    {0x90023000, 0x0, "add %o0, -4096, %o0"},
    {0x832A2001, 0x0, "sll %o0, 1, %g1"},
    {0x853AA01F, 0x0, "sra %o2, 31, %g2"},
    {0x84588009, 0x0, "smul %g2, %o1, %g2"},
    {0x84720009, 0x0, "udiv %o0, %o1, %g2"},
    {0x8686401B, 0x0, "addcc %i1, %i3, %g3"},
    {0x82380001, 0x0, "xnor %g0, %g1, %g1"},
    {0x82387FF9, 0x0, "xnor %g1, -7, %g1"},
    {0x83004003, 0x0, "taddcc %g1, %g3, %g1"},
    {0x83206001, 0x0, "mulscc %g1, 1, %g1"},
    {0x80E80000, 0x0, "invalid op3 (0x1d)"},
    {0x81700000, 0x0, "invalid op3 (0x2e)"},
    // V9's 64-bit operations (SPARC V8+ programs): mulx, udivx, sdivx and
    // the shifts with bit 12 set, whose count is 6 bits (objdump writes
    // the count 0x20); bit 12 clear keeps the 32-bit shift
    {0x80480000, 0x0, "mulx %g0, %g0, %g0"},
    {0x946A0009, 0x0, "udivx %o0, %o1, %o2"},
    {0x956A2005, 0x0, "sdivx %o0, 5, %o2"},
    {0x932A3020, 0x0, "sllx %o0, 32, %o1"},
    {0x93323020, 0x0, "srlx %o0, 32, %o1"},
    {0x933A100A, 0x0, "srax %o0, %o2, %o1"},
    {0x933A303F, 0x0, "srax %o0, 63, %o1"},
    {0x93302000, 0x0, "srl 0, %o1"},
    // V9's fmovcc as objdump names it; opf_cc 5 and 7 are reserved
    {0x81AA6042, 0x0, "fmovdne %icc, %f2, %f0"},
    {0x83AAB023, 0x0, "fmovsg %xcc, %f3, %f1"},
    {0x8DA90044, 0x0, "fmovdl %fcc0, %f4, %f6"},
    {0x81AA6842, 0x0, "fpop2"},
    // V9's move on a condition (SPARC V8+ programs), as objdump names it
    {0xBB648018, 0x0, "movle %icc, %i0, %i5"},
    {0x91666001, 0x0, "movne %icc, 1, %o0"},
    {0x9164E7FF, 0x0, "movl %icc, -1, %o0"},
    {0xBB649018, 0x0, "movle %xcc, %i0, %i5"},
    {0x95610009, 0x0, "movl %fcc0, %o1, %o2"},
    {0x95610809, 0x0, "movl %fcc1, %o1, %o2"},
    {0x91660009, 0x0, "mova %icc, %o1, %o0"},
    {0xBB648818, 0x0, "invalid op3 (0x2c)"},  // cc1 cc0 = 1: reserved
    // V9's move on a register's contents, as objdump names it (movrz is
    // movre, movrnz movrne); rcond 0 and 4 are reserved
    {0x83784402, 0x0, "movre %g1, %g2, %g1"},
    {0x83784802, 0x0, "movrlez %g1, %g2, %g1"},
    {0x83784C02, 0x0, "movrlz %g1, %g2, %g1"},
    {0x83785402, 0x0, "movrne %g1, %g2, %g1"},
    {0x83785802, 0x0, "movrgz %g1, %g2, %g1"},
    {0x83785C02, 0x0, "movrgez %g1, %g2, %g1"},
    {0x937A27FB, 0x0, "movre %o0, -5, %o1"},
    {0x937A35FF, 0x0, "movrne %o0, 511, %o1"},
    {0x83784002, 0x0, "invalid op3 (0x2f)"},
    {0x83785002, 0x0, "invalid op3 (0x2f)"},
    {0x81F00000, 0x0, "invalid op3 (0x3e)"},
    {0x81F80000, 0x0, "invalid op3 (0x3f)"},
    // floating-point operations: by opf, with their registers; an opf
    // without a name keeps the plain FPop1/FPop2 name
    {0x91A01888, 0x0, "fitos %f8, %f8"},
    {0x91A01908, 0x0, "fitod %f8, %f8"},
    {0x91A01A48, 0x0, "fdtoi %f8, %f8"},
    {0x95A208CA, 0x0, "fsubd %f8, %f10, %f10"},
    {0x81A00000, 0x0, "fpop1"},
    {0x81AA0AA9, 0x0, "fcmpes %f8, %f9"},
    {0x81AA0ACA, 0x0, "fcmped %f8, %f10"},
    {0x81A80000, 0x0, "fpop2"},
    {0x81B00000, 0x0, "cpop1"},
    {0x81B80000, 0x0, "cpop2"},
    // state registers
    {0x85400000, 0x0, "rd %y, %g2 ! RDY"},
    {0x8143C000, 0x0, "stbar"},
    {0x8343C000, 0x0, "rd %o7, %g1 ! RDASR"},
    {0x89444000, 0x0, "rd %l1, %g4 ! RDASR"},
    {0x85480000, 0x0, "rd %psr, %g2 ! RDPSR"},
    {0x85500000, 0x0, "rd %wim, %g2 ! RDWIM"},
    {0x85580000, 0x0, "rd %tbr, %g2 ! RDTBR"},
    {0x81822003, 0x0, "wr %o0, 3, %y ! WRY"},
    {0x81800009, 0x0, "wr %g0, %o1, %y ! WRY"},
    {0x87800009, 0x0, "wr %g0, %o1, %g3 ! WRASR"},
    {0x8780200A, 0x0, "wr %g0, 10, %g3 ! WRASR"},
    {0x81886001, 0x0, "wr %g1, 1, %psr ! WRPSR"},
    {0x81904002, 0x0, "wr %g1, %g2, %wim ! WRWIM"},
    {0x81982000, 0x0, "wr %g0, 0, %tbr ! WRTBR"},
    // jmpl, rett, flush, traps
    {0x81C7E008, 0x0, "jmpl %i7 + 8, %g0"},
    {0x81C3E008, 0x0, "jmpl %o7 + 8, %g0"},
    {0x81C3E00C, 0x0, "jmpl %o7 + 12, %g0"},
    {0x81C04000, 0x0, "jmpl %g1 + %g0, %g0"},
    {0x9FC60000, 0x0, "jmpl %i0 + %g0, %o7"},
    {0x81C02010, 0x0, "jmpl 16, %g0"},
    {0x81CFE008, 0x0, "rett [%i7 + 8]"},
    {0x81C82010, 0x0, "rett [16]"},
    {0x81D88000, 0x0, "flush [%g2 + %g0]"},
    {0x81D8A004, 0x0, "flush [%g2 + 4]"},
    {0x91D02010, 0x0, "ta 16"},
    {0x93D02005, 0x0, "tne 5"},
    {0x81D06003, 0x0, "tn %g1 + 3"},
    {0x9FD04002, 0x0, "tvc %g1 + %g2"},
    // memory
    {0xD007BFEC, 0x0, "ld [%fp - 20], %o0"},
    {0xD027BFEC, 0x0, "st %o0, [%fp - 20]"},
    {0xD0073000, 0x0, "ld [%i4 - 4096], %o0"},
    {0xC203A040, 0x0, "ld [%sp + 64], %g1"},
    {0xC6020003, 0x0, "ld [%o0 + %g3], %g3"},
    {0xC2004000, 0x0, "ld [%g1], %g1"},
    {0xC0204000, 0x0, "st %g0, [%g1]"},
    {0xD0286371, 0x0, "stb %o0, [%g1 + 881]"},
    {0xC2376004, 0x0, "sth %g1, [%i5 + 4]"},
    {0xD01EE360, 0x0, "ldd [%i3 + 864], %o0"},
    {0xD03EE360, 0x0, "std %o0, [%i3 + 864]"},
    {0xF0576006, 0x0, "ldsh [%i5 + 6], %i0"},
    {0xC248636A, 0x0, "ldsb [%g1 + 874], %g1"},
    {0xC2086373, 0x0, "ldub [%g1 + 883], %g1"},
    {0xC6688000, 0x0, "ldstub [%g2], %g3"},
    {0xD0788000, 0x0, "swap [%g2], %o0"},
    {0xC6888088, 0x0, "lduba [%g2 + %o0]4, %g3"},
    {0xC6A08120, 0x0, "sta %g3, [%g2 + %g0]9"},
    // floating-point loads and stores name their register in its own file
    {0xC1036048, 0x0, "ld [%o5 + 72], %f0"},
    {0xD5386350, 0x0, "std %f10, [%g1 + 848]"},
    {0xD51FBFF8, 0x0, "ldd [%fp - 8], %f10"},
    {0xC1080000, 0x0, "ld [%g0], %fsr"},
    {0xC1280000, 0x0, "st %fsr, [%g0]"},
    {0xC1300000, 0x0, "std %fq, [%g0]"},
    {0xC1A00000, 0x0, "stc %g0, [%g0]"},
    {0xC1B00000, 0x0, "?stdcq %g0, [%g0]"},
    // V9's 64-bit transfers (clrx is stx %g0)
    {0xC073A048, 0x0, "stx %g0, [%sp + 72]"},
    {0xD25A0000, 0x0, "ldx [%o0], %o1"},
    {0xC0400000, 0x0, "invalid op3 (0x8)"},
    {0xC1100000, 0x0, "invalid op3 (0x22)"},
    {0xC1C00000, 0x0, "invalid op3 (0x38)"},
};
// clang-format on

TEST(SparcDecodeInstr, WordsDecodeToPlainText)
{
    for (const Case& c : kCases) {
        char text[128];
        sparc_decode_instr(c.word, c.address, text, sizeof text);
        EXPECT_STREQ(text, c.text) << std::hex << "word 0x" << c.word;
    }
}

TEST(SparcDecodeInstr, DisassembleReadsBigEndianWithBound)
{
    const uint8_t bytes[] = {0x9D, 0xE3, 0xBF, 0xA0};
    char text[64];
    EXPECT_EQ(SparcDisassemble(bytes, 4, 0x10000, text, sizeof text), 4);
    EXPECT_STREQ(text, "save %sp, -96, %sp");
    for (size_t size = 0; size < 4; size++) {
        EXPECT_EQ(SparcDisassemble(bytes, size, 0x10000, text, sizeof text), 0);
        EXPECT_STREQ(text, "?");
    }
    EXPECT_EQ(SparcDisassemble(nullptr, 4, 0, text, sizeof text), 0);
}

TEST(SparcDecodeInstr, TextIsCutAtTheBufferSize)
{
    char text[8];
    memset(text, 'x', sizeof text);
    sparc_decode_instr(0x9DE3BFA0, 0, text, 5);
    EXPECT_STREQ(text, "save");
    EXPECT_EQ(text[5], 'x');
    sparc_decode_instr(0x9DE3BFA0, 0, text, 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(sparc_decode_instr(0x9DE3BFA0, 0, nullptr, 16), nullptr);
}

}  // namespace
