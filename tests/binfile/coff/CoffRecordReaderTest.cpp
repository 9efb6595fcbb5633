// Tests of the COFF record readers shared by the COFF, DJGPP and PE/COFF
// readers: names inline, "/n" and string-table names (in and outside the
// file), the image base added to section addresses, '@' doubling, and
// record counts bounded by the file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/COFFFile.h"
#include "binfile/CoffRecordReader.h"
#include "binfile/Section.h"

namespace {

// A little-endian image: a section header at 0, a symbol at 40, a string
// table at 58 (its size word, then "long_section_name\0at@sign\0").
std::vector<uint8_t> Image()
{
    std::vector<uint8_t> bytes(58, 0);
    auto put = [&bytes](size_t offset, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::memcpy(&bytes[0], "/4\0\0\0\0\0\0", 8);
    put(8, 0x100, 4);  // virtual size
    put(12, 0x1000, 4); // virtual address
    put(16, 0x200, 4);
    put(20, 0x400, 4);
    put(32, 3, 2);
    put(34, 5, 2);
    put(36, 0x60000020, 4);
    put(40 + 4, 4 + 18, 4); // symbol: name at string-table position 22 ("at@sign")
    put(48, 0x1234, 4);
    put(52, 2, 2);
    put(54, 0x20, 2);
    bytes[56] = 2;
    bytes[57] = 1;
    const char strings[] = "long_section_name\0at@sign";
    std::vector<uint8_t> table(4, 0);
    table.insert(table.end(), strings, strings + sizeof strings);
    bytes.insert(bytes.end(), table.begin(), table.end());
    return bytes;
}

std::string WriteTemp(const char *tag, const std::vector<uint8_t> &bytes)
{
    std::string path = testing::TempDir() + "zav-coffrecord-" + tag;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

constexpr uint32_t kStringTable = 58;

TEST(CoffRecordReader, SectionHeaderWithLongNameAndImageBase)
{
    BinaryFile file(WriteTemp("section", Image()).c_str());
    ASSERT_TRUE(file.Open());
    for (uint64_t imageBase : {uint64_t(0), uint64_t(0x400000), uint64_t(0x140000000)}) {
        CoffSectionHeader header;
        file.Seek(0);
        ReadCoffSectionHeader(file, header, kStringTable, imageBase);
        ASSERT_NE(header.name, nullptr);
        EXPECT_STREQ(header.name, "long_section_name");
        EXPECT_EQ(header.address.Value(), imageBase + 0x1000);
        EXPECT_EQ(header.virtualSize, 0x100u);
        EXPECT_EQ(header.rawDataSize, 0x200u);
        EXPECT_EQ(header.rawDataPointer, 0x400u);
        EXPECT_EQ(header.relocationCount, 3u);
        EXPECT_EQ(header.lineNumberCount, 5u);
        EXPECT_EQ(header.characteristics, 0x60000020u);
        EXPECT_EQ(file.Tell(), kCoffSectionHeaderSize);
    }
}

TEST(CoffRecordReader, NamesOutsideTheFileAreNone)
{
    std::vector<uint8_t> bytes = Image();
    std::memcpy(&bytes[0], "/99999\0\0", 8); // a string-table position past the end
    std::memcpy(&bytes[40], "\0\0\0\0\xFF\xFF\xFF\xFF", 8);
    BinaryFile file(WriteTemp("outside", bytes).c_str());
    ASSERT_TRUE(file.Open());
    CoffSectionHeader header;
    ReadCoffSectionHeader(file, header, kStringTable, 0);
    EXPECT_EQ(header.name, nullptr);
    CoffSymbol symbol;
    file.Seek(40);
    ReadCoffSymbol(file, symbol, kStringTable);
    EXPECT_EQ(symbol.name, nullptr);
    // A string table said to start past the end of the file.
    EXPECT_EQ(ReadCoffStringTableName(file, 0xFFFFFFF0u, 0x20), nullptr);
    EXPECT_EQ(ReadCoffStringTableName(file, kStringTable, 0), nullptr);
}

TEST(CoffRecordReader, SymbolAndStrings)
{
    BinaryFile file(WriteTemp("symbol", Image()).c_str());
    ASSERT_TRUE(file.Open());
    CoffSymbol symbol;
    file.Seek(40);
    ReadCoffSymbol(file, symbol, kStringTable);
    ASSERT_NE(symbol.name, nullptr);
    EXPECT_STREQ(symbol.name, "at@sign"); // string-table names are kept as they stand
    EXPECT_EQ(symbol.value, 0x1234u);
    EXPECT_EQ(symbol.sectionNumber, 2u);
    EXPECT_EQ(symbol.type, 0x20u);
    EXPECT_EQ(symbol.storageClass, 2u);
    EXPECT_EQ(symbol.auxCount, 1u);

    // ReadCoffString doubles '@' and counts the file bytes it used.
    char buffer[16];
    uint32_t used = 0;
    file.Seek(kStringTable + 22);
    EXPECT_EQ(ReadCoffString(file, buffer, sizeof buffer, &used), 8);
    EXPECT_STREQ(buffer, "at@@sign");
    EXPECT_EQ(used, 7u);
    // Cut at capacity - 1 characters; a doubled '@' is not split.
    file.Seek(kStringTable + 22);
    EXPECT_EQ(ReadCoffString(file, buffer, 4, &used), 3);
    EXPECT_STREQ(buffer, "at@");
    EXPECT_EQ(ReadCoffString(file, buffer, 0, &used), 0);
}

TEST(CoffRecordReader, RecordsInFile)
{
    BinaryFile file(WriteTemp("records", Image()).c_str());
    ASSERT_TRUE(file.Open());
    uint32_t size = file.fileSize; // 88
    EXPECT_EQ(CoffRecordsInFile(file, 0, 100, kCoffSectionHeaderSize), 2u);
    EXPECT_EQ(CoffRecordsInFile(file, 0, 1, kCoffSectionHeaderSize), 1u);
    EXPECT_EQ(CoffRecordsInFile(file, size - 18, 5, kCoffSymbolSize), 1u);
    EXPECT_EQ(CoffRecordsInFile(file, size, 5, kCoffSymbolSize), 0u);
    EXPECT_EQ(CoffRecordsInFile(file, 0xFFFFFFFFu, 0xFFFFFFFFu, kCoffSymbolSize), 0u);
    EXPECT_EQ(CoffSaturate32(0x100000000ull), 0xFFFFFFFFu);
}

} // namespace

TEST(CoffRecordReader, SectionsFromHeadersWithFlags)
{
    CoffSectionHeader headers[3];
    headers[0].name = CopyCoffText(".text");
    headers[0].address = Address(0x401000);
    headers[0].rawDataPointer = 0x400;
    headers[0].rawDataSize = 0x200;
    headers[0].characteristics = 0x60000020; // code, execute, read
    headers[1].name = CopyCoffText(".reloc");
    headers[1].characteristics = 0x02000000; // discardable only: no section
    headers[2].address = Address(0x403000);  // nameless
    headers[2].rawDataSize = 0x10;
    headers[2].characteristics = 0x80000040; // write

    BinaryFile pe("");
    AddCoffSections(pe, headers, 3, CoffSectionFlags);
    ASSERT_EQ(pe.SectionCount(), 2);
    const Section *text = pe.SectionAt(0);
    EXPECT_STREQ(text->name.Text(), ".text");
    EXPECT_EQ(text->start.Value(), 0x401000u);
    EXPECT_EQ(text->fileOffset, 0x400u);
    EXPECT_EQ(text->size, 0x200u);
    EXPECT_EQ(text->flags, uint32_t(kSectExecute | kSectRead));
    EXPECT_STREQ(pe.SectionAt(1)->name.Text(), "");
    // No raw-data pointer: the section holds no file bytes.
    EXPECT_EQ(pe.SectionAt(1)->flags, uint32_t(kSectWrite | kSectZeroFill));

    // The plain COFF reader maps the STYP bits: 0x20 text, 0x40 data.
    BinaryFile coff("");
    AddCoffSections(coff, headers, 3, CoffStypFlags);
    ASSERT_EQ(coff.SectionCount(), 2);
    EXPECT_EQ(coff.SectionAt(0)->flags, uint32_t(kSectExecute));
    EXPECT_EQ(coff.SectionAt(1)->flags, uint32_t(kSectRead | kSectZeroFill));
    EXPECT_EQ(coff.SectionAt(1)->start.Value(), 0x403000u);
}
