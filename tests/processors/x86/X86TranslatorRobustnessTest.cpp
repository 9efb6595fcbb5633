// The x86 translator on input it cannot trust: random bytes given exactly
// (so that reading past them shows under the address sanitizer), every
// line of the decoder's reference tables, the .text of the x86 fixture
// programs, and pools that cannot give records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "binfile/ELFFile.h"
#include "foundation/ReportError.h"
#include "ircore/ExprNodeKind.h"
#include "tests/processors/x86/X86TranslatorTestSupport.h"

using namespace x86test;

namespace {

// What every translation must satisfy, translated or not.
void CheckRecord(const Translation &t, size_t given, const std::string &what)
{
    ASSERT_TRUE(t.answer) << what;
    EXPECT_GE(t.code.length, 1) << what;
    EXPECT_LE(t.code.length, 15) << what;
    EXPECT_LE(static_cast<size_t>(t.code.length), given < 1 ? 1 : given) << what;
    EXPECT_EQ(t.code.translated, t.code.Count() > 0 ? 1 : 0) << what;
    for (const MicroInstruction *m : t.code.items) {
        ASSERT_NE(m, nullptr) << what;
        EXPECT_LT(m->op, static_cast<uint32_t>(kExprKindCount)) << what;
        EXPECT_GT(m->op, 0u) << what;
        // A return may go without its operand, an intrinsic without a
        // destination (a statement of its own: hlt, out).
        if (m->op != kExprReturn && m->op != kExprIntrinsic) {
            EXPECT_NE(m->a, nullptr) << what;
        }
        for (const Location *loc : {m->a, m->b, m->c}) {
            if (loc && loc->kind == kLocName) {
                EXPECT_LT(strlen(loc->name.Text()), 128u) << what;
            }
        }
    }
}

TEST(X86TranslatorRobustnessTest, RandomBytesNeverCrash)
{
    std::mt19937 random(20240601);
    for (bool is64 : {false, true}) {
        Translation t(is64, 0x7ffffff0);
        int translated = 0;
        for (int i = 0; i < 20000; ++i) {
            std::vector<uint8_t> bytes(1 + random() % 16);
            for (uint8_t &b : bytes)
                b = static_cast<uint8_t>(random());
            t.Run(bytes);
            CheckRecord(t, bytes.size(), "random");
            translated += t.code.translated;
            if (i % 1000 == 999) {
                t.Release();
                t.pools.Reset();
            }
        }
        EXPECT_GT(translated, 2000) << is64;
    }
}

// Every line of the reference tables (the bytes as the processor reads
// them), decoded and translated in its mode at its address.
TEST(X86TranslatorRobustnessTest, ReferenceLinesTranslateSafely)
{
    for (const char *name : {"x86-32.tsv", "x86-64.tsv"}) {
        std::ifstream in(std::string(ZAV_FIXTURES_DIR) + "/x86-text/" + name);
        ASSERT_TRUE(in) << name;
        std::string line;
        int lines = 0, translated = 0;
        Translation t32(false), t64(true);
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::vector<std::string> cols;
            std::stringstream split(line);
            std::string col;
            while (std::getline(split, col, '\t'))
                cols.push_back(col);
            if (cols.size() < 10)
                continue;
            Translation &t = cols[0] == "64" ? t64 : t32;
            t.code.address = Address(strtoull(cols[1].c_str(), nullptr, 16));
            std::vector<uint8_t> bytes = Hex(cols[9].c_str());
            t.Run(bytes);
            CheckRecord(t, bytes.size(), cols[6]);
            ++lines;
            translated += t.code.translated;
            if (lines % 2000 == 0) {
                for (Translation *each : {&t32, &t64}) {
                    each->Release();
                    each->pools.Reset();
                }
            }
        }
        EXPECT_GT(lines, 20000) << name;
        EXPECT_GT(translated, lines / 4) << name;
    }
}

