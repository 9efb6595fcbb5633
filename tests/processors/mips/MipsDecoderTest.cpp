// MIPS classification for code discovery: delay slots, the call through
// the GOT, returns and indirect jumps; hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "processors/mips/MipsDecoder.h"
#include "processors/mips/MipsDisassembler.h"
#include "processors/mips/MipsOpcode.h"

namespace {

// Every case decodes at this address, so branch targets in the table are written relative to it;
// bits above 32 stay zero for the jump-region checks.
constexpr uint64_t kAt = 0x400100;

// Lays the words out in the byte order and decodes the first at kAt.
MipsDecodedInsn Decode(bool bigEndian, std::initializer_list<uint32_t> words, bool* answer = nullptr)
{
    // Input bytes only; nothing else in the buffer, so the decoder sees exactly the words given.
    std::vector<uint8_t> bytes;
    // Big-endian puts the top byte first: 0x03E00008 becomes 03 E0 00 08, and little-endian gives
    // 08 00 E0 03.
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(w >> (bigEndian ? 24 - 8 * i : 8 * i)));
    MipsDecodedInsn insn;
    // A fresh decoder per call, built for the chosen byte order; the bool answer is separate from
    // what lands in insn.
    bool r = MipsDecoder(bigEndian).DecodeInsn(bytes.data(), bytes.size(), kAt, insn);
    // The answer is optional, so callers that only look at the decoded fields can pass nothing.
    if (answer)
        *answer = r;
    return insn;
}

// One line per case: words (the first is decoded), answer, flags, length, target.
struct Case {
    // Label shown by SCOPED_TRACE when a check fails.
    const char* what;
    std::vector<uint32_t> words;
    bool answer;
    uint32_t flags;
    // Bytes the decoder claims: 4 for a lone word, 8 when a delay slot is taken in, 12 for the lw
    // t9 plus jalr pair and its slot.
    uint16_t length;
    // Zero where the instruction has no direct target.
    uint64_t target;
};

// Worked target: "bne backwards" has offset 0xFFF5, which is -11 words or -44 bytes, added to kAt
// + 4, the address after the branch.
const Case kCases[] = {
    {"jr ra + delay slot", {0x03E00008, 0x27BD0020}, true, 0x10004, 8, 0},
    {"jr t9 (tail call)", {0x03200008, 0x00000000}, true, 0x20001, 8, 0},
    {"jr v0 (switch)", {0x00400008, 0x00000000}, true, 0x20001, 8, 0},
    {"got call", {0x8F998010, 0x0320F809, 0x00000000}, true, 0x100002, 12, 0},
    {"got tail jump (lw t9 then jr t9)", {0x8F998010, 0x03200008, 0x00000000}, true, 0x100001, 12, 0},
    {"lw t9 then jr v0", {0x8F998010, 0x00400008, 0x00000000}, false, 0, 4, 0},
    {"lw t9 not followed by jalr", {0x8F998010, 0x00000000}, false, 0, 4, 0},
    {"lw t9 at the end", {0x8F998010}, false, 0, 4, 0},
    {"jalr ra,t9 alone", {0x0320F809, 0x00000000}, true, 0x20002, 4, 0},
    {"jalr ra,v0", {0x0040F809, 0x00000000}, true, 0x20002, 4, 0},
    {"jal", {0x0C100000, 0x00000000}, true, 0x40002, 4, 0x400000},
    {"j", {0x08100001, 0x00000000}, true, 0x40001, 8, 0x400004},
    {"beq zero,zero,self", {0x1000FFFF, 0x00000000}, true, 0x40001, 8, kAt},
    {"beq v0,zero", {0x10400003, 0x00000000}, true, 0x40009, 8, kAt + 16},
    {"bne backwards", {0x1635FFF5, 0x00000000}, true, 0x40009, 8, kAt + 4 - 44},
    {"bltz", {0x06000004, 0}, true, 0x40009, 8, kAt + 20},
    {"bgez", {0x04410002, 0}, true, 0x40009, 8, kAt + 12},
    {"bgtz", {0x1C400002, 0}, true, 0x40009, 8, kAt + 12},
    {"blez", {0x18400002, 0}, true, 0x40009, 8, kAt + 12},
    {"beql is not followed", {0x50400002, 0}, false, 0, 4, 0},
    {"bnel is not followed", {0x54400002, 0}, false, 0, 4, 0},
    {"bgezal is not followed", {0x04110001, 0}, false, 0, 4, 0},
    {"bltzal is not followed", {0x04100001, 0}, false, 0, 4, 0},
    {"addiu", {0x27BDFFE0, 0}, false, 0, 4, 0},
    {"unknown word", {0x7C00003F, 0}, false, 0, 4, 0},
    {"bal", {0x04110003, 0}, true, 0x40002, 4, kAt + 16},
};

TEST(MipsDecoder, Classification)
{
    // Each case runs in both byte orders and must give the same answer, flags, length and target.
    for (bool bigEndian : {true, false}) {
        for (const Case& c : kCases) {
            std::vector<uint8_t> bytes;
            for (uint32_t w : c.words)
                for (int i = 0; i < 4; i++)
                    bytes.push_back(uint8_t(w >> (bigEndian ? 24 - 8 * i : 8 * i)));
            MipsDecodedInsn insn;
            bool r = MipsDecoder(bigEndian).DecodeInsn(bytes.data(), bytes.size(), kAt, insn);
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? " (MIPS)" : " (MIPSLE)"));
            EXPECT_EQ(r, c.answer);
            EXPECT_EQ(insn.flags, c.flags);
            EXPECT_EQ(insn.length, c.length);
            EXPECT_EQ(insn.target, c.target);
            // Decoding is expected to report 32-bit mode and the given address for every case,
            // failed ones included.
            EXPECT_EQ(insn.mode, 32);
            EXPECT_EQ(insn.address, kAt);
        }
    }
}

