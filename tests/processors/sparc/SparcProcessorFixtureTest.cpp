// The .text of the SPARC fixture programs (tests/fixtures/sparc) walked the
// way the procedure decompiler walks it: each step takes the length that
// GenerateCode gives, which must be the one DecodeInsn gives, so a delay
// slot is never an instruction of its own. Every call, return and branch of
// the programs translates into code that ends with its transfer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "processors/TranslationPools.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/sparc/SparcProcessor.h"

namespace {

// The words of an objdump listing ("addr:<TAB>b0 b1 b2 b3 <TAB>text"), in order.
struct Listing {
    uint32_t start = 0;
    std::vector<uint8_t> bytes;
    std::vector<std::string> texts;  // objdump's text, one per word
};

Listing ReadListing(const std::string &path)
{
    Listing listing;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        unsigned a, b[4];
        if (sscanf(line.c_str(), " %x:\t%x %x %x %x", &a, &b[0], &b[1], &b[2], &b[3]) != 5)
            continue;
        if (listing.bytes.empty())
            listing.start = a;
        if (a != listing.start + listing.bytes.size())
            break;  // the words are contiguous
        for (unsigned v : b)
            listing.bytes.push_back(uint8_t(v));
        size_t tab = line.find('\t', line.find(':') + 2);
        listing.texts.push_back(tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return listing;
}

// The mnemonic of an objdump text ("call  0x1022c" -> "call").
std::string FirstWord(const std::string &text)
{
    size_t end = text.find_first_of(" \t");
    return text.substr(0, end);
}

struct Totals {
    int steps = 0;
    int translated = 0;
    int transfers = 0;
};

Totals Walk(const char *name)
{
    Totals totals;
    Listing listing = ReadListing(std::string(ZAV_FIXTURES_DIR) + "/sparc/" + name + ".objdump");
    EXPECT_GT(listing.bytes.size(), 100u) << name;
    Sparc cpu;
    TranslationPools pools("test.sparc.fixture.nodes", "test.sparc.fixture.locs");
    size_t offset = 0;
    while (offset < listing.bytes.size()) {
        const uint32_t address = listing.start + uint32_t(offset);
        const size_t left = listing.bytes.size() - offset;
        const std::string &objdump = listing.texts[offset / 4];

        Instruction insn;
        insn.address = Address(address);
        memcpy(insn.bytes, &listing.bytes[offset], left < 12 ? left : 12);
        cpu.DecodeInsn(insn);

        InsnCode code;
        code.address = Address(address);
        bool translated = cpu.GenerateCode(code, &listing.bytes[offset],
                                           uint16_t(left < 64 ? left : 64), &pools.nodes, &pools.locs);
        EXPECT_EQ(code.length, insn.length) << name << " " << objdump;
        const std::string mnemonic = FirstWord(objdump);
        const bool transfer = mnemonic == "call" || mnemonic == "ret" || mnemonic == "retl" ||
                              mnemonic == "jmp" || mnemonic == "b" || mnemonic[0] == 'b';
        if (transfer && mnemonic != "btst" && mnemonic != "bset" && mnemonic != "bclr") {
            totals.transfers++;
            // ba,a has no slot: the word after it is an instruction of its own.
            // A call of a struct-returning function covers the unimp size
            // word after its slot, which it returns past.
            const uint32_t third = left >= 12 ? uint32_t(listing.bytes[offset + 8]) << 24 |
                                                    uint32_t(listing.bytes[offset + 9]) << 16 |
                                                    uint32_t(listing.bytes[offset + 10]) << 8 |
                                                    listing.bytes[offset + 11]
                                              : 0xFFFFFFFFu;
            const bool sizeWord = mnemonic == "call" && third > 0 && third < 0x1000;
            EXPECT_EQ(insn.length, mnemonic == "b,a" ? 4 : sizeWord ? 12 : 8) << name << " " << objdump;
            // the transfer comes last
            const size_t next = offset / 4 + 1;
            const std::string slot = next < listing.texts.size() ? listing.texts[next] : "";
            // every transfer translates; a slot without a translation of
            // its own is kept as assembly in front of it
            EXPECT_TRUE(translated) << name << " " << objdump << "; " << slot;
            if (translated) {
                uint32_t last = code.items[code.Count() - 1]->op;
                EXPECT_TRUE(last == kExprCall || last == kExprReturn || last == kExprGoto ||
                            last == kExprCondGoto)
                    << name << " " << objdump;
                if (mnemonic == "call") {
                    EXPECT_EQ(last, uint32_t(kExprCall)) << objdump;
                }
                if (mnemonic == "ret" || mnemonic == "retl") {
                    EXPECT_EQ(last, uint32_t(kExprReturn)) << objdump;
                }
            }
        }
        totals.steps++;
        totals.translated += translated;
        offset += size_t(code.length);
    }
    EXPECT_EQ(offset, listing.bytes.size()) << name;
    return totals;
}

TEST(SparcProcessorFixture, BasicProgram)
{
    Totals t = Walk("basic");
    EXPECT_GT(t.transfers, 20);
    // most instructions translate: the rest are ldd/std, unimp, float moves
    EXPECT_GT(t.translated * 10, t.steps * 7) << t.translated << " of " << t.steps;
}

TEST(SparcProcessorFixture, SpecialProgram)
{
    Totals t = Walk("special");
    EXPECT_GT(t.transfers, 5);
}

TEST(SparcProcessorFixture, WideRegisterProgram)
{
    // Everything translates, the move on a register's contents (movr) too.
    Totals t = Walk("wide64");
    EXPECT_EQ(t.transfers, 8);
    EXPECT_EQ(t.translated, t.steps) << t.translated << " of " << t.steps;
}

} // namespace
