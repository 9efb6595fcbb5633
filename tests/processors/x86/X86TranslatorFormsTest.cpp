// The translation from the decoder's operands against the translation of
// the decoder's text: for every instruction both must give the same
// micro-code (operations, values, masks, locations and temporaries), and
// the same answer when the instruction stays untranslated.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "binfile/ELFFile.h"
#include "tests/processors/x86/X86TranslatorTestSupport.h"

using namespace x86test;

namespace {

// Counts of one comparison run.
struct Tally {
    // Number of Compare calls made.
    int instructions = 0;
    // Sum of the translated flags of the operand-based translations.
    int translated = 0;
    // Instructions whose two translations disagree; every one is counted, but only the first 10
    // are reported.
    int differ = 0;
};

// Translates the bytes both ways at `address` and compares.
void Compare(Translation &t, const std::vector<uint8_t> &bytes, uint64_t address, Tally &tally)
{
    t.code.address = Address(address);
    t.Run(bytes);
    // Taken before RunText, which reuses t.code and would overwrite the text, flag and length.
    const std::string fromForms = t.Text();
    const int translated = t.code.translated;
    const int length = t.code.length;

    char text[Instruction::kTextSize];
    // The decoder reads at most 64 of the bytes, in the mode's width, at the same address, so that
    // targets it prints as numbers agree with the operand path.
    X86Processor::DecodeText(bytes.data(), text, sizeof text, t.cpu.is64 ? 64 : 32, Address(address),
                             static_cast<int>(bytes.size() < 64 ? bytes.size() : 64));
    // The text path is given the length the bytes decoded to, so both records carry the same
    // length.
    t.RunText(text, length);
    const std::string fromText = t.Text();
    ++tally.instructions;
    tally.translated += translated;
    // Either a different micro-code text or a different translated flag counts as a difference.
    if (fromForms != fromText || translated != t.code.translated) {
        if (++tally.differ <= 10)
            ADD_FAILURE() << text << "\n  forms: " << fromForms << "\n  text:  " << fromText;
    }
}

void ResetPools(Translation &t, int count)
{
    // Fires after the 2000th, 4000th, … call, so pool use stays bounded over tens of thousands of
    // instructions; the records are released before the pools are reset.
    if (count % 2000 == 1999) {
        t.Release();
        t.pools.Reset();
    }
}

TEST(X86TranslatorFormsTest, ReferenceLinesTranslateAsTheirText)
{
    for (const char *name : {"x86-32.tsv", "x86-64.tsv"}) {
        std::ifstream in(std::string(ZAV_FIXTURES_DIR) + "/x86-text/" + name);
        ASSERT_TRUE(in) << name;
        Translation t32(false), t64(true);
        Tally tally;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::vector<std::string> cols;
            std::stringstream split(line);
            std::string col;
            while (std::getline(split, col, '\t'))
                cols.push_back(col);
            // Column 0 holds the mode ("64" or other), column 1 the hex address and column 9 the
            // hex bytes; shorter lines are skipped.
            if (cols.size() < 10)
                continue;
            Translation &t = cols[0] == "64" ? t64 : t32;
            Compare(t, Hex(cols[9].c_str()), strtoull(cols[1].c_str(), nullptr, 16), tally);
            // Only the translation of this line's mode is reset.
            ResetPools(t, tally.instructions);
        }
        EXPECT_EQ(tally.differ, 0) << name;
        EXPECT_GT(tally.instructions, 20000) << name;
        // More than a quarter of the reference lines must translate.
        EXPECT_GT(tally.translated, tally.instructions / 4) << name;
    }
}

TEST(X86TranslatorFormsTest, RandomBytesTranslateAsTheirText)
{
    std::mt19937 random(74);
    for (bool is64 : {false, true}) {
        Translation t(is64);
        Tally tally;
        for (int i = 0; i < 40000; ++i) {
            // Mostly one-byte opcodes with a ModRM and SIB byte, some prefixes.
            std::vector<uint8_t> bytes(1 + random() % 15);
            for (uint8_t &b : bytes)
                b = static_cast<uint8_t>(random());
            // Every fourth case gets one extra leading byte from an eight-entry list, and in
            // 64-bit mode every third case gets a byte from 0x40 to 0x4f, so inputs run from 1 to
            // 17 bytes.
            if (i % 4 == 0)
                bytes.insert(bytes.begin(), static_cast<uint8_t>("\x66\x67\xf3\xf2\xf0\x2e\x3e\x64"[random() % 8]));
            if (is64 && i % 3 == 0)
                bytes.insert(bytes.begin(), static_cast<uint8_t>(0x40 + random() % 16));
            // 0x7ffffff0 + 16 is 0x80000000, so from i = 16 on, 32-bit addresses have the top bit
            // set.
            Compare(t, bytes, is64 ? 0x7ffffffffff0ull + i : 0x7ffffff0u + static_cast<unsigned>(i), tally);
            ResetPools(t, i);
        }
        EXPECT_EQ(tally.differ, 0) << is64;
        EXPECT_GT(tally.translated, 10000) << is64;
    }
}

// The .text of the x86 fixture programs, instruction after instruction.
TEST(X86TranslatorFormsTest, FixtureProgramsTranslateAsTheirText)
{
    for (bool is64 : {false, true}) {
        std::string path = std::string(ZAV_FIXTURES_DIR) + "/x86/" + (is64 ? "prog-x86_64" : "prog-i686");
        ELFFile file(path.c_str());
        ASSERT_TRUE(file.Open()) << path;
        file.CreateSections();
        Tally tally;
        Translation t(is64);
        for (Section *section : file.sections) {
            // Null, non-executable and empty sections are skipped.
            if (!section || !(section->flags & kSectExecute) || section->size == 0)
                continue;
            std::vector<uint8_t> bytes(static_cast<size_t>(section->size));
            ASSERT_TRUE(file.Seek(section->FileOffsetOf(section->start)));
            // A section that cannot be read whole is skipped.
            if (file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
                continue;
            for (size_t pos = 0; pos < bytes.size();) {
                size_t n = bytes.size() - pos < 64 ? bytes.size() - pos : 64;
                Compare(t, std::vector<uint8_t>(bytes.begin() + static_cast<long>(pos),
                                                bytes.begin() + static_cast<long>(pos + n)),
                        section->start.Value() + pos, tally);
                ResetPools(t, tally.instructions);
                // A length of zero or less still advances by one byte, so the walk always ends.
                pos += static_cast<size_t>(t.code.length > 0 ? t.code.length : 1);
            }
        }
        EXPECT_EQ(tally.differ, 0) << path;
        EXPECT_GT(tally.instructions, 100) << path;
    }
}

} // namespace
