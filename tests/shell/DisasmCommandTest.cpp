// Tests of "dis" on a hand-made x86 file: the address of every line of a
// page, the context-menu lines and when the menu action declines, and a
// symbol without an address.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "processors/ProcessorRegistry.h"
#include "shell/ListingCommands.h"
#include "tests/support/RecordingShellTest.h"

namespace {

const uint64_t kCodeStart = 0x10000;

class DisasmCommandTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        AddCommandView();
        app_->SetVisibleLines(8);
        char name[] = "/tmp/zavdisXXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // Sixteen one-byte instructions (nop).
        const std::vector<uint8_t> code(16, 0x90);
        ASSERT_EQ(write(fd, code.data(), code.size()), static_cast<ssize_t>(code.size()));
        close(fd);
        path_ = name;
        file_ = new BinaryFile(path_.c_str());
        file_->processor = GetX86Processor();
        Section *section = new Section(file_, 0, 16);
        section->start = Address(kCodeStart);
        section->flags = kSectRead | kSectExecute;
        file_->AddSection(section);
        gWorkspace.activeFile = file_;
    }
    void TearDown() override
    {
        gWorkspace.activeFile = nullptr;
        delete file_;
        RecordingShellTest::TearDown();
        std::remove(path_.c_str());
    }
    std::string Run(const char *line, bool *result = nullptr)
    {
        if (ViewRecord *record = app_->RecordOf("dis:Disasm"))
            record->Clear();
        const bool ok = gWorkspace.ExecuteLine(line, nullptr);
        if (result)
            *result = ok;
        ViewRecord *record = app_->RecordOf("dis:Disasm");
        return record ? record->text : "";
    }
    static DisasmCommand &Dis() { return *static_cast<DisasmCommand *>(Command::Find("dis")); }

    std::string path_;
    BinaryFile *file_ = nullptr;
};

TEST_F(DisasmCommandTest, EveryLineMapsToItsInstructionAndTheMenuActsOnIt)
{
    file_->symbols.AddComment(Address(kCodeStart + 1), "two lines");
    Run("dis 0x10000");
    const uint64_t expected[] = {0, 1, 1, 2, 3, 4, 5};
    ASSERT_EQ(Dis().lineAddresses.Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Dis().lineAddresses[i], Address(kCodeStart + expected[i])) << i;

    // "Disassemble" on the comment line lists from its instruction.
    ViewRecord *record = app_->RecordOf("dis:Disasm");
    ASSERT_NE(record, nullptr);
    record->Clear();
    EXPECT_TRUE(DisasmMenuAction(nullptr, 2, 1, nullptr));
    EXPECT_EQ(record->text.rfind("//   two lines\n", 0), 0u) << record->text;
    ASSERT_EQ(Dis().lineAddresses.Count(), 7);
    EXPECT_EQ(Dis().lineAddresses[0], Address(kCodeStart + 1));

    // A line past the page or an item past the menu does nothing.
    EXPECT_FALSE(DisasmMenuAction(nullptr, 7, 0, nullptr));
    EXPECT_FALSE(DisasmMenuAction(nullptr, -1, 0, nullptr));
    EXPECT_FALSE(DisasmMenuAction(nullptr, 0, 7, nullptr));
    EXPECT_FALSE(DisasmMenuAction(nullptr, 0, -1, nullptr));
}

TEST_F(DisasmCommandTest, MenuLines)
{
    const char *const lines[] = {
        "zav  -a 0x00010004",
        "dis  -a 0x00010004",
        "hd  -a 0x00010004",
        "add-code-label  -a 0x00010004",
        "add-proc  -a 0x00010004",
        "add-proc-dest  -a 0x00010004 0x00010004",
        "add-comment  -a 0x00010004",
    };
    for (int item = 0; item < 7; ++item) {
        String line;
        ASSERT_TRUE(MakeDisasmMenuLine(item, Address(kCodeStart + 4), line));
        EXPECT_STREQ(line.Text(), lines[item]);
    }
    String none;
    EXPECT_FALSE(MakeDisasmMenuLine(7, Address(kCodeStart), none));
}

TEST_F(DisasmCommandTest, PageLengthIsBounded)
{
    // Every line keeps an address: a huge "-l" must not take memory and
    // time without bound. The page goes on past the file with one message
    // line per unmapped offset.
    bool ok = false;
    const std::string text = Run("dis -l 2000000000 0x10000", &ok);
    EXPECT_TRUE(ok);
    EXPECT_LE(Dis().lineAddresses.Count(), 10000);
    EXPECT_GT(Dis().lineAddresses.Count(), 16);
    EXPECT_NE(text.find("Offset not mapped to a section.\n"), std::string::npos);
}

TEST_F(DisasmCommandTest, SymbolWithoutAnAddress)
{
    Label *label = file_->symbols.AddLabel(Address(kCodeStart), "floating");
    label->location = Location();
    bool ok = true;
    EXPECT_EQ(Run("dis floating", &ok), "Symbol does not have an address.\n");
    EXPECT_FALSE(ok);
}

} // namespace
