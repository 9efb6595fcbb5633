// Tests of "hd" on hand-made files: units and byte order, the character
// column, page commands at the ends of the file, refused and clamped
// options, and the region records of the machine format.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "shell/HyperTextView.h"
#include "shell/Project.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingShellTest.h"

namespace {

// Tests the "hd" hex dump command on small temporary files. SetUp limits the recorded app to four
// visible lines and makes an empty temporary file. UseBytes fills that file and opens it as the
// active BinaryFile, and TearDown deletes both and resets the marker setting. Run clears the
// "hd:HexDump" record, executes a line and answers what that view received, optionally passing
// back the command's result. View returns the view itself so its page commands can be read, and
// AddRegion adds a named region to the file map.
class HexDumpCommandTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        AddCommandView();
        app_->SetVisibleLines(4);
        // mkstemp replaces the six X characters in place, so the array must be writable; the
        // descriptor is closed at once because the file is reopened by path.
        char name[] = "/tmp/zavhdXXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
    }
    void TearDown() override
    {
        // Shared workspace state is reset so a marker-header test cannot change the format that
        // later tests see.
        gWorkspace.markerHeaders = 0;
        gWorkspace.activeFile = nullptr;
        delete file_;
        RecordingShellTest::TearDown();
        std::remove(path_.c_str());
    }
    // Writes the bytes to the file and makes it the active file.
    void UseBytes(const std::vector<uint8_t> &bytes)
    {
        FILE *out = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        // Every test calls UseBytes once, so file_ holds a single file for TearDown to delete.
        file_ = new BinaryFile(path_.c_str());
        gWorkspace.activeFile = file_;
    }
    // Runs the line and answers what the hex dump view received.
    std::string Run(const char *line, bool *result = nullptr)
    {
        if (ViewRecord *record = app_->RecordOf("hd:HexDump"))
            record->Clear();
        const bool ok = gWorkspace.ExecuteLine(line, nullptr);
        if (result)
            *result = ok;
        ViewRecord *record = app_->RecordOf("hd:HexDump");
        return record ? record->text : "";
    }
    HyperTextView *View() { return dynamic_cast<HyperTextView *>(gWorkspace.GetView("hd:HexDump")); }
    Section *AddRegion(uint32_t offset, uint32_t size, uint32_t flags, const char *name, uint64_t start = 0)
    {
        Section *region = new Section(file_, offset, size);
        region->flags = flags;
        region->name.Assign(name);
        region->start = Address(start);
        file_->fileMap.AddSection(region);
        return region;
    }

    BinaryFile *file_ = nullptr;
    std::string path_;
};

std::vector<uint8_t> Counting(int n)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < n; ++i)
        bytes.push_back(static_cast<uint8_t>(i));
    return bytes;
}

TEST_F(HexDumpCommandTest, UnitsFollowTheByteOrder)
{
    UseBytes(Counting(16));
    // Thirteen spaces fill the column where a line inside a region shows its address, as
    // "0x00401008:  " does in the -a test; these files have no regions.
    const char *blank = "             ";
    struct {
        const char *line;
        std::string expected;
    } cases[] = {
        {"hd -l 1 0", std::string("00000000:  ") + blank +
                          " 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  |................|"},
        {"hd -x 4 -l 1 0", std::string("00000000:  ") + blank + " 03020100 07060504 0B0A0908 0F0E0D0C  |................|"},
        {"hd -x 4 -e b -l 1 0", std::string("00000000:  ") + blank + " 00010203 04050607 08090A0B 0C0D0E0F  |................|"},
        {"hd -x 2 -e B -w 2 -l 1 4", std::string("00000004:  ") + blank +
                                         " 0405 0607 .... .... .... .... .... ....  |....            |"},
        {"hd -x 8 -l 1 0", std::string("00000000:  ") + blank + " 0706050403020100 0F0E0D0C0B0A0908  |................|"},
    };
    // By default -x 4 reads each unit little-endian, so bytes 00 01 02 03 print as 03020100, while
    // -e b and -e B read big-endian. With -w 2 -x 2 only four bytes are shown, and the rest of the
    // sixteen-byte row shows dots and blank characters.
    for (const auto &c : cases)
        EXPECT_EQ(Run(c.line), c.expected) << c.line;
    // A big-endian file reads its units most significant byte first.
    file_->bigEndian = 1;
    EXPECT_EQ(Run("hd -x 4 -l 1 0"),
              std::string("00000000:  ") + blank + " 00010203 04050607 08090A0B 0C0D0E0F  |................|");
}