// The .text of the compiled fixture programs, instruction by instruction
// as the procedure decompiler reads it: most of it translates.
void TranslateText(bool is64, const char *program)
{
    std::string path = std::string(ZAV_FIXTURES_DIR) + "/x86/" + program;
    // objdump's instruction list of .text: its first address and its end.
    std::ifstream lengths(path + ".lengths");
    unsigned long long first = 0, address = 0, last = 0;
    unsigned length = 0;
    lengths >> std::hex >> first >> std::dec >> length;
    last = first + length;
    while (lengths >> std::hex >> address >> std::dec >> length)
        last = address + length;
    ASSERT_GT(last, first) << path;
    ELFFile file(path.c_str());
    ASSERT_TRUE(file.Open()) << path;
    file.CreateSections();
    Section *text = file.FindSectionByAddress(Address(first));
    ASSERT_NE(text, nullptr) << path;
    ASSERT_TRUE(text->ContainsAddress(Address(last - 1)));
    std::vector<uint8_t> bytes(static_cast<size_t>(last - first));
    ASSERT_TRUE(file.Seek(text->FileOffsetOf(Address(first))));
    ASSERT_EQ(file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());

    Translation t(is64);
    size_t pos = 0;
    int count = 0, translated = 0, calls = 0;
    while (pos < bytes.size()) {
        size_t n = bytes.size() - pos < 64 ? bytes.size() - pos : 64;
        t.code.address = Address(first + pos);
        t.Run(std::vector<uint8_t>(bytes.begin() + static_cast<long>(pos),
                                   bytes.begin() + static_cast<long>(pos + n)));
        CheckRecord(t, n, program);
        ++count;
        translated += t.code.translated;
        for (const MicroInstruction *m : t.code.items)
            calls += m->op == kExprCall;
        pos += static_cast<size_t>(t.code.length);
    }
    EXPECT_GT(count, 100) << program;
    EXPECT_GT(translated * 10, count * 7) << program; // above 70%
    EXPECT_GT(calls, 5) << program;
}

TEST(X86TranslatorRobustnessTest, FixtureProgramsTranslate)
{
    TranslateText(false, "prog-i686");
    TranslateText(true, "prog-x86_64");
}

// Pools that cannot give records: the helpers answer none, and the
// instruction stays untranslated with its decoded length.
TEST(X86TranslatorRobustnessTest, PoolsTooSmallLeaveInstructionsUntranslated)
{
    const char *inputs[] = {"8b 44 b3 10", "f3 a5", "f7 e1", "0f 9f 00", "c9", "64 a1 30 00 00 00"};
    PoolAllocator tiny("test.x86.tiny", 1);
    TranslationPools real("test.x86.nodes", "test.x86.locs");
    struct {
        PoolAllocator *nodes, *locs;
    } pairs[] = {{nullptr, nullptr}, {&tiny, &real.locs}, {&real.nodes, &tiny}, {&tiny, &tiny}, {&real.nodes, nullptr}};
    for (const char *input : inputs) {
        std::vector<uint8_t> bytes = Hex(input);
        for (const auto &pools : pairs) {
            ResetReportedErrors();
            InsnCode code;
            code.address = Address(0x401000);
            EXPECT_TRUE(Cpu(false).GenerateCode(code, bytes.data(), static_cast<uint16_t>(bytes.size()),
                                                pools.nodes, pools.locs));
            EXPECT_EQ(code.translated, 0) << input;
            EXPECT_EQ(code.Count(), 0) << input;
            EXPECT_EQ(code.length, static_cast<int>(bytes.size())) << input;
            EXPECT_GT(ReportedErrorCount(), 0) << input;
        }
    }
}

// The caller's length bounds what is read; a cut instruction does not
// decode and stays untranslated with length 1.
TEST(X86TranslatorRobustnessTest, ShortInputs)
{
    Translation t(false);
    t.Run(Hex("8b 44 b3"));  // mov eax, [ebx+esi*4+disp8] without its displacement
    EXPECT_EQ(t.code.translated, 0);
    EXPECT_EQ(t.code.length, 1);
    t.Run({});
    EXPECT_EQ(t.code.length, 1);
    EXPECT_EQ(t.code.translated, 0);
    InsnCode code;
    EXPECT_TRUE(Cpu(true).GenerateCode(code, nullptr, 16, &t.nodes, &t.locs));
    EXPECT_EQ(code.translated, 0);
}

} // namespace
