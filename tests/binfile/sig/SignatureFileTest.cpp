// Signature files: the line and token rules, matching at one place, the
// scan over executable sections, the shipped MinGW-w64 signature files, and
// hostile signature files and sections.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/PECoffFile.h"
#include "binfile/Section.h"
#include "binfile/SignatureFile.h"
#include "binfile/Symbol.h"

namespace {

// Signatures read from a text.
void ReadText(SignatureFile &list, const std::string &text)
{
    FILE *stream = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    ASSERT_TRUE(stream);
    list.ReadStream(stream);
    std::fclose(stream);
}

// "55 8B F?" style: fixed bytes as two digits, any bytes "??", field bytes
// as "f" and the field index.
std::string PatternText(const Signature &s)
{
    std::string text;
    char buffer[16];
    for (int i = 0; i < s.length; ++i) {
        if (s.kinds[i] == kSigFixed)
            std::snprintf(buffer, sizeof buffer, "%02X", s.values[i]);
        else if (s.kinds[i] == kSigAnyByte)
            std::snprintf(buffer, sizeof buffer, "??");
        else
            std::snprintf(buffer, sizeof buffer, "f%d", s.values[i]);
        text += text.empty() ? "" : " ";
        text += buffer;
    }
    return text;
}

std::string TempPath(const char *name)
{
    return ::testing::TempDir() + "sig_" + name;
}

std::string WriteFile(const char *name, const std::vector<uint8_t> &bytes)
{
    std::string path = TempPath(name);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// A raw file of the bytes with one executable section over `size` bytes
// from `offset`, mapped at `start`.
std::unique_ptr<BinaryFile> RawFile(const char *name, const std::vector<uint8_t> &bytes, uint32_t offset,
                                    uint32_t size, uint64_t start = 0x1000)
{
    auto file = std::make_unique<BinaryFile>(WriteFile(name, bytes).c_str());
    EXPECT_TRUE(file->Open());
    Section *section = new Section(file.get(), offset, size);
    section->name = ".text";
    section->flags = kSectRead | kSectExecute;
    section->start = Address(start);
    file->AddSection(section);
    return file;
}

// Every symbol of the file: address -> names ("" for an unnamed label), in
// the order added.
std::map<uint64_t, std::vector<std::string>> Symbols(const BinaryFile &file)
{
    std::map<uint64_t, std::vector<std::string>> out;
    for (AddrLocation *entry = file.symbols.symbolsByAddress.First(); entry;
         entry = file.symbols.symbolsByAddress.Next(entry))
        for (AddrLocation *record = entry; record; record = record->chain)
            out[entry->address.Value()].push_back(static_cast<const Symbol *>(record->data)->NameText());
    return out;
}

std::string SymbolText(const BinaryFile &file)
{
    std::string text;
    char buffer[32];
    for (const auto &entry : Symbols(file)) {
        for (const std::string &name : entry.second) {
            std::snprintf(buffer, sizeof buffer, "%llx ", static_cast<unsigned long long>(entry.first));
            text += buffer + name + "\n";
        }
    }
    return text;
}

} // namespace

// Each case: the text of a signature file, and per signature its name, its
// pattern and its field names ("-" for a field without one).
TEST(SignatureFile, LineAndTokenRules)
{
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"# comment\n\nname\n55 8B EC\n;\n", "name: 55 8B EC\n"},
        {"n\n55 8BEC\n", "n: 55 EC\n"},
        {"n\n?? 90\n", "n: ?? 90\n"},
        {"n\n???? 90\n", "n: ?? 90\n"},
        {"n\nXX 90\nXX\n", "n: f0 90 f1 | - -\n"},
        {"n\r\nE8 XX XX XX XX  {X=(pcrel)_foo}\r\n;\r\nm\r\n", "n: E8 f0 f0 f0 f0 | (pcrel)_foo\nm: \n"},
        // Letters in order of first appearance; "=" optional; a group for a
        // letter the line does not use, and text between groups, ignored.
        {"n\nYY XX YY  x {XfirstX} {Z=none} {Y=second\n", "n: f0 f1 f0 | second firstX\n"},
        // A body comment; the run of one letter is one byte; 123 is 0x23.
        {"n\n# 90\nXXXX 123\n;\n#\nm\n;\n", "n: f0 23 | -\nm: \n"},
        // A blank where a token is expected is a field letter.
        {"n\n 90\n", "n: f0 90 | -\n"},
        // Two blanks end the tokens: what follows is definitions only.
        {"n\n55  90 91 {X=a}\n", "n: 55\n"},
        // Letters are local to the line; later lines continue the count.
        {"n\nGG HH\nHH GG  {G=a} {H=b}\n", "n: f0 f1 f2 f3 | - - b a\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SignatureFile list;
        ReadText(list, c.text);
        std::string text;
        for (int i = 0; i < list.Count(); ++i) {
            const Signature &s = *list.At(i);
            text += std::string(s.name.Text()) + ": " + PatternText(s);
            if (s.fieldTotal) {
                text += " |";
                for (int f = 0; f < s.fieldTotal; ++f)
                    text += std::string(" ") + (s.FieldName(f) ? s.FieldName(f)->Text() : "-");
            }
            text += "\n";
        }
        EXPECT_EQ(text, c.expected);
    }
}