TEST_F(HexDumpCommandTest, CharacterColumnDropsTheTopBitAndDoublesAt)
{
    UseBytes({0x40, 0xC1, 0x7F, 0x20, 0x0A});
    const std::string text = Run("hd -l 1 0");
    // 0x40 "@" is doubled, and 0xC1 loses its top bit and shows as "A". 0x7F and 0x0A show as "."
    // while a space stays a space, and places past the file's end are dots in the hex column and
    // blanks in the character column.
    EXPECT_NE(text.find("  |@@A. .           |"), std::string::npos) << text;
    EXPECT_NE(text.find(" 40 C1 7F 20 0A .. .. .. .. .. .. .. .. .. .. .."), std::string::npos) << text;
}

TEST_F(HexDumpCommandTest, PageCommandsStayInsideTheFile)
{
    UseBytes(Counting(0x50));
    Run("hd -l 2 0");
    HyperTextView *view = View();
    ASSERT_NE(view, nullptr);
    // At offset 0, line up and page up both stay at 0, and page down moves two sixteen-byte lines,
    // to 0x20. Each page command spells out every option so the next page keeps these settings.
    EXPECT_STREQ(view->GetPageCommand(), "hd  -w 16 -x 1 -c 0 -s 0 -e L -l 2 -o 0x0");
    EXPECT_STREQ(view->GetLineUpCommand(), "hd  -w 16 -x 1 -c 0 -s 0 -e L -l 2 -o 0x0");
    EXPECT_STREQ(view->GetPageUpCommand(), "hd  -w 16 -x 1 -c 0 -s 0 -e L -l 2 -o 0x0");
    EXPECT_STREQ(view->GetPageDownCommand(), "hd  -w 16 -x 1 -c 0 -s 0 -e L -l 2 -o 0x20");
    // The file is 0x50 bytes long, so from 0x40 line down goes to 0x50 and page down stays at
    // 0x40, while page up goes back 0x20.
    Run("hd -l 2 -c 1 -s 5 0x40");
    EXPECT_STREQ(view->GetLineDownCommand(), "hd  -w 16 -x 1 -c 1 -s 1 -e L -l 2 -o 0x50");
    EXPECT_STREQ(view->GetPageDownCommand(), "hd  -w 16 -x 1 -c 1 -s 1 -e L -l 2 -o 0x40");
    EXPECT_STREQ(view->GetPageUpCommand(), "hd  -w 16 -x 1 -c 1 -s 1 -e L -l 2 -o 0x20");
}

TEST_F(HexDumpCommandTest, LinesEndAtTheEndOfTheFileAndTheLastHasNoLineEnd)
{
    UseBytes(Counting(20));
    const std::string text = Run("hd -l 5 0");
    // Twenty bytes fill only two lines, so the five-line page stops before offset 0x20 and ends
    // with a line end, while a single full line ends at its character column.
    EXPECT_EQ(text.find("00000020"), std::string::npos);
    EXPECT_EQ(text.back(), '\n'); // the file ended before the page did
    const std::string full = Run("hd -l 1 0");
    EXPECT_EQ(full.back(), '|');
    // A line count of zero or less, or a start past the end of the file, gives empty text.
    EXPECT_EQ(Run("hd -l 0 0"), "");
    EXPECT_EQ(Run("hd -l -3 0"), "");
    EXPECT_EQ(Run("hd 0x100"), "");
}