TEST(MipsDecoder, GotCallKeepsTheLoadAndItsOffset)
{
    // The load's 16-bit offset 0x8010 is sign-extended: 32784 - 65536 = -32752.
    MipsDecodedInsn insn = Decode(true, {0x8F998010, 0x0320F809, 0x00000000});
    EXPECT_STREQ(insn.text, "lw t9,-32752(gp)");
    EXPECT_EQ(insn.gotOffset, -32752);
    // Offset 0x0024 is positive, so it stays 36; the pair still spans 12 bytes in little-endian
    // order.
    insn = Decode(false, {0x8F990024, 0x0320F809, 0x00000000});
    EXPECT_EQ(insn.gotOffset, 36);
    EXPECT_EQ(insn.length, 12);
}

TEST(MipsDecoder, TextAndWords)
{
    MipsDecodedInsn insn = Decode(false, {0x03E00008, 0x27BD0020});
    EXPECT_STREQ(insn.text, "jr ra");
    EXPECT_EQ(insn.word, 0x03E00008u);
    EXPECT_TRUE(insn.hasNextWord);
    EXPECT_EQ(insn.nextWord, 0x27BD0020u);
    // row indexes kMipsOpcodes for words found in the table; -1 marks words outside it.
    EXPECT_STREQ(kMipsOpcodes[insn.row].mnemonic, "jr");

    // An unknown word reads ".long" here (the listing says "Unknown opcode").
    insn = Decode(true, {0x46010005});
    EXPECT_STREQ(insn.text, ".long 0x46010005");  // abs.s with ft set
    EXPECT_EQ(insn.row, -1);
    EXPECT_FALSE(insn.hasNextWord);

    // The floating-point words have a text of their own, outside the table;
    // bc1t is a conditional branch with its delay slot.
    insn = Decode(true, {0x46000000});
    EXPECT_STREQ(insn.text, "add.s f0,f0,f0");
    EXPECT_EQ(insn.row, -1);
    // Offset 5 words from the next instruction: 0x400100 + 4 + 20 = 0x400118, as the text shows.
    insn = Decode(true, {0x45010005, 0});
    EXPECT_STREQ(insn.text, "bc1t 0x400118");
    EXPECT_EQ(insn.flags, kMipsInsnJump | kMipsInsnConditional | kMipsInsnDirect);
    EXPECT_EQ(insn.length, 8);
}

TEST(MipsDecoder, TooFewBytes)
{
    const uint8_t bytes[3] = {0x03, 0xE0, 0x00};
    MipsDecodedInsn insn;
    // Filled with junk first so the check below proves a failed decode clears flags rather than
    // leaving them.
    insn.flags = 0xFFFF;
    EXPECT_FALSE(MipsDecoder(true).DecodeInsn(bytes, sizeof(bytes), kAt, insn));
    EXPECT_EQ(insn.length, 0);
    EXPECT_EQ(insn.flags, 0u);
    EXPECT_STREQ(insn.text, "");
    // A null pointer with zero length must fail the same way as a short buffer.
    EXPECT_FALSE(MipsDecoder(true).DecodeInsn(nullptr, 0, kAt, insn));
}

// Random words and every short length: no crash, no read past the bytes
// given (each buffer is its own heap block), lengths stay in 0, 4, 8, 12.
TEST(MipsDecoder, RandomWordsNeverOverrun)
{
    std::mt19937 rng(24);
    for (int n = 0; n < 100000; n++) {
        // Sizes 0 to 16 cover less than one word up to four words.
        size_t size = rng() % 17;
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes)
            b = uint8_t(rng());
        if (size >= 8 && (n & 7) == 0) {  // now and then a GOT call
            bytes[0] = 0x8F; bytes[1] = 0x99;
            bytes[4] = 0x03; bytes[5] = 0x20; bytes[6] = 0xF8; bytes[7] = 0x09;
        }
        bool bigEndian = n & 1;
        // A random 64-bit address with the low two bits cleared, so it stays word-aligned.
        uint64_t address = (uint64_t(rng()) << 32 | rng()) & ~uint64_t(3);
        MipsDecodedInsn insn;
        MipsDecoder(bigEndian).DecodeInsn(bytes.data(), bytes.size(), address, insn);
        ASSERT_TRUE(insn.length == 0 || insn.length == 4 || insn.length == 8 || insn.length == 12);
        // Length is zero exactly when fewer than four bytes were given.
        ASSERT_EQ(insn.length == 0, size < 4);
        ASSERT_LT(std::strlen(insn.text), sizeof(insn.text));
        // Text buffers of 0 to 39 chars test truncation, including no room at all.
        std::vector<char> text(rng() % 40);
        // MipsDisassemble is expected to answer 4 whatever the byte count or buffer size.
        EXPECT_EQ(MipsDisassemble(bytes.data(), bytes.size(), address, bigEndian, text.data(), int(text.size())), 4);
        // An empty buffer holds no terminator, so there is nothing to measure.
        if (!text.empty()) {
            ASSERT_LT(std::strlen(text.data()), text.size());
        }
    }
}

}  // namespace
