// The x86 translator's operand parser: registers, numbers, size words,
// [base+index*scale+disp] with its address arithmetic, segment prefixes and
// rip-relative operands, and texts it cannot read.
#include <gtest/gtest.h>

#include "tests/processors/x86/X86TranslatorTestSupport.h"

using namespace x86test;

namespace {

struct OperandCase {
    bool is64;
    const char *text;
    int size;
    const char *result;  // the location
    const char *micro;   // the address arithmetic appended before it
};

// The operand's location and the micro-instructions made for it.
void CheckOperand(const OperandCase &c)
{
    Translation t(c.is64, 0x1000);
    t.code.length = 7;
    Location *loc = t.cpu.ParseOperand(t.code, c.text, c.size);
    ASSERT_NE(loc, nullptr) << c.text;
    std::string shown = Show(t.cpu, loc, t.tempBase);
    if (!(loc->flags & kLocMemory) && loc->kind != kLocTemp)
        shown += ":" + std::to_string(loc->size);
    EXPECT_EQ(shown, c.result) << c.text;
    EXPECT_EQ(t.Text(), c.micro) << c.text;
}

const bool X32 = false, X64 = true;

const OperandCase kOperands[] = {
    // Registers carry their own width.
    {X32, "eax", 4, "eax:4", ""},
    {X32, "al", 4, "al:1", ""},
    {X32, "%ecx", 4, "ecx:4", ""},
    {X64, "rax", 4, "rax:8", ""},
    {X64, "r15", 4, "r15:8", ""},
    // Numbers: 32-bit ones are signed, 64-bit ones taken whole.
    {X32, "0x10", 4, "16:4", ""},
    {X32, "0xfffffffc", 4, "-4:4", ""},
    {X64, "0xfffffffc", 8, "0xfffffffc:8", ""},
    {X64, "0xffffffffffffffff", 8, "-1:8", ""},
    {X32, "12", 2, "12:2", ""},
    {X32, "  \t0x7", 1, "7:1", ""},
    // Size words set the size of what follows.
    {X32, "byte [eax]", 4, "[eax]:1", ""},
    {X32, "word [eax]", 4, "[eax]:2", ""},
    {X32, "dword [eax]", 1, "[eax]:4", ""},
    {X64, "qword [rax]", 4, "[rax]:8", ""},
    {X32, "[eax]", 2, "[eax]:2", ""},
    {X32, "dword [esp+0x4]", 4, "[t1]:4", "2/4/0(t1,esp,4)"},
    // Address arithmetic, from the right: base + (index*scale + disp).
    {X32, "[ebx+esi*4+0x10]", 4, "[t3]:4", "4/4/0(t1,esi,4); 2/4/0(t2,t1,16); 2/4/0(t3,ebx,t2)"},
    {X32, "[ebp+ecx*4-0x10]", 4, "[t3]:4", "4/4/0(t1,ecx,4); 3/4/0(t2,t1,16); 2/4/0(t3,ebp,t2)"},
    {X32, "[eax+ecx]", 4, "[t1]:4", "2/4/0(t1,eax,ecx)"},
    {X32, "[ebp+0xfffffe4c]", 4, "[t1]:4", "2/4/0(t1,ebp,-0x1b4)"},
    {X32, "[bp+di]", 2, "[t1]:2", "2/4/0(t1,bp,di)"},
    {X64, "[rbp-0x8]", 8, "[t1]:8", "3/4/0(t1,rbp,8)"},
    {X64, "[rax+rdi*2+0x45]", 8, "[t3]:8", "4/4/0(t1,rdi,2); 2/4/0(t2,t1,69); 2/4/0(t3,rax,t2)"},
    // Absolute addresses are never negative.
    {X32, "[0x401000]", 4, "[0x401000]:4", ""},
    {X32, "[0x80001000]", 4, "[0x80001000]:4", ""},
    // Segment prefixes: flat segments add nothing; fs and gs name their
    // own place.
    {X32, "[ds:eax+0x4]", 4, "[t1]:4", "2/4/0(t1,eax,4)"},
    {X32, "dword [es:edi]", 4, "[edi]:4", ""},
    {X32, "[fs:0x30]", 4, "['fs:0x30']:4", ""},
    {X32, "dword [fs:eax]", 4, "['fs:eax']:4", ""},
    {X64, "qword [gs:0x28]", 8, "['gs:0x28']:8", ""},
    // rip and eip: the next instruction's address (0x1000 + 7).
    {X64, "[rip+0x100]", 8, "[0x1107]:8", ""},
    {X64, "qword [rip-0x10]", 4, "[0xff7]:8", ""},
    {X64, "[rip]", 4, "[0x1007]:4", ""},
    {X64, "[eip+0x401000]", 4, "[0x402007]:4", ""},
    // A sign with no term before it.
    {X32, "-0x8", 4, "t1", "3/4/0(t1,0,8)"},
    {X32, "+eax", 4, "eax:4", ""},
    // Words the parser does not know become named places.
    {X32, "st0", 4, "'st0':4", ""},
    // The low half of r8 is r8, four bytes of it; sil is the low byte of
    // rsi.
    {X64, "r8d", 4, "r8:4", ""},
    {X64, "sil", 1, "rsi:1", ""},
    {X64, "dil", 1, "rdi:1", ""},
    {X32, "ds", 2, "'ds':2", ""},
    {X32, "dword far [eax]", 4, "'far [eax]':4", ""},
    {X32, "", 4, "'':4", ""},
    {X32, "@#!", 4, "'@#!':4", ""},
};

TEST(X86TranslatorOperandTest, Operands)
{
    for (const OperandCase &c : kOperands)
        CheckOperand(c);
}

// Deep nesting and long texts end in a named place, not in unbounded
// recursion or an overlong name.
TEST(X86TranslatorOperandTest, HostileTexts)
{
    std::string nested(120, '[');
    std::string sum = "eax";
    for (int i = 0; i < 40; ++i)
        sum += "+eax";
    std::string longWord(300, 'q');
    for (const std::string &text : {nested, sum, longWord, std::string("[[[[eax]]]]"), std::string("eax*")}) {
        Translation t(false);
        Location *loc = t.cpu.ParseOperand(t.code, text.c_str(), 4);
        ASSERT_NE(loc, nullptr) << text;
        if (loc->kind == kLocName) {
            EXPECT_LT(strlen(loc->name.Text()), 128u);
        }
    }
}

} // namespace
