// Tests of the ELF name tables.
#include <gtest/gtest.h>

#include "binfile/ElfNames.h"

// Byte order can split one machine number into two names: 8 and 10 give "MIPS" when big-endian and
// "MIPSLE" otherwise, while numbers absent from the table (0, 41, 43) give "unknown".
TEST(ElfNames, ProcessorNamesByMachineAndByteOrder)
{
    struct Case {
        uint32_t machine;
        bool bigEndian;
        const char *name;
    } cases[] = {
        {1, false, "WE32100"}, {2, true, "Sparc"},        {3, false, "x86"},    {4, true, "m68k"},
        {5, false, "88K"},     {7, false, "i860"},        {8, true, "MIPS"},    {8, false, "MIPSLE"},
        {10, true, "MIPS"},    {10, false, "MIPSLE"},     {15, true, "PARisc"}, {18, true, "Sparc32Plus"},
        {20, true, "PowerPC"}, {40, false, "ARM"},        {62, false, "x86_64"}, {41, false, "unknown"},
        {43, true, "unknown"}, {0, false, "unknown"},
    };
    // Streaming the machine number identifies the failing case, since several cases expect the
    // same name.
    for (const Case &c : cases)
        EXPECT_STREQ(c.name, ElfCpuName(c.machine, c.bigEndian)) << c.machine;
}

TEST(ElfNames, HeaderFieldNames)
{
    EXPECT_STREQ("PT_NULL", ElfSegmentTypeName(0));
    EXPECT_STREQ("PT_PHDR", ElfSegmentTypeName(6));
    EXPECT_STREQ("unknown", ElfSegmentTypeName(0x6474E551)); // stack flags
    EXPECT_STREQ("CLASS64", ElfClassName(2));
    EXPECT_STREQ("unknown", ElfClassName(3));
    EXPECT_STREQ("MSB", ElfDataName(2));
    EXPECT_STREQ("ET_DYN", ElfFileTypeName(3));
    EXPECT_STREQ("unknown", ElfFileTypeName(5));
    EXPECT_STREQ("EM_MIPS_RS4_BE", ElfMachineName(10));
    EXPECT_STREQ("EM_X86_64", ElfMachineName(62));
    // ElfMachineName and ElfCpuName are separate tables: 40 is "ARM" to ElfCpuName but "unknown"
    // here.
    EXPECT_STREQ("unknown", ElfMachineName(40));
    EXPECT_STREQ("SHT_DYNSYM", ElfSectionTypeName(11));
    EXPECT_STREQ("unknown", ElfSectionTypeName(12));
}

TEST(ElfNames, DynamicTagTables)
{
    // FindCodeEntry answers null for a tag with no entry, so ASSERT_NE stops the test before
    // e->name is read.
    const ElfCodeEntry *e = FindCodeEntry(kElfDynamicTags, 0);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("DT_NULL", e->name);
    e = FindCodeEntry(kElfDynamicTags, 33);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("DT_PREINIT_ARRAYSZ", e->name);
    // 33 is the highest generic tag expected to be found; 34 and a processor-specific tag both
    // miss the generic table.
    EXPECT_EQ(nullptr, FindCodeEntry(kElfDynamicTags, 34));
    EXPECT_EQ(nullptr, FindCodeEntry(kElfDynamicTags, 0x70000001));
    // Address and code marks.
    EXPECT_TRUE(FindCodeEntry(kElfDynamicTags, 3)->address);   // DT_PLTGOT
    EXPECT_FALSE(FindCodeEntry(kElfDynamicTags, 3)->isCode);
    EXPECT_TRUE(FindCodeEntry(kElfDynamicTags, 12)->isCode);   // DT_INIT
    EXPECT_FALSE(FindCodeEntry(kElfDynamicTags, 10)->address); // DT_STRSZ

    // The MIPS table: 0x70000001 to 0x70000031 with six gaps.
    int count = 0;
    // 0x70000001 to 0x70000031 inclusive is 0x31 (49) tags, so six gaps leave 43 entries found.
    for (uint64_t tag = 0x70000001; tag <= 0x70000031; ++tag)
        count += FindCodeEntry(kElfMipsDynamicTags, tag) != nullptr;
    EXPECT_EQ(0x31 - 6, count);
    // Four of the six gaps are checked individually.
    for (uint64_t gap : {0x7000000Cull, 0x7000000Full, 0x70000015ull, 0x7000001Full})
        EXPECT_EQ(nullptr, FindCodeEntry(kElfMipsDynamicTags, gap)) << std::hex << gap;
    EXPECT_STREQ("DT_MIPS_GOTSYM", FindCodeEntry(kElfMipsDynamicTags, 0x70000013)->name);
    EXPECT_STREQ("DT_MIPS_AUX_DYNAMIC", FindCodeEntry(kElfMipsDynamicTags, 0x70000031)->name);
    EXPECT_TRUE(FindCodeEntry(kElfMipsDynamicTags, 0x70000016)->address); // DT_MIPS_RLD_MAP
}
