// Tests of "open": the project file name, refused paths, the options, the
// processor a file gets, files opened without analysis, and the first
// listing it asks for.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "processors/Processor.h"
#include "processors/arm/ARMProcessor.h"
#include "shell/Command.h"
#include "shell/Project.h"
#include "shell/ProjectCommands.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingShellTest.h"

namespace {

// Tests the "open" command and two helpers: MakeProjectFileName, which builds a project path in
// the output directory, and MakeFirstListingLine, which picks the "dis" line for the first
// listing. The fixture points the debug options at a path that does not exist and makes a
// temporary directory. It restores the workspace output and the options path afterwards. Open
// calls the command directly with a writable copy of its arguments and a String as output, and
// answers both its result and the text it wrote. CapturingCommand records the arguments of
// commands that open runs in turn.
const std::string kFixtures = ZAV_FIXTURES_DIR;

// Stands in for a command while it lives (it sits at the head of the
// command list) and remembers the argument texts it was given.
class CapturingCommand : public Command {
public:
    explicit CapturingCommand(const char *name) : Command(name, "Test.", "") {}
    ~CapturingCommand() override
    {
        // The head node is unlinked and freed only while it still refers to this object, so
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

class OpenCommandTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        AddCommandView();
        savedOptions_ = gWorkspace.debugOptionsPath.Text();
        savedOutput_ = gWorkspace.output;
        gWorkspace.debugOptionsPath.Assign("/nonexistent/zavtest/zav.txt");
        dir_ = MakeTempDir("zavopen");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override
    {
        gWorkspace.output = savedOutput_;
        gWorkspace.debugOptionsPath.Assign(savedOptions_.c_str());
        RecordingShellTest::TearDown();
    }
    // Runs "open" directly with a String as its output.
    bool Open(const std::string &arguments, std::string *text = nullptr)
    {
        String out("");
        gWorkspace.output = &out;
        // Execute takes a mutable char buffer, so the arguments are copied into a vector ending in
        // a null.
        std::vector<char> buffer(arguments.begin(), arguments.end());
        buffer.push_back('\0');
        const bool result = Command::Find("open")->Execute(buffer.data(), gWorkspace);
        // Output is restored before returning, because the String it points to goes out of scope.
        gWorkspace.output = savedOutput_;
        if (text)
            *text = out.Text();
        return result;
    }
    Project &project() { return *gWorkspace.project; }

    TStream *savedOutput_ = nullptr;
    std::string dir_;
    std::string savedOptions_;
};

TEST(ProjectFileNameTest, ExtensionReplacedOrAppended)
{
    const struct {
        const char *path;
        const char *expected;
    } cases[] = {
        {"/some/dir/prog.exe", "/out/prog.zpj"},
        {"/some/dir.d/prog", "/out/prog.zpj"},
        {"prog.tar.gz", "/out/prog.tar.zpj"},
        {"C:\\work\\hello.exe", "/out/hello.zpj"},
        {"name.", "/out/name.zpj"},
        {"dir/", "/out/.zpj"},
    };
    // The base name starts after the last "/" or "\\" and only its last extension is replaced. So
    // "prog.tar.gz" gives "prog.tar.zpj", a dot in a directory name is ignored, and "dir/" leaves
    // an empty base.
    for (const auto &c : cases) {
        String result;
        MakeProjectFileName("/out/", c.path, result);
        EXPECT_STREQ(result.Text(), c.expected) << c.path;
    }
}

TEST_F(OpenCommandTest, UnopenablePathsLeaveTheProjectAsItWas)
{
    const std::string pe = kFixtures + "/pe/hello32.exe";
    ASSERT_TRUE(Open(pe));
    BinaryFile *active = gWorkspace.activeFile;
    ASSERT_NE(active, nullptr);
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A directory, a FIFO (whose open would block) and a device are not
    // files; nor is a path that does not exist.
    for (const std::string &path : {dir_, fifo, std::string("/dev/null"), dir_ + "/missing.exe"}) {
        std::string text;
        EXPECT_FALSE(Open(path, &text)) << path;
        // Each refused path prints its name with ": cannot open file" and changes neither the
        // active file nor the main file.
        EXPECT_EQ(text, path + ": cannot open file\n");
        EXPECT_EQ(gWorkspace.activeFile, active);
        EXPECT_EQ(project().MainFile(), active);
    }
    // "-z" after "-n" is no option: it becomes part of the path.
    std::string text;
    EXPECT_FALSE(Open("-n -z " + pe, &text));
    EXPECT_EQ(text, "-z " + pe + ": cannot open file\n");
}

TEST_F(OpenCommandTest, ProjectNamedAfterTheFile)
{
    ASSERT_TRUE(Open(kFixtures + "/pe/hello32.exe"));
    EXPECT_STREQ(project().name.Text(), "hello32.exe");
    // The project file goes in the output directory with ".zpj", while the project name keeps the
    // file's own extension.
    const std::string expected = std::string(gWorkspace.outputDir.Text()) + "hello32.zpj";
    EXPECT_STREQ(project().filePath.Text(), expected.c_str());
    EXPECT_STREQ(project().SupportPath(), gWorkspace.supportDir.Text());
    ASSERT_EQ(gWorkspace.activeFile, project().MainFile());
    EXPECT_GT(gWorkspace.activeFile->fileMap.Count(), 0);
    // The status of the analysis names the processor, the word size and
    // the format.
    EXPECT_NE(app_->Status().find("Analyzing '" + kFixtures + "/pe/hello32.exe' as a x86 32 PECOFF binary file."),
              std::string::npos);
}

TEST_F(OpenCommandTest, KeepOptionKeepsTheSections)
{
    // With -z a new open keeps the project's sections; without it the Notes section is dropped.
    project().AddPatch("Notes", "# kept");
    ASSERT_TRUE(Open("-z " + kFixtures + "/pe/hello32.exe"));
    EXPECT_NE(project().FindSection("Notes"), nullptr);
    ASSERT_TRUE(Open(kFixtures + "/pe/hello32.exe"));
    EXPECT_EQ(project().FindSection("Notes"), nullptr);
}

TEST_F(OpenCommandTest, UnregisteredProcessorGetsAnUnknownOne)
{
    // With no processor registered, every file gets its own "unknown" one.
    GrowableArray<Processor *> saved;
    // The processors are saved and put back before any assertion, so a failing check cannot leave
    // the workspace without them.
    for (Processor *processor : gWorkspace.processors)
        saved.Append(processor);
    gWorkspace.processors.Clear();
    const bool opened = Open(kFixtures + "/pe/hello32.exe");
    for (Processor *processor : saved)
        gWorkspace.processors.Append(processor);
    ASSERT_TRUE(opened);
    Processor *processor = gWorkspace.activeFile->processor;
    ASSERT_NE(processor, nullptr);
    EXPECT_STREQ(processor->name.Text(), "unknown");
    // The unknown processor still takes the file's pointer size, 4 for this 32-bit file.
    EXPECT_EQ(processor->pointerSize, 4);
    // A registered processor of that name is taken when there is one.
    ASSERT_TRUE(Open(kFixtures + "/pe/hello32.exe"));
    // This is checked only when an x86 processor is registered.
    if (Processor *registered = gWorkspace.FindProcessor("x86")) {
        EXPECT_EQ(gWorkspace.activeFile->processor, registered);
    }
}

// The ARM processor reads instruction words in the byte order of the file
// it is given.
TEST_F(OpenCommandTest, ArmWordsFollowTheFileByteOrder)
{
    ARMProcessor *arm = dynamic_cast<ARMProcessor *>(gWorkspace.FindProcessor("ARM"));
    ASSERT_NE(arm, nullptr);
    ASSERT_TRUE(Open("-n " + kFixtures + "/elf/prog-armbe.o"));
    EXPECT_EQ(gWorkspace.activeFile->processor, arm);
    EXPECT_EQ(arm->byteOrder, ByteOrder::Big);
    // The same ARM processor object serves both files, so its byte order changes with each file
    // opened.
    ASSERT_TRUE(Open("-n " + kFixtures + "/elf/prog-arm"));
    EXPECT_EQ(arm->byteOrder, ByteOrder::Little);
}

TEST_F(OpenCommandTest, NoAnalysisMapsTheFileOutsideTheProject)
{
    ASSERT_TRUE(Open("-n " + kFixtures + "/x86/prog-x86_64"));
    BinaryFile *file = gWorkspace.activeFile;
    ASSERT_NE(file, nullptr);
    // With -n the project gets no main file, yet the file still has sections and a file map.
    EXPECT_EQ(project().MainFile(), nullptr);
    EXPECT_GT(file->SectionCount(), 0);
    EXPECT_GT(file->fileMap.Count(), 0);
    // No analysis status was shown.
    EXPECT_EQ(app_->Status().find("Analyzing"), std::string::npos);
}

TEST_F(OpenCommandTest, RawImageShowsItsHexDumpAndStops)
{
    const std::string raw = dir_ + "/raw.bin";
    FILE *file = std::fopen(raw.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not an executable", file);
    std::fclose(file);
    // Both captures are created before Open runs, so the commands that open issues reach them.
    CapturingCommand hd("hd");
    CapturingCommand targetmap("targetmap");
    ASSERT_TRUE(Open(raw));
    // A file that no reader recognizes is still opened as the main file and gets a hex dump from
    // offset 0, and no target map is asked for.
    EXPECT_EQ(hd.seen, std::vector<std::string>{"0"});
    EXPECT_TRUE(targetmap.seen.empty());
    ASSERT_NE(gWorkspace.activeFile, nullptr);
    EXPECT_EQ(project().MainFile(), gWorkspace.activeFile);
}

TEST_F(OpenCommandTest, TargetMapAndFirstListingFollowTheAnalysis)
{
    CapturingCommand dis("dis");
    CapturingCommand targetmap("targetmap");
    ASSERT_TRUE(Open(kFixtures + "/pe/hello32.exe"));
    EXPECT_EQ(targetmap.seen.size(), 1u);
    String expected;
    MakeFirstListingLine(*gWorkspace.activeFile, expected);
    ASSERT_EQ(dis.seen.size(), 1u);
    // The captured text lacks the command name, so "dis " is put back before comparing.
    EXPECT_EQ("dis " + dis.seen[0], expected.Text());
}

TEST(FirstListingTest, MainFirstElseTheFirstSymbol)
{
    BinaryFile file("none");
    file.symbols.AddLabel(Address(0x1000), "start");
    file.symbols.AddLabel(Address(0x2000), "WinMain");
    file.symbols.AddLabel(Address(0x4000), "DllMain");
    String line;
    MakeFirstListingLine(file, line);
    // With no "main", "WinMain" is chosen over the labels at 0x1000 and 0x4000; once added, "main"
    // is chosen over "WinMain".
    EXPECT_STREQ(line.Text(), "dis 0x00002000");
    file.symbols.AddLabel(Address(0x3000), "main");
    MakeFirstListingLine(file, line);
    EXPECT_STREQ(line.Text(), "dis 0x00003000");

    BinaryFile plain("none");
    plain.symbols.AddLabel(Address(0x1400), "other");
    plain.symbols.AddLabel(Address(0x1200), "first");
    MakeFirstListingLine(plain, line);
    // Without any of those names, the label at 0x1200 is chosen over the one added before it at
    // 0x1400, and the line uses -a.
    EXPECT_STREQ(line.Text(), "dis -a 0x00001200");
}

} // namespace
