// Tests of "filemap" and "targetmap" on hand-made files: the columns, the
// links of executable regions, names from the file kept out of the markup,
// and the file map built (and its section replayed) on first use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "shell/Command.h"
#include "shell/Project.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingShellTest.h"

namespace {

// A file whose file map is made by BuildFileMap, as a reader's is.
class MappedFile : public BinaryFile {
public:
    // Tests "filemap" and "targetmap" on files set up by hand. The fixture gives the project file
    // two sections, one executable and one with a view command. MappedFile adds one executable
    // region to its file map each time BuildFileMap runs, and it counts those calls. Run clears
    // the record of the named view, executes a line through the workspace and answers the text
    // that view then holds, so each check sees only that command's output. FakeSegmentCommand
    // captures the arguments given to "def-segment", so the test can check how the FileMap section
    // is replayed.
    MappedFile() : BinaryFile("/nonexistent/zavtest/mapped") {}
    void BuildFileMap() override
    {
        ++builds;
        Section *region = new Section(this, 0x200, 0x40);
        region->flags = kSectRead | kSectExecute;
        region->name.Assign("co<de>@x");
        region->start = Address(0x401000);
        fileMap.AddSection(region);
    }
    int builds = 0;
};

// Stands in for "def-segment" while it lives and remembers its arguments.
class FakeSegmentCommand : public Command {
public:
    FakeSegmentCommand() : Command("def-segment", "Test.", "") {}
    ~FakeSegmentCommand() override
    {
        // The head node is unlinked and freed only while it still refers to this object, so later
        // lookups of the name no longer reach a destroyed command.
        if (gCommandList && gCommandList->command == this) {
            CommandListNode *node = gCommandList;
            gCommandList = node->next;
            delete node;
        }
    }
    bool Execute(char *arguments, Workspace &) override
    {
        seen.push_back(arguments);
        return true;
    }
    std::vector<std::string> seen;
};

class FileMapCommandTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        AddCommandView();
        file_ = new MappedFile;
        Section *text = new Section(file_, 0x200, 0x80);
        text->flags = kSectRead | kSectExecute;
        text->name.Assign("te@xt<b>");
        text->start = Address(0x401000);
        file_->AddSection(text);
        Section *data = new Section(file_, 0x280, 0x10);
        data->flags = kSectRead | kSectWrite;
        data->name.Assign(".data");
        data->viewCommand.Assign("pe-dump -h");
        data->start = Address(0x402000);
        file_->AddSection(data);
        gWorkspace.project->AddFile(file_);
        gWorkspace.activeFile = file_;
    }
    std::string Run(const char *line, const char *spec)
    {
        // Clearing first makes the answer only what this line produced; a view that was never
        // created answers an empty string.
        if (ViewRecord *record = app_->RecordOf(spec))
            record->Clear();
        gWorkspace.ExecuteLine(line, nullptr);
        ViewRecord *record = app_->RecordOf(spec);
        return record ? record->text : "";
    }

    MappedFile *file_ = nullptr; // owned by the project
};

TEST_F(FileMapCommandTest, FileMapBuiltOnceAndItsSectionReplayed)
{
    FakeSegmentCommand segment;
    // The FileMap patch section holds a def-segment line, and building the file map replays it,
    // passing the text after the command name as the arguments.
    gWorkspace.project->AddPatch("FileMap", "def-segment -z 0x500000 data");
    const std::string page = Run("filemap", "html:filemap");
    EXPECT_EQ(file_->builds, 1);
    EXPECT_EQ(segment.seen, std::vector<std::string>{"-z 0x500000 data"});
    // The html view escapes "<" and ">" but leaves "@" as it is. Only the file-map row of the
    // executable region gets links: a hex dump at its offset 0x200 and a disassembly at its start
    // 0x401000. Its end 0x401040 is start plus size 0x40.
    const std::string expected =
        "<html><body><pre>\n"
        "Memory Allocation (Segments) Map\n"
        "\n"
        "  0:   00000200   00000080    0x00401000-0x00401080    -R-X   te@xt&lt;b&gt;\n"
        "  1:   00000280   00000010    0x00402000-0x00402010    -RW-   .data\n"
        "\n"
        "File Map\n"
        "\n"
        "Idx    Offset     Size            Address Range        Flags    Name\n"
        "----   --------   --------    ---------------------    -----    --------------------\n"
        "  0:   <a href=\"hd -o 0x200\">00000200</a>   00000040    <a href=\"dis -a 0x00401000\">0x00401000</a>"
        "-0x00401040    -R-X     co&lt;de&gt;@x\n"
        "</pre></body></html>\n";
    EXPECT_EQ(page, expected);
    // A second run must neither rebuild the map nor replay the section again.
    Run("filemap", "html:filemap");
    EXPECT_EQ(file_->builds, 1);
    EXPECT_EQ(segment.seen.size(), 1u);
}

TEST_F(FileMapCommandTest, TargetMapListsEveryFileOfTheProject)
{
    BinaryFile *library = new BinaryFile("lib@c.so");
    gWorkspace.project->AddFile(library);
    const std::string page = Run("targetmap", "htxt:TargetMap");
    // The htxt view marks links as @command@text@ and doubles a literal "@" ("te@@xt",
    // "lib@@c.so") while "<" stays as is. The .data name links to its view command, and the
    // library, which has no sections, leaves an empty block.
    const std::string expected =
        "Memory Allocation (Segments) Map\n"
        "\n"
        "File '/nonexistent/zavtest/mapped':\n"
        "\n"
        "  0:   @hd -o 0x200@00000200@   00000080    0x00401000    -R-X   te@@xt<b>\n"
        "  1:   @hd -o 0x280@00000280@   00000010    0x00402000    -RW-   @pe-dump -h@.data@\n"
        "\n"
        "\n"
        "File 'lib@@c.so':\n"
        "\n"
        "\n"
        "\n";
    EXPECT_EQ(page, expected);
}

TEST_F(FileMapCommandTest, FileMapWithoutAFile)
{
    // With no active file the command fails but still writes its message to the html view.
    gWorkspace.activeFile = nullptr;
    EXPECT_FALSE(gWorkspace.ExecuteLine("filemap", nullptr));
    ViewRecord *record = app_->RecordOf("html:filemap");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text,
              "<html><body><pre>\nNo active binary file.\nOpen a binary file before using this command.\n"
              "</pre></body></html>\n");
}

} // namespace