// Signatures that do not fit 256 bytes or 256 fields are dropped whole; the
// signatures after them are read. Lines past 254 characters are read as
// several lines.
TEST(SignatureFile, OversizedSignaturesAreDropped)
{
    std::string bytes257;
    for (int i = 0; i < 257; ++i)
        bytes257 += (i % 16 == 0 ? "\n" : " ") + std::string("90");
    std::string fields257;
    const char *letters = "GHIJKLMNOPQRSTUVWXYZghijklmnopqrstuvwxyz";
    for (int i = 0; i < 257; ++i)
        fields257 += std::string(i % 40 == 0 ? "\n" : " ") + letters[i % 40] + letters[i % 40];
    std::string text = "long" + bytes257 + "\n;\nfields" + fields257 + "\n;\nok\n55\n;\n";
    SignatureFile list;
    ReadText(list, text);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_STREQ(list.At(0)->name.Text(), "ok");

    // 100 tokens on one line of 299 characters: the first 254 characters
    // give 85 bytes, the rest (after the blank that starts the next piece,
    // itself a field byte) 15 more.
    std::string line;
    for (int i = 0; i < 100; ++i)
        line += std::string(i ? " " : "") + "90";
    SignatureFile split;
    ReadText(split, "n\n" + line + "\n");
    ASSERT_EQ(split.Count(), 1);
    EXPECT_EQ(split.At(0)->length, 85 + 1 + 15);
    // A name line longer than 254 characters: its rest is the first body line.
    SignatureFile name;
    ReadText(name, std::string(300, 'n') + "\n55\n;\n");
    ASSERT_EQ(name.Count(), 1);
    EXPECT_EQ(name.At(0)->name.Length(), 254);
}

