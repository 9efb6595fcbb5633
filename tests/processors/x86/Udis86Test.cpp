// The udis86-style calls themselves: input handling, program counter, failure
// lengths and the text buffer bounds, on short and hostile byte strings.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "processors/x86/Udis86.h"

namespace {

// Decodes one instruction from the bytes as the x86 processor does.
unsigned DecodeOne(ud_t& u, int mode, uint64_t pc, const std::vector<uint8_t>& bytes, std::string& text)
{
    // One ud_t is reused across calls. Resetting mode, pc, syntax and input before each decode
    // keeps one case's state from leaking into the next.
    ud_set_mode(&u, uint8_t(mode));
    ud_set_pc(&u, pc);
    ud_set_syntax(&u, UD_SYN_INTEL);
    ud_set_input_buffer(&u, bytes.data(), bytes.size());
    unsigned len = ud_disassemble(&u);
    text = ud_insn_asm(&u);
    return len;
}

TEST(Udis86, DecodesTextAndLength)
{
    struct Case
    {
        int mode;
        uint64_t pc;
        std::vector<uint8_t> bytes;
        const char* text;
        unsigned len;
    };
    // Instructions without operands print with a trailing space, as "ret " shows. Relative targets
    // are computed from pc + length: e8 fb 0f 00 00 at 0x401000 gives 0x401000 + 5 + 0xffb =
    // 0x402000. Likewise eb f0 at 0 gives 2 - 16, which wraps to the mode's width (0xfffffff2 or
    // 0xfffffffffffffff2). The imm8 in 83 c4 f0 is printed sign-extended, and the f3 before c3
    // counts in the length but adds no text.
    const Case cases[] = {
        {32, 0x401000, {0xc3}, "ret ", 1},
        {32, 0x401000, {0xc2, 0x08, 0x00}, "ret 0x8", 3},
        {32, 0x401000, {0xe8, 0xfb, 0x0f, 0x00, 0x00}, "call 0x402000", 5},
        {32, 0x401000, {0xff, 0x15, 0x00, 0x10, 0x40, 0x00}, "call dword near [0x401000]", 6},
        {64, 0x140001000, {0xff, 0x25, 0x10, 0x00, 0x00, 0x00}, "jmp qword near [rip+0x10]", 6},
        {32, 0x401000, {0x83, 0xc4, 0xf0}, "add esp, 0xfffffff0", 3},
        {32, 0, {0xeb, 0xf0}, "jmp 0xfffffff2", 2},
        {64, 0, {0xeb, 0xf0}, "jmp 0xfffffffffffffff2", 2},
        {32, 0x401000, {0xf3, 0xc3}, "ret ", 2},
        {32, 0x401000, {0xf3, 0xab}, "rep stosd ", 2},
        {64, 0x1000, {0xf3, 0x0f, 0x1e, 0xfa}, "endbr64 ", 4},
        {32, 0x401000, {0x55}, "push ebp", 1},
        {32, 0x401000, {0x8b, 0x45, 0xf8}, "mov eax, [ebp-0x8]", 3},
        {64, 0x1000, {0x48, 0x8b, 0x05, 0x00, 0x01, 0x00, 0x00}, "mov rax, [rip+0x100]", 7},
    };
    ud_t u;
    ud_init(&u);
    for (const Case& c : cases)
    {
        std::string text;
        EXPECT_EQ(DecodeOne(u, c.mode, c.pc, c.bytes, text), c.len) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

TEST(Udis86, BytesThatDoNotDecodeGiveLengthZeroAndNoText)
{
    // The last entry has 16 bytes, one more than the 15-byte instruction limit.
    const std::vector<uint8_t> cases[] = {
        {},                                    // nothing to decode
        {0xe8},                                // cut off before its displacement
        {0x0f, 0x0b},                          // ud2 decodes (length 2)
        {0xf0, 0x90},                          // lock on an instruction that cannot take it
        {0x0f, 0xff},                          // undefined
        {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
         0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x90},  // longer than 15 bytes
    };
    ud_t u;
    ud_init(&u);
    std::string text;
    EXPECT_EQ(DecodeOne(u, 32, 0, cases[0], text), 0u);
    EXPECT_EQ(text, "");
    EXPECT_EQ(DecodeOne(u, 32, 0, cases[1], text), 0u);
    EXPECT_EQ(text, "");
    EXPECT_EQ(DecodeOne(u, 32, 0, cases[2], text), 2u);
    EXPECT_EQ(text, "ud2 ");
    // Every entry from index 3 on must fail to decode with length 0 and empty text; the earlier
    // three are checked one by one above.
    for (size_t i = 3; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        EXPECT_EQ(DecodeOne(u, 32, 0, cases[i], text), 0u) << i;
        EXPECT_EQ(text, "") << i;
    }
}

TEST(Udis86, WalksTheInputAndStopsAtItsEnd)
{
    const uint8_t code[] = {0x55, 0x89, 0xe5, 0xc3};
    ud_t u;
    ud_init(&u);
    ud_set_mode(&u, 32);
    ud_set_pc(&u, 0x1000);
    ud_set_syntax(&u, UD_SYN_INTEL);
    ud_set_input_buffer(&u, code, sizeof(code));
    EXPECT_EQ(ud_disassemble(&u), 1u);
    EXPECT_STREQ(ud_insn_asm(&u), "push ebp");
    EXPECT_EQ(ud_disassemble(&u), 2u);
    EXPECT_STREQ(ud_insn_asm(&u), "mov ebp, esp");
    EXPECT_EQ(ud_disassemble(&u), 1u);
    EXPECT_STREQ(ud_insn_asm(&u), "ret ");
    // pc has advanced by the total decoded length: 0x1000 + 1 + 2 + 1 = 0x1004.
    EXPECT_EQ(u.pc, 0x1004u);
    // Once the input is used up, further calls give length 0 and empty text rather than reading
    // on.
    EXPECT_EQ(ud_disassemble(&u), 0u);
    EXPECT_STREQ(ud_insn_asm(&u), "");
    // A new input clears the end-of-input state.
    ud_set_input_buffer(&u, code, 1);
    EXPECT_EQ(ud_disassemble(&u), 1u);
}

TEST(Udis86, RandomBytesStayWithinBounds)
{
    // A fixed seed makes every run decode the same inputs.
    std::mt19937 rng(20);
    ud_t u;
    ud_init(&u);
    for (int i = 0; i < 20000; ++i)
    {
        // Each input is exactly as long as it says, so ASan sees any overread.
        std::vector<uint8_t> bytes(1 + rng() % 20);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        // Every fourth input starts with 0x0f so the two-byte opcode map is exercised, and every
        // seventh gets a byte from 0x40 to 0x4f placed in front.
        if (i % 4 == 0)
            bytes[0] = 0x0f;
        if (i % 7 == 0)
            bytes.insert(bytes.begin(), uint8_t(0x40 + rng() % 16));
        std::string text;
        // Odd iterations decode in 64-bit mode and even ones in 32-bit, each at a random program
        // counter.
        unsigned len = DecodeOne(u, i % 2 ? 64 : 32, rng(), bytes, text);
        ASSERT_LE(len, bytes.size());
        ASSERT_LE(len, 15u);
        ASSERT_LT(text.size(), sizeof(u.insn_buffer));
        // A zero length must always pair with empty text, and a nonzero length with some text.
        ASSERT_EQ(len == 0, text.empty());
    }
}

}  // namespace