TEST_F(HexDumpCommandTest, BadUnitsAreRefusedAndWidthsClamped)
{
    UseBytes(Counting(600));
    for (const char *line : {"hd -x 0 0", "hd -x 3 0", "hd -x -4 -w 2 0", "hd -x 16 0"}) {
        // Any unit size but 1, 2, 4 or 8 writes the message to the view and makes the command
        // fail.
        bool ok = true;
        EXPECT_EQ(Run(line, &ok), "Invalid unit size (use 1, 2, 4 or 8).\n") << line;
        EXPECT_FALSE(ok);
    }
    // A width of 0 or less shows one unit a line; a line never takes more
    // than 256 bytes.
    Run("hd -w 0 -l 1 0");
    EXPECT_STREQ(View()->GetLineDownCommand(), "hd  -w 1 -x 1 -c 0 -s 0 -e L -l 1 -o 0x1");
    // The width counts units: 100000 four-byte units clamps to 64, which is 256 bytes, so line
    // down lands at 0x100.
    Run("hd -w 100000 -x 4 -l 1 0");
    EXPECT_STREQ(View()->GetLineDownCommand(), "hd  -w 64 -x 4 -c 0 -s 0 -e L -l 1 -o 0x100");
    const std::string text = Run("hd -w 100000 -l 2 0");
    EXPECT_NE(text.find("00000100:"), std::string::npos);
}

TEST_F(HexDumpCommandTest, AddressOutsideEverySectionIsRefused)
{
    UseBytes(Counting(64));
    AddRegion(0x10, 0x20, kSectRead | kSectExecute, "code", 0x401000);
    bool ok = true;
    // -a takes a virtual address, and 0x500000 lies in no region.
    EXPECT_EQ(Run("hd -a 0x500000", &ok), "Invalid address (check file map).\n");
    EXPECT_FALSE(ok);
    // The address is read as hex even without "0x". 0x401008 is 8 past the region start, which
    // maps to file offset 0x10 + 8 = 0x18, and the line shows both.
    const std::string text = Run("hd -l 1 -a 401008");
    EXPECT_EQ(text.substr(0, 25), "00000018:  0x00401008:   ") << text;
}

TEST_F(HexDumpCommandTest, MachineRecordsMarkEveryRegionChange)
{
    UseBytes(Counting(32));
    // The regions cover bytes 0-3 and 4-31, so the first sixteen-byte line crosses a region
    // change.
    AddRegion(0, 4, kSectInfo, "head@er");
    Section *code = AddRegion(4, 28, kSectRead | kSectExecute, "text", 0x1000);
    code->viewCommand.Assign("dis -a 0x1000");
    // Setting markerHeaders switches the view to the machine format, with one field on each line.
    gWorkspace.markerHeaders = 1;
    const std::string text = Run("hd -l 10 0");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 12u) << text;
    EXPECT_EQ(lines[0], "line: 1");
    // The name sits at column 35 minus half its length of a 70-column
    // field; "@" in it is doubled.
    EXPECT_EQ(lines[1], "info: " + std::string(32, ' ') + "head@@er" + std::string(31, ' '));
    EXPECT_EQ(lines[2], "line: 2");
    EXPECT_EQ(lines[3], "offset: 0x00000000");
    EXPECT_EQ(lines[4], "data: 00 01 02 03 .. .. .. .. .. .. .. .. .. .. .. ..");
    // The flags give runs of region letters: four bytes of the info region (i) and twelve outside
    // it (.).
    EXPECT_EQ(lines[5], "ascii: ....            flags: i*4 .*12");
    EXPECT_EQ(lines[6], "line: 3");
    // Centring uses the length of the name only. "text" has 4 characters, so 35 - 2 = 33 spaces
    // lead and 70 - 33 - 4 = 33 follow, and the link marks are added around the name.
    EXPECT_EQ(lines[7], "info: " + std::string(33, ' ') + "@dis -a 0x1000@text@" + std::string(33, ' '));
    EXPECT_EQ(lines[8], "line: 4");
    EXPECT_EQ(lines[9], "offset: 0x00000000");
    EXPECT_EQ(lines[10], "data: .. .. .. .. 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(lines[11], "ascii:     ............flags: .*4 rx*12");
    // The next line stays in the region: no record before it.
    EXPECT_EQ(lines[12], "line: 5");
    EXPECT_EQ(lines[13], "offset: 0x00000010");
}

TEST_F(HexDumpCommandTest, LongRegionNamesAreClippedToTheField)
{
    UseBytes(Counting(16));
    AddRegion(0, 16, kSectInfo, std::string(200, 'N').c_str());
    gWorkspace.markerHeaders = 1;
    const std::string text = Run("hd -l 1 0");
    // A 200-character name is cut to the 70-column field with no padding around it.
    EXPECT_EQ(text, "line: 1\ninfo: " + std::string(70, 'N') + "\n");
}

} // namespace