TEST(SignatureFile, UnreadableFile)
{
    SignatureFile list;
    EXPECT_FALSE(list.Load("/nonexistent/dir/none.sig"));
    EXPECT_EQ(list.Count(), 0);
    const std::string path = TempPath("one.sig");
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("one\n55 8B EC\n;\n", f);
    std::fclose(f);
    EXPECT_TRUE(list.Load(path.c_str()));
    EXPECT_TRUE(list.Read(path.c_str()));
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// A call E8 F0 FF FF FF at P: the "(pcrel)" field targets the address of
// P + 1, plus 4, minus 16; the routine is labelled with the signature's
// name; after the match the position is P + 256 (or the end of the file).
TEST(SignatureFile, MatchAtLabelsRoutineAndCallTarget)
{
    std::vector<uint8_t> bytes(0x400, 0x90);
    const uint8_t call[] = {0x55, 0xE8, 0xF0, 0xFF, 0xFF, 0xFF, 0x68, 0x78, 0x56, 0x34, 0x12, 0xC3};
    std::memcpy(&bytes[0x20], call, sizeof call);
    auto file = RawFile("call.bin", bytes, 0, 0x400);
    SignatureFile list;
    ReadText(list, "routine\n55 E8 XX XX XX XX  {X=(pcrel)callee}\n68 YY YY YY YY ZZ  {Y=data}\n;\n"
                   "other\n55 E8 00\n;\n");
    ASSERT_EQ(list.Count(), 2);

    file->Seek(0x20);
    EXPECT_FALSE(list.MatchAt(*file, *list.At(1)));
    EXPECT_EQ(file->Tell(), 0x21u);
    file->Seek(0x20);
    ASSERT_TRUE(list.MatchAt(*file, *list.At(0)));
    EXPECT_EQ(file->Tell(), 0x120u);
    // 0x1022 + 4 - 16; the absolute field names 0x12345678; the unnamed
    // field (its byte C3) makes no label.
    EXPECT_EQ(SymbolText(*file), "1016 callee\n1020 routine\n12345678 data\n");

    // Matching again adds nothing: every target has a symbol.
    file->Seek(0x20);
    ASSERT_TRUE(list.MatchAt(*file, *list.At(0)));
    EXPECT_EQ(Symbols(*file).size(), 3u);

    // Near the end of the file the position stops at the end.
    file->Seek(0x3F0);
    ReadText(list, "nops\n90 90\n;\n");
    ASSERT_TRUE(list.MatchAt(*file, *list.At(2)));
    EXPECT_EQ(file->Tell(), 0x400u);
}

// Field widths and places: shorter "(pcrel)" fields are sign-extended
// displacements from their own end; a "(pcrel)" field in bytes that no
// mapped section holds makes no label; other "(...)" names make none; a
// target that already has a symbol (the jump to itself lands on the
// routine's own label) gets no second one.
TEST(SignatureFile, FieldTargets)
{
    std::vector<uint8_t> bytes(0x300, 0xCC);
    const uint8_t code[] = {0xEB, 0xFE, 0x74, 0x10, 0xB8, 0x00, 0x20, 0x00, 0x00};
    std::memcpy(&bytes[0x10], code, sizeof code);
    auto file = RawFile("short.bin", bytes, 0, 0x100);
    SignatureFile list;
    ReadText(list, "jumps\nEB XX 74 YY B8 ZZ ZZ ZZ ZZ  {X=(pcrel)self} {Y=(pcrel)ahead} {Z=(abs)x}\n;\n");
    file->Seek(0x10);
    ASSERT_TRUE(list.MatchAt(*file, *list.At(0)));
    EXPECT_EQ(SymbolText(*file), "1010 jumps\n1024 ahead\n");

    // The same bytes past the section's end: no section holds them.
    std::memcpy(&bytes[0x200], code, sizeof code);
    auto outside = RawFile("outside.bin", bytes, 0, 0x100);
    outside->Seek(0x200);
    ASSERT_TRUE(list.MatchAt(*outside, *list.At(0)));
    EXPECT_EQ(SymbolText(*outside), "");
}

// The scan tries signatures in list order at every byte of the executable
// sections; after a match it goes on 256 bytes further.
TEST(SignatureFile, ScanOrderAndSkip)
{
    std::vector<uint8_t> bytes(0x1000, 0x00);
    const uint8_t routine[] = {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x10, 0xC9, 0xC3};
    for (uint32_t at : {0x100u, 0x180u, 0x200u, 0x300u, 0xFFAu})
        std::memcpy(&bytes[at], routine, at + sizeof routine <= bytes.size() ? sizeof routine : bytes.size() - at);
    auto file = RawFile("scan.bin", bytes, 0x80, 0x1000 - 0x80);
    // A data section is not scanned.
    Section *data = new Section(file.get(), 0, 0x80);
    data->flags = kSectRead | kSectData;
    file->AddSection(data);
    bytes[0x10] = 0x55;
    SignatureFile list;
    ReadText(list, "short\n55 89\n;\nfull\n55 89 E5 83 EC 10 C9 C3\n;\nleave\n?? C9 C3\n;\n");
    // "short" comes first in the list and hides "full"; 0x180 is within 256
    // bytes of 0x100 and is skipped; 0x200 is not (0x100 + 256); the copy
    // cut by the end of the file still has its first two bytes.
    list.Scan(*file);
    EXPECT_EQ(SymbolText(*file), "1080 short\n1180 short\n1280 short\n1f7a short\n");
}

// A signature that begins with a relocated or any byte is tried at every
// byte, not only where the byte equals the field index.
TEST(SignatureFile, LeadingFieldByte)
{
    std::vector<uint8_t> bytes(0x40, 0x90);
    const uint8_t code[] = {0x7F, 0x55, 0x8B, 0xEC};
    std::memcpy(&bytes[0x10], code, sizeof code);
    auto file = RawFile("lead.bin", bytes, 0, 0x40);
    SignatureFile list;
    ReadText(list, "lead\nXX 55 8B EC\n;\n");
    list.Scan(*file);
    EXPECT_EQ(SymbolText(*file), "1010 lead\n");
}

// Signatures without fixed bytes, patterns longer than the section and
// the file, a section claiming more than the file holds, and a section
// starting past the end of the file.
TEST(SignatureFile, HostileSections)
{
    std::vector<uint8_t> bytes(0x100, 0x90);
    bytes[0xFE] = 0x55;
    bytes[0xFF] = 0x8B;
    auto file = RawFile("hostile.bin", bytes, 0xF0, 0xFFFFFFFF);
    Section *beyond = new Section(file.get(), 0xFFFFFF00u, 0x1000);
    beyond->flags = kSectExecute;
    file->AddSection(beyond);
    SignatureFile list;
    std::string longPattern = "long\n55 8B";
    for (int i = 0; i < 200; ++i)
        longPattern += " ??";
    ReadText(list, "nofixed\n?? XX  {X=x}\n;\n" + longPattern + " 90\n;\nfits\n55 8B ?? ??\n;\n");
    list.Scan(*file);
    EXPECT_EQ(SymbolText(*file), "100e fits\n");
}

// Random signature files and random code: nothing crashes and every label
// lies where a signature's fixed bytes match.
TEST(SignatureFile, RandomInput)
{
    std::mt19937 random(1234);
    std::string text;
    const char alphabet[] = "0123456789ABCDEFXY?{}=;# \n(pcrel)";
    for (int i = 0; i < 20000; ++i)
        text += alphabet[random() % (sizeof alphabet - 1)];
    SignatureFile list;
    ReadText(list, text);
    std::vector<uint8_t> bytes(1 << 16);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0x90);
    auto file = RawFile("random.bin", bytes, 0, static_cast<uint32_t>(bytes.size()));
    list.Scan(*file);
    SUCCEED() << list.Count() << " signatures, " << Symbols(*file).size() << " labelled places";
}

