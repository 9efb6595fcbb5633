// Printing variables as initialisers: the typed globals of two compiled
// fixtures (checked against the bytes objdump shows), and hand-made files
// for the edge cases: outside every section, values past a section's file
// bytes, zero-fill sections, unsupported sizes and cyclic struct types.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "binfile/COFFFile.h"
#include "binfile/DJGPPFile.h"
#include "binfile/DataDumper.h"
#include "binfile/ELFFile.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "foundation/NameTable.h"
#include "foundation/String.h"
#include "tests/binfile/elf/ElfTestSupport.h"
#include "tests/support/TestVariable.h"

namespace {

// Joins a path under the fixture directory given by ZAV_FIXTURES_DIR, with one "/" between them.
std::string Fixture(const char *path) { return std::string(ZAV_FIXTURES_DIR) + "/" + path; }

// The bytes of an "objdump -s" listing by address.
std::map<uint64_t, uint8_t> ReadObjdumpBytes(const std::string &path)
{
    // Maps each address to one byte. An address listed twice keeps the byte read last.
    std::map<uint64_t, uint8_t> bytes;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Only data rows are read: a space, then a hex digit. Headers such as "Contents of
        // section" and blank lines are skipped.
        if (line.size() < 2 || line[0] != ' ' || !isxdigit(static_cast<unsigned char>(line[1])))
            continue;
        // The first word is the row's address. Each later word is split into two-digit pairs at
        // rising addresses, so bytes keep file order. For example, "34120000" at 0x2000 puts 0x34
        // at 0x2000 and 0x12 at 0x2001.
        std::istringstream words(line.substr(0, 44)); // address and four words, not the text column
        uint64_t address;
        words >> std::hex >> address;
        std::string word;
        while (words >> word)
            for (size_t i = 0; i + 1 < word.size(); i += 2)
                bytes[address++] = static_cast<uint8_t>(std::stoul(word.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// One compiled fixture, its objdump listing, and the exact text expected for each named global.
struct GlobalsRow {
    const char *file;
    const char *listing;
    std::vector<std::pair<const char *, const char *>> lines; // variable, printed line
};

// The expected text is the dumper's output as it stands. A nested struct closes with its own "};"
// and newline, then the member's ",". Type names and the long double line differ between the two
// targets.
const GlobalsRow kGlobals[] = {
    {"dwarf/x86_64-globals.elf", "dwarf/x86_64-globals.data.txt",
     {{"small", "signed char small = 0x7f;\n"},
      {"half", "short int half = 0x1234;\n"},
      {"one", "int one = 0x00000001;\n"},
      {"wide", "long long int wide = 0x0000000100000002;\n"},
      {"ratio", "float ratio = 1.500000;\n"},
      {"tenth", "double tenth = 0.1;\n"},
      {"extended", "long double extended = size 16 not supported for real;\n"},
      {"zeroed", "int zeroed = 0x00000000;\n"},
      {"rec", "struct record rec = {\n"
              "  .count = 0xfffffffe,\n"
              "  .in = {\n"
              "  .tag = 0x55aa,\n"
              "  .flag = 0xc3,\n"
              "};\n,\n"
              "  .total = 0x0123456789abcdef,\n"
              "  .scale = -0.25,\n"
              "};\n;\n"},
      {"blank", "struct record blank = {\n"
                "  .count = 0x00000000,\n"
                "  .in = {\n"
                "  .tag = 0x0000,\n"
                "  .flag = 0x00,\n"
                "};\n,\n"
                "  .total = 0x0000000000000000,\n"
                "  .scale = 0,\n"
                "};\n;\n"}}},
    {"dwarf/mips-globals.elf", "dwarf/mips-globals.data.txt",
     {{"small", "signed char small = 0x7f;\n"},
      {"half", "short half = 0x1234;\n"},
      {"one", "int one = 0x00000001;\n"},
      {"wide", "long long wide = 0x0000000100000002;\n"},
      {"ratio", "float ratio = 1.500000;\n"},
      {"tenth", "double tenth = 0.1;\n"},
      {"extended", "long double extended = 2;\n"},
      {"zeroed", "int zeroed = 0x00000000;\n"},
      {"rec", "struct record rec = {\n"
              "  .count = 0xfffffffe,\n"
              "  .in = {\n"
              "  .tag = 0x55aa,\n"
              "  .flag = 0xc3,\n"
              "};\n,\n"
              "  .total = 0x0123456789abcdef,\n"
              "  .scale = -0.25,\n"
              "};\n;\n"}}},
};

TEST(DataDumperTest, TypedGlobalsOfCompiledFixtures)
{
    // Each variable is checked twice: by its full printed line, and for integers by its value
    // against the listing.
    for (const GlobalsRow &row : kGlobals) {
        SCOPED_TRACE(row.file);
        std::unique_ptr<ELFFile> file = LoadElfFile(Fixture(row.file));
        std::map<uint64_t, uint8_t> listing = ReadObjdumpBytes(Fixture(row.listing));
        ASSERT_FALSE(listing.empty());
        for (const auto &expected : row.lines) {
            Variable *v = file->symbols.FindVariableByName(expected.first);
            ASSERT_NE(v, nullptr) << expected.first;
            String out;
            DataDumper dumper(out, *file);
            dumper.PrintItem(*v, false);
            EXPECT_EQ(std::string(out.Text()), expected.second);

            // Integer values are the bytes objdump shows at the address
            // (zero-initialised ones lie outside the listing).
            const Type *type = v->type;
            // Only integers are checked against the listing; floats and structs are checked by
            // their printed line alone.
            if (type->kind != kTypeInteger)
                continue;
            uint64_t value = 0;
            // Builds the value from the listed bytes in the file's byte order. For the two-byte
            // half = 0x1234, big-endian bytes 0x12, 0x34 shift by 8 and 0, and little-endian bytes
            // 0x34, 0x12 shift by 0 and 8. Both give 0x1234.
            for (int i = 0; i < type->size; ++i) {
                auto at = listing.find(v->GetAddress().Value() + i);
                // A zero-initialised global has no bytes in the listing, so its missing bytes
                // count as 0.
                uint8_t b = at == listing.end() ? 0 : at->second;
                value |= uint64_t(b) << (file->bigEndian ? 8 * (type->size - 1 - i) : 8 * i);
            }
            String shown;
            DataDumper(shown, *file).PrintValue(v->GetAddress(), type);
            char text[32];
            // The digit count is twice the size: 16 for 8 bytes, 4 for a two-byte value such as
            // "0x1234". This matches the dumper's zero padding.
            if (type->size == 8)
                std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
            else
                std::snprintf(text, sizeof text, "0x%0*llx", 2 * type->size, static_cast<unsigned long long>(value));
            EXPECT_STREQ(shown.Text(), text) << expected.first;
        }
    }
}

// A temporary file holding `bytes`, removed with the object.
class TempFile {
public:
    // The path is kept only when mkstemp succeeds and every byte is written. Otherwise Path() is
    // empty, so Open fails and the destructor removes nothing.
    explicit TempFile(const std::string &bytes)
    {
        std::string pattern = ::testing::TempDir() + "zav-dumper-XXXXXX";
        // mkstemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
        // pattern.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd >= 0) {
            path_ = name.data();
            if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                path_.clear();
            close(fd);
        }
    }
    ~TempFile()
    {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    const char *Path() const { return path_.c_str(); }

private:
    std::string path_;
};

// A hand-made file: 16 bytes 0x10, 0x11, ... mapped at 0x1000 by one
// section, and types to read them with.
class DumperFile : public ::testing::Test {
protected:
    // temp is declared before file, so the bytes are on disk before the BinaryFile is built from
    // their path.
    DumperFile() : temp(Bytes()), file(temp.Path())
    {
        // Open's result is not checked here; a failed open shows up later as zero values in the
        // tests.
        file.Open();
        data = AddSection(0, 16, 0x1000, kSectRead | kSectWrite);
    }
    // Each Member made by AddMember is deleted here. The Types that hold them live on the test's
    // stack.
    ~DumperFile() override
    {
        for (Member *m : owned)
            delete m;
    }

    static std::string Bytes()
    {
        std::string bytes;
        for (int i = 0; i < 16; ++i)
            bytes += static_cast<char>(0x10 + i);
        return bytes;
    }
    // The sections are sorted and the file is told of the change after every add, so address
    // lookups see the new section at once.
    Section *AddSection(uint32_t offset, uint32_t size, uint64_t start, uint32_t flags)
    {
        Section *s = new Section(&file, offset, size);
        s->start = Address(start);
        s->flags = flags;
        file.AddSection(s);
        file.SortSections();
        file.SectionsChanged();
        return s;
    }
    static void Make(Type &t, uint32_t kind, uint16_t size, const char *name = "")
    {
        t.kind = kind;
        t.size = size;
        t.name = name;
    }
    void AddMember(Type &aggregate, const char *name, uint32_t offset, Type *type)
    {
        Member *m = new Member;
        m->name = name;
        m->offset = offset;
        m->type = type;
        aggregate.AddMember(m);
        owned.push_back(m);
    }
    // A fresh buffer and dumper for each value, so no output or state carries over between checks.
    std::string Value(uint64_t address, const Type *type)
    {
        String out;
        DataDumper(out, file).PrintValue(Address(address), type);
        return out.Text();
    }

    TempFile temp;
    BinaryFile file;
    Section *data;
    std::vector<Member *> owned;
};

TEST_F(DumperFile, ValuesByKindSizeAndByteOrder)
{
    Type i1, i2, i4, i8, i3, f10, f12, f16, f2, ptr;
    Make(i1, kTypeInteger, 1);
    Make(i2, kTypeInteger, 2);
    Make(i4, kTypeInteger, 4);
    Make(i8, kTypeInteger, 8);
    Make(i3, kTypeInteger, 3);
    Make(f10, kTypeFloat, 10);
    Make(f12, kTypeFloat, 12);
    Make(f16, kTypeFloat, 16);
    Make(f2, kTypeFloat, 2);
    Make(ptr, kTypePointer, 4);

    // Little-endian reads at 0x1000 give the bytes 10 11 12 13 as 0x13121110.
    EXPECT_EQ(Value(0x1000, &i1), "0x10");
    EXPECT_EQ(Value(0x1000, &i2), "0x1110");
    EXPECT_EQ(Value(0x1000, &i4), "0x13121110");
    EXPECT_EQ(Value(0x1000, &i8), "0x1716151413121110");
    file.bigEndian = 1;
    EXPECT_EQ(Value(0x1000, &i2), "0x1011");
    EXPECT_EQ(Value(0x1000, &i4), "0x10111213");
    // At 0x1008 the section holds 0x18..0x1f; in big-endian order these read as written.
    EXPECT_EQ(Value(0x1008, &i8), "0x18191a1b1c1d1e1f");
    file.bigEndian = 0;

    EXPECT_EQ(Value(0x1000, &f10), "size 10 not supported for real");
    EXPECT_EQ(Value(0x1000, &f12), "size 12 not supported for real");
    EXPECT_EQ(Value(0x1000, &f16), "size 16 not supported for real");
    // Other kinds and sizes, and no type, print nothing.
    EXPECT_EQ(Value(0x1000, &i3), "");
    EXPECT_EQ(Value(0x1000, &f2), "");
    EXPECT_EQ(Value(0x1000, &ptr), "");
    EXPECT_EQ(Value(0x1000, nullptr), "");

    // The only section spans 0x1000 to 0x100F, so 0x2000 lies past it and 0xFFF before it.
    EXPECT_EQ(Value(0x2000, &i4), "Not in a section!");
    EXPECT_EQ(Value(0xFFF, &i4), "Not in a section!");
}

TEST_F(DumperFile, BytesTheSectionDoesNotHoldReadAsZero)
{
    Type i4, i8;
    Make(i4, kTypeInteger, 4);
    Make(i8, kTypeInteger, 8);
    // A value running past the end of its section's file bytes.
    EXPECT_EQ(Value(0x100E, &i4), "0x00001f1e");
    // A zero-fill section over file bytes that hold something else.
    AddSection(0, 16, 0x3000, kSectRead | kSectWrite | kSectZeroFill);
    // The zero-fill section starts at file offset 0, where the bytes are 0x10 and up, yet it reads
    // 0.
    EXPECT_EQ(Value(0x3004, &i4), "0x00000000");
    // A section that claims more bytes than the file has.
    AddSection(8, 0x100, 0x4000, kSectRead);
    // 0x4004 is file offset 12. The bytes 0x1c..0x1f are followed by four bytes past the file's
    // 16, which read as 0.
    EXPECT_EQ(Value(0x4004, &i8), "0x000000001f1e1d1c");
    // Offset 0x88 is wholly past the file, so every byte is 0.
    EXPECT_EQ(Value(0x4080, &i4), "0x00000000");
    // A closed file reads nothing.
    file.Close();
    // The section is still found after Close, so the value prints as zeros rather than "Not in a
    // section!".
    EXPECT_EQ(Value(0x1000, &i4), "0x00000000");
}

TEST_F(DumperFile, ItemsAndAggregates)
{
    Type i4, i1, s, none;
    Make(i4, kTypeInteger, 4, "int");
    Make(i1, kTypeInteger, 1, "char");
    Make(s, kTypeStruct, 8, "pair");
    AddMember(s, "a", 0, &i4);
    AddMember(s, "b", 4, &i1);
    AddMember(s, "untyped", 5, nullptr);

    TestVariable v(Address(0x1000));
    NameTable names;
    v.name = names.Add("var", &v);
    String out;
    DataDumper dumper(out, file);
    // A variable with no type prints nothing at all, not even its name.
    dumper.PrintItem(v, false); // no type: nothing
    EXPECT_STREQ(out.Text(), "");

    v.type = &i4;
    dumper.PrintItem(v, false);
    EXPECT_STREQ(out.Text(), "int var = 0x13121110;\n");

    out.Clear();
    v.type = &s;
    dumper.PrintItem(v, false);
    // A member with no type keeps its name and separator but prints an empty value.
    EXPECT_STREQ(out.Text(), "struct pair var = {\n"
                             "  .a = 0x13121110,\n"
                             "  .b = 0x14,\n"
                             "  .untyped = ,\n"
                             "};\n;\n");

    out.Clear();
    v.location.address = Address(0x9000);
    dumper.PrintItem(v, false);
    // When the address lies in no section, the message takes the place of the whole brace block.
    EXPECT_STREQ(out.Text(), "struct pair var = Not in a section!;\n");
}

TEST_F(DumperFile, CyclicAndDeepAggregatesStayBounded)
{
    Type i1, a, b;
    Make(i1, kTypeInteger, 1);
    // a holds b holds a: each is entered once on a path.
    Make(a, kTypeStruct, 2, "a");
    Make(b, kTypeStruct, 2, "b");
    AddMember(a, "x", 0, &i1);
    AddMember(a, "inner", 1, &b);
    AddMember(b, "y", 0, &i1);
    AddMember(b, "outer", 1, &a);
    // The second entry into a on the path prints as an empty value, which ends the cycle after one
    // round.
    EXPECT_EQ(Value(0x1000, &a), "{\n"
                                 "  .x = 0x10,\n"
                                 "  .inner = {\n"
                                 "  .y = 0x11,\n"
                                 "  .outer = ,\n"
                                 "};\n,\n"
                                 "};\n");

    // A chain of distinct struct types deeper than the bound.
    const int depth = DataDumper::kMaxNesting + 10;
    std::vector<std::unique_ptr<Type>> chain;
    for (int i = 0; i < depth; ++i) {
        chain.emplace_back(new Type);
        Make(*chain.back(), kTypeStruct, 1);
    }
    for (int i = 0; i + 1 < depth; ++i)
        AddMember(*chain[i], "m", 0, chain[i + 1].get());
    // Each level holds its own distinct type, so the cycle check never fires. Only the nesting
    // bound limits the opened braces.
    std::string text = Value(0x1000, chain[0].get());
    size_t opened = 0;
    for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1))
        ++opened;
    EXPECT_EQ(opened, size_t(DataDumper::kMaxNesting));

    // Wide types nested to the bound: the output stops at the value budget.
    Type wide[4];
    // Four levels of 64 members each would give 64 to the fourth power leaf values. The value
    // budget must stop the output well before that.
    for (int level = 0; level < 4; ++level) {
        Make(wide[level], kTypeStruct, 1);
        for (int i = 0; i < 64; ++i)
            AddMember(wide[level], "m", 0, level + 1 < 4 ? &wide[level + 1] : &i1);
    }
    text = Value(0x1000, &wide[0]);
    size_t values = 0;
    // Every leaf reads the byte at 0x1000, so counting "0x10" counts the values printed.
    for (size_t at = text.find("0x10"); at != std::string::npos; at = text.find("0x10", at + 1))
        ++values;
    EXPECT_GT(values, 0u);
    EXPECT_LT(values, size_t(DataDumper::kMaxValues));
}

TEST(DataDumperCoff, BssWithoutFileBytesReadsZero)
{
    // The DJGPP fixture's .bss (0x1400, size 0x200) has a raw-data pointer
    // of 0: its bytes are not the stub and headers at the start of the file.
    DJGPPFile file(Fixture("coff/djgpp-hello.exe").c_str());
    ASSERT_TRUE(file.Open());
    // Sections must be created and sorted before any address lookup.
    file.CreateSections();
    file.SortSections();
    Type i4;
    i4.kind = kTypeInteger;
    i4.size = 4;
    String out;
    DataDumper(out, file).PrintValue(Address(0x1400), &i4);
    EXPECT_STREQ(out.Text(), "0x00000000");
    // .data still reads its file bytes.
    out.Clear();
    // 0x1214 is the .data address checked; its file bytes are expected to be non-zero, unlike
    // those of .bss.
    DataDumper(out, file).PrintValue(Address(0x1214), &i4);
    EXPECT_STRNE(out.Text(), "0x00000000");
}

} // namespace