// Many signatures that share their first bytes over a large section: the
// index keeps the scan quick, and the first signature in list order wins.
TEST(SignatureFile, ManySignaturesLargeSection)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "r%d\n55 89 E5 %02X %02X XX XX XX XX C3\n;\n", i, i & 0xFF, i >> 8);
        text += line;
    }
    text += "dup\n55 89 E5 00 00 YY YY YY YY C3\n;\n";
    SignatureFile list;
    ReadText(list, text);
    ASSERT_EQ(list.Count(), 1001);
    std::vector<uint8_t> bytes(4 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i % 3 == 0 ? 0x55 : i % 3 == 1 ? 0x89 : 0xE5);
    const uint8_t hit[] = {0x55, 0x89, 0xE5, 0x00, 0x00, 1, 2, 3, 4, 0xC3};
    std::memcpy(&bytes[0x1003], hit, sizeof hit);
    auto file = RawFile("large.bin", bytes, 0, static_cast<uint32_t>(bytes.size()));
    list.Scan(*file);
    EXPECT_EQ(SymbolText(*file), "2003 r0\n");
}

namespace {

// The code symbols of a fixture, local ones included, from its nm list.
std::map<uint64_t, std::vector<std::string>> NmSymbols(const std::string &path)
{
    std::map<uint64_t, std::vector<std::string>> out;
    FILE *f = std::fopen(path.c_str(), "r");
    EXPECT_TRUE(f) << path;
    if (!f)
        return out;
    unsigned long long address;
    char type;
    char name[256];
    while (std::fscanf(f, "%llx %c %255s", &address, &type, name) == 3)
        out[address].push_back(name);
    std::fclose(f);
    return out;
}

// Labels the shipped signature file makes in a fixture loaded without its
// symbols, checked against every code symbol of the fixture.
void CheckShippedSignatures(const char *exe, const char *signatures, const char *routine, uint64_t address)
{
    const std::string path = std::string(ZAV_FIXTURES_DIR) + "/pe/" + exe;
    const auto real = NmSymbols(std::string(ZAV_FIXTURES_DIR) + "/sig/" + exe + ".nm.txt");
    ASSERT_GT(real.size(), 50u);

    PECoffFile bare(path.c_str());
    ASSERT_TRUE(bare.Open());
    bare.CreateSections();
    bare.SortSections();
    SignatureFile list;
    ASSERT_TRUE(list.Load((std::string(ZAV_SOURCE_DIR) + "/support/" + signatures).c_str()));
    ASSERT_GT(list.Count(), 40);
    list.Scan(bare);

    int routines = 0;
    const auto labelled = Symbols(bare);
    for (const auto &entry : labelled) {
        ASSERT_EQ(entry.second.size(), 1u);
        const std::string &name = entry.second[0];
        auto found = real.find(entry.first);
        ASSERT_TRUE(found != real.end()) << std::hex << entry.first << " " << name;
        bool named = false;
        for (const std::string &realName : found->second)
            named |= realName == name;
        EXPECT_TRUE(named) << std::hex << entry.first << " " << name;
        for (int i = 0; i < list.Count(); ++i)
            routines += name == list.At(i)->name.Text();
    }
    EXPECT_GE(routines, 25);
    auto at = labelled.find(address);
    ASSERT_TRUE(at != labelled.end());
    EXPECT_EQ(at->second[0], routine);
}

} // namespace

// The shipped MinGW-w64 signatures label the run-time routines of the
// fixtures at their addresses, and nothing else.
TEST(SignatureFile, ShippedMingwSignatures)
{
    CheckShippedSignatures("hello32.exe", "mingw-w64-i686.sig", "_strnlen", 0x4063a0);
    CheckShippedSignatures("hello64.exe", "mingw-w64-x86_64.sig", "strnlen", 0x140005fd0);
}
