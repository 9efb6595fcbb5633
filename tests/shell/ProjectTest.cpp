// Tests of the project: command sections and their replay, the project file,
// target environment files, the project tree and the project commands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/IndirectJumpTable.h"
#include "foundation/Trace.h"
#include "shell/Command.h"
#include "shell/FileLogView.h"
#include "shell/Project.h"
#include "shell/TargetTemplate.h"
#include "shell/TreeStream.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingShellTest.h"

namespace {

// Reads the whole file as raw bytes, so the written project forms can be compared byte for byte.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates or truncates the file; binary mode keeps "\r\n" endings for the reader tests.
void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A stand-in for a recording command: remembers its argument text and,
// typed without "-z", records itself the way the real commands do. It sits
// at the head of the command list while it lives.
class FakeRecordingCommand : public Command {
public:
    // The section name is kept only as a pointer, so it must outlive the command; every test
    // passes a string literal.
    FakeRecordingCommand(const char *name, const char *section) : Command(name, "Test.", ""), section_(section) {}
    ~FakeRecordingCommand() override
    {
        // Unlink the node the constructor pushed.
        if (gCommandList && gCommandList->command == this) {
            CommandListNode *node = gCommandList;
            gCommandList = node->next;
            delete node;
        }
    }
    // Keeps every argument text it is given. Arguments not starting with "-z" add "name -z
    // arguments" to the section, the form a replay runs without recording again. For example,
    // "add-proc 0x10" adds "add-proc -z 0x10".
    bool Execute(char *arguments, Workspace &workspace) override
    {
        seen.push_back(arguments);
        const std::string text(arguments);
        if (text.compare(0, 2, "-z") != 0) {
            std::string line = name.Text();
            line += " -z " + text;
            workspace.project->AddPatch(section_, line.c_str());
        }
        // Lets a test start a replay of the same section from inside a replay.
        if (runSectionAgain)
            workspace.project->RunSection(section_);
        return true;
    }
    std::vector<std::string> seen;
    bool runSectionAgain = false;

private:
    const char *section_;
};

class ProjectTest : public RecordingShellTest {
protected:
    // Each test gets a temporary directory, the command view that replay messages go to, and no
    // trace log. TearDown clears the project so sections and files do not carry over into the next
    // test.
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        AddCommandView();
        project().SetTraceLog(nullptr);
        dir_ = MakeTempDir("zavproj");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override
    {
        project().Clear();
        project().SetTraceLog(nullptr);
        RecordingShellTest::TearDown();
    }
    Project &project() { return *gWorkspace.project; }
    std::string Path(const char *name) const { return dir_ + "/" + name; }
    std::string CommandViewText() const
    {
        // Empty when the command view has recorded nothing.
        ViewRecord *record = app_->RecordOf("cmd:CommandView");
        return record ? record->text : "";
    }

    std::string dir_;
};

TEST_F(ProjectTest, SectionsKeepTheirOrderAndNamesAreCaseSensitive)
{
    // A patch is appended to the section of the same name, and a new section is created at the end
    // on first use. Names compare case-sensitively, so "codelabels" becomes a third section.
    project().AddPatch("CodeLabels", "a");
    project().AddPatch("CallDest", "c");
    project().AddPatch("CodeLabels", "b");
    project().AddPatch("codelabels", "d");
    ASSERT_EQ(project().sections.Count(), 3);
    EXPECT_STREQ(project().sections.At(0)->name.Text(), "CodeLabels");
    EXPECT_STREQ(project().sections.At(1)->name.Text(), "CallDest");
    EXPECT_STREQ(project().sections.At(2)->name.Text(), "codelabels");
    ASSERT_EQ(project().sections.At(0)->lines.Count(), 2);
    EXPECT_STREQ(project().sections.At(0)->lines.At(1)->Text(), "b");
    // A line break could not be stored as one line of a project file.
    EXPECT_FALSE(project().AddPatch("CodeLabels", "x\nopen /etc/passwd"));
    // A section name holding a carriage return is refused too, and neither refused patch changes
    // the stored lines.
    EXPECT_FALSE(project().AddPatch("Code\rLabels", "x"));
    EXPECT_EQ(project().sections.At(0)->lines.Count(), 2);
}

TEST_F(ProjectTest, NamePathAndFiles)
{
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/a/b/prog.exe", "prog.exe"}, {"c:prog", "prog"}, {"dir\\sub\\x.dll", "x.dll"},
        {"/a/b/", ""},                 {"plain", "plain"},
    };
    for (const auto &c : cases) {
        // The name is what follows the last '/', '\\' or ':', so a path ending in a separator
        // gives an empty name.
        project().SetName(c.path);
        EXPECT_STREQ(project().name.Text(), c.name) << c.path;
    }
    // Backslashes in the support path are turned into forward slashes.
    project().SetPath("C:\\zav\\support");
    EXPECT_STREQ(project().SupportPath(), "C:/zav/support");

    BinaryFile *file = new BinaryFile("/x/prog");
    project().AddFile(file);
    // Adding the same file twice keeps one entry, and MainFile reports the file count through its
    // pointer.
    project().AddFile(file);
    int count = 0;
    EXPECT_EQ(project().MainFile(&count), file);
    EXPECT_EQ(count, 1);

    FileLogView *log = new FileLogView(Path("trace.log").c_str());
    project().SetTraceLog(log);
    // Clear drops the files and sets both the name and the file path to "Untitled".
    project().Clear();
    EXPECT_EQ(project().MainFile(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(project().name.Text(), "Untitled");
    EXPECT_STREQ(project().filePath.Text(), "Untitled");
    // Clearing keeps the support path and the trace log.
    EXPECT_STREQ(project().SupportPath(), "C:/zav/support");
    EXPECT_EQ(project().traceLog, log);
}

TEST_F(ProjectTest, ReplayRunsRecordingCommandsWithZOnly)
{
    FakeRecordingCommand label("add-code-label", "CodeLabels");
    project().AddPatch("CodeLabels", "add-code-label -z 0x1000 first");
    // Without "-z" the line would record itself again on every replay.
    project().AddPatch("CodeLabels", "add-code-label 0x2000 second");
    project().AddPatch("CodeLabels", "trace /tmp/should-not-exist");
    project().AddPatch("CodeLabels", "load-project /tmp/x.zpj");
    // Each replay hands every recording line to its command with "-z" in front, even when the line
    // lacked it. So the four calls from two runs record nothing, and the section keeps its four
    // lines. The trace and load-project lines are refused with a message instead of run.
    project().RunSection("CodeLabels");
    project().RunSection("CodeLabels");
    ASSERT_EQ(label.seen.size(), 4u);
    EXPECT_EQ(label.seen[0], "-z 0x1000 first");
    EXPECT_EQ(label.seen[1], "-z 0x2000 second");
    EXPECT_EQ(project().FindSection("CodeLabels")->lines.Count(), 4);
    // Tracing is still off, which shows the refused trace line never ran.
    EXPECT_FALSE(IsTracing());
    const std::string text = CommandViewText();
    EXPECT_NE(text.find("'trace /tmp/should-not-exist' is not replayed"), std::string::npos) << text;
    EXPECT_NE(text.find("'load-project /tmp/x.zpj' is not replayed"), std::string::npos) << text;
    // A section that does not exist does nothing.
    project().RunSection("NoSuchSection");
}

TEST_F(ProjectTest, ReplayRunsLinesAddedWhileItRunsAndNeverNestsItself)
{
    FakeRecordingCommand proc("add-proc", "CodeLabels");
    // The typed command records a line; the replay then runs it as well.
    gWorkspace.ExecuteLine("add-proc 0x10", nullptr);
    ASSERT_EQ(project().FindSection("CodeLabels")->lines.Count(), 1);
    proc.seen.clear();
    proc.runSectionAgain = true;
    // Inside the replay the command starts another replay of the same section. It was still called
    // just once, so the nested RunSection ran no line again.
    project().RunSection("CodeLabels");
    ASSERT_EQ(proc.seen.size(), 1u);
    EXPECT_EQ(proc.seen[0], "-z 0x10");
}

TEST_F(ProjectTest, WritesTheExactFileForms)
{
    BinaryFile *main = new BinaryFile("/bin/prog");
    project().AddFile(main);
    std::string path = Path("one.zpj");
    // One file and no patches give a Files block with that file's open line and an empty
    // JumpTables section.
    ASSERT_TRUE(project().Write(path.c_str()));
    EXPECT_EQ(ReadFile(path), "Files {\nopen -z /bin/prog\n}\n\nPatches {\n  At JumpTables {\n  }\n\n}\n\n");

    // The second file is written as a '#' line, which a read does not run.
    project().AddFile(new BinaryFile("/lib/libc.so"));
    // The file's own jump table is written from the table's fields, with addresses widened to
    // eight digits, ahead of the stored line never replayed. JumpTables lines are indented five
    // blanks, other sections four.
    IndirectJump *jump = main->symbols.indirectJumps.AddJump(Address(0x8048100), Address(0x8049000));
    jump->mode = 3;
    jump->entryCount = 7;
    project().AddPatch("CodeLabels", "add-code-label -z 0x1000 x");
    // A stored jump table never replayed is written back after the files'.
    project().AddPatch("JumpTables", "jumptbls -z -j 0x1 -t 0x2 -m a4 -n 1 -f /bin/prog");
    ASSERT_TRUE(project().Write(path.c_str()));
    EXPECT_EQ(ReadFile(path), "Files {\nopen -z /bin/prog\n#  /lib/libc.so\n}\n\n"
                              "Patches {\n  At CodeLabels {\n    add-code-label -z 0x1000 x\n  }\n"
                              "  At JumpTables {\n"
                              "     jumptbls -z -j 0x08048100 -t 0x08049000 -m o4 -n 7 -f /bin/prog\n"
                              "     jumptbls -z -j 0x1 -t 0x2 -m a4 -n 1 -f /bin/prog\n"
                              "  }\n\n}\n\n");
}

TEST_F(ProjectTest, StoredJumpTablesThatWereNotReplayedSurviveASave)
{
    project().AddFile(new BinaryFile("/bin/prog"));
    const std::string replayed = "jumptbls -z -j 0x1 -t 0x2 -m a4 -n 1 -f /bin/prog";
    // Names a file the project does not hold: its replay fails.
    const std::string refused = "jumptbls -z -j 0x3 -t 0x4 -m o2 -n 9 -f /bin/other";
    // The replayed line as its file's table writes it.
    const std::string fromTable = "jumptbls -z -j 0x00000001 -t 0x00000002 -m a4 -n 1 -f /bin/prog";
    project().AddPatch("JumpTables", replayed.c_str());
    project().AddPatch("JumpTables", refused.c_str());
    const std::string path = Path("jt.zpj");
    const std::string head = "Files {\nopen -z /bin/prog\n}\n\nPatches {\n  At JumpTables {\n";
    const std::string tail = "  }\n\n}\n\n";

    // Not replayed yet: both lines are kept as they were read.
    ASSERT_TRUE(project().Write(path.c_str()));
    // Neither line has been replayed yet, so both are written exactly as they were added.
    EXPECT_EQ(ReadFile(path), head + "     " + replayed + "\n     " + refused + "\n" + tail);

    // A line replayed with success lives in its file's table, which is
    // written instead; the one that failed is kept unchanged.
    project().RunSection("JumpTables");
    ASSERT_TRUE(project().Write(path.c_str()));
    EXPECT_EQ(ReadFile(path), head + "     " + fromTable + "\n     " + refused + "\n" + tail);

    // Read back and saved again, neither line is lost or doubled.
    project().Clear();
    ASSERT_TRUE(project().Read(path.c_str()));
    // The file is added by hand so that the first line's replay finds its file again.
    project().AddFile(new BinaryFile("/bin/prog"));
    project().RunSection("JumpTables");
    ASSERT_TRUE(project().Write(path.c_str()));
    EXPECT_EQ(ReadFile(path), head + "     " + fromTable + "\n     " + refused + "\n" + tail);
}

TEST_F(ProjectTest, WriteFailuresAreReported)
{
    String error;
    // A missing directory makes the write fail and fills the error text.
    EXPECT_FALSE(project().Write(Path("no/such/dir.zpj").c_str(), &error));
    EXPECT_NE(std::string(error.Text()).find("Cannot create file"), std::string::npos);
    // A path with a line break would put a command of its own into the file.
    project().AddFile(new BinaryFile("/bin/prog\nload-project /x"));
    // A file path holding a line break fails the whole write before any file is created, as the
    // stat check shows.
    EXPECT_FALSE(project().Write(Path("nl.zpj").c_str(), &error));
    struct stat info;
    EXPECT_NE(stat(Path("nl.zpj").c_str(), &info), 0);
}

TEST_F(ProjectTest, ReadsSectionsWholeAndTwiceDoubles)
{
    const std::string longLine = "add-comment -z 0x10 " + std::string(400, 'x');
    // Lines may end in "\r\n", and text before the first block is skipped. The section is named by
    // the word after "At", and a blank line is kept as an empty line. The 400-character line
    // survives whole, "stray" outside any section is dropped, and a block cut off at the end of
    // the file still keeps its line.
    WriteFile(Path("p.zpj"), "junk\r\nPatches {\r\n  At My Section {\r\n    a\r\n\r\n    " + longLine +
                                 "\r\n  }\r\n  stray\r\n}\r\nPatches {\n  At Second {\n    b");
    ASSERT_TRUE(project().Read(Path("p.zpj").c_str()));
    EXPECT_STREQ(project().filePath.Text(), Path("p.zpj").c_str());
    ASSERT_EQ(project().sections.Count(), 2);
    const CommandSection *mine = project().FindSection("My");
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->lines.Count(), 3);
    EXPECT_STREQ(mine->lines.At(0)->Text(), "a");
    EXPECT_STREQ(mine->lines.At(1)->Text(), "");
    EXPECT_EQ(std::string(mine->lines.At(2)->Text()), longLine);
    EXPECT_EQ(project().FindSection("Second")->lines.Count(), 1);

    // Reading again appends to the sections already held instead of replacing them: My goes from 3
    // lines to 6.
    ASSERT_TRUE(project().Read(Path("p.zpj").c_str()));
    EXPECT_EQ(project().FindSection("My")->lines.Count(), 6);
    // A missing file makes Read return false.
    EXPECT_FALSE(project().Read(Path("missing.zpj").c_str()));
}

TEST_F(ProjectTest, FileBlockRunsOnlyOpenWithZ)
{
    FakeRecordingCommand open("open", "Never");
    // Every open line in a Files block runs with "-z", whether or not the line had it, and leading
    // blanks and tabs are skipped. The '#' line and the open inside the JumpTables block do not
    // run, load-project is refused with a message, and a second, unterminated Files block runs
    // too.
    WriteFile(Path("f.zpj"), "Files {\n  open -z /a/prog\n\topen /b/prog\n# comment\nload-project " + Path("f.zpj") +
                                 "\n}\nJumpTables {\nopen -z /c\n}\nFiles {\nopen -z /d\n");
    ASSERT_TRUE(project().Read(Path("f.zpj").c_str()));
    ASSERT_EQ(open.seen.size(), 3u);
    EXPECT_EQ(open.seen[0], "-z /a/prog");
    EXPECT_EQ(open.seen[1], "-z /b/prog");
    EXPECT_EQ(open.seen[2], "-z /d");
    EXPECT_NE(CommandViewText().find("is not replayed"), std::string::npos);
}

TEST_F(ProjectTest, TargetEnvironmentFile)
{
    // The environment file is looked up in the project's support path.
    mkdir(Path("support").c_str(), 0755);
    project().SetPath(Path("support").c_str());
    WriteFile(Path("support/PE COFF-32-x86.zse"), "# Type: commented.h\nName: Win32 \r\nCpu:x86\nOS: Windows\n"
                                                  "Signature: /msvc.sig\nType: windows.h\nType: ../../etc/passwd\n"
                                                  "Signature: sub/../../x.sig\nType: c:evil.h\nType: stdio.h");
    // Only "Key: value" with a blank after the colon is read, so "Cpu:x86" leaves cpu empty. A
    // value keeps its trailing blank but not the "\r". Signatures are joined to the support path
    // with '/', types to its Prototypes folder. Names that climb out with ".." or carry a drive
    // are dropped, and the last line needs no line break.
    project().ReadEnvironment("PE COFF-32-x86.zse");
    TargetTemplate *target = project().target;
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->name.Text(), "Win32 ");
    EXPECT_STREQ(target->cpu.Text(), "");
    EXPECT_STREQ(target->os.Text(), "Windows");
    ASSERT_EQ(target->signatureFiles.Count(), 1);
    EXPECT_EQ(std::string(target->signatureFiles.At(0)->Text()), Path("support") + "//msvc.sig");
    ASSERT_EQ(target->typeFiles.Count(), 2);
    EXPECT_EQ(std::string(target->typeFiles.At(0)->Text()), Path("support") + "/Prototypes/windows.h");
    EXPECT_EQ(std::string(target->typeFiles.At(1)->Text()), Path("support") + "/Prototypes/stdio.h");

    // A target without an environment file keeps the template read before.
    project().ReadEnvironment("ELF32-32-mips.zse");
    EXPECT_EQ(project().target, target);
}

TEST_F(ProjectTest, ContainedFileNames)
{
    const struct {
        const char *name;
        bool contained;
    } cases[] = {
        {"windows.h", true}, {"/abs.sig", true},   {"sub/x.h", true},   {"..", false},      {"../x", false},
        {"a/../b", false},   {"a/..", false},      {"c:\\x", false},    {"a\\..\\b", false}, {"..x/y", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsContainedFileName(c.name), c.contained) << c.name;
}

TEST_F(ProjectTest, ProjectTree)
{
    // An empty project still has the three top branches under "Untitled". The caller owns the tree
    // and frees it with DeleteTree.
    TreeStream *tree = project().BuildTree();
    ASSERT_EQ(tree->children.Count(), 3);
    EXPECT_STREQ(tree->label.Text(), "Untitled");
    EXPECT_STREQ(tree->children.At(0)->label.Text(), "Binary Files");
    EXPECT_STREQ(tree->children.At(1)->label.Text(), "Artifacts");
    EXPECT_STREQ(tree->children.At(2)->label.Text(), "Sources");
    EXPECT_EQ(tree->children.At(0)->children.Count(), 0);
    EXPECT_EQ(tree->children.At(2)->children.Count(), 0);
    DeleteTree(tree);

    project().SetName("/bin/prog");
    project().AddFile(new BinaryFile("/bin/prog"));
    // The first file goes under Binary Files with the "filemap" command, and the second is listed
    // under Sources.
    project().AddFile(new BinaryFile("libc.so.6"));
    tree = project().BuildTree();
    EXPECT_STREQ(tree->label.Text(), "prog");
    ASSERT_EQ(tree->children.At(0)->children.Count(), 1);
    EXPECT_STREQ(tree->children.At(0)->children.At(0)->label.Text(), "/bin/prog");
    EXPECT_STREQ(tree->children.At(0)->children.At(0)->command.Text(), "filemap");
    ASSERT_EQ(tree->children.At(2)->children.Count(), 1);
    EXPECT_STREQ(tree->children.At(2)->children.At(0)->label.Text(), "libc.so.6");
    DeleteTree(tree);
}

TEST_F(ProjectTest, TraceCommandPlacesRelativeNamesInTheOutputDirectory)
{
    // The trailing '/' matters because a relative trace name is appended to the output directory
    // directly.
    gWorkspace.outputDir.Assign((dir_ + "/").c_str());
    EXPECT_TRUE(gWorkspace.ExecuteLine("trace rel.log", nullptr));
    EXPECT_EQ(std::string(gTraceFile.Text()), Path("rel.log"));
    ASSERT_TRUE(IsTracing());
    Trace("one\n");
    EXPECT_TRUE(gWorkspace.ExecuteLine(("trace " + Path("abs.log")).c_str(), nullptr));
    EXPECT_EQ(std::string(gTraceFile.Text()), Path("abs.log"));
    Trace("two\n");
    // "trace" with no name closes the log, so "three" is written to neither file.
    EXPECT_TRUE(gWorkspace.ExecuteLine("trace", nullptr));
    EXPECT_FALSE(IsTracing());
    Trace("three\n");
    EXPECT_EQ(ReadFile(Path("rel.log")), "one\n");
    EXPECT_EQ(ReadFile(Path("abs.log")), "two\n");
}

TEST_F(ProjectTest, LoadAndSaveCommands)
{
    FakeRecordingCommand open("open", "Never");
    WriteFile(Path("in.zpj"), "Files {\nopen -z /bin/prog\n}\nPatches {\n  At CodeLabels {\n    add-proc -z 0x10\n  }\n}\n");
    project().AddPatch("Stale", "x");
    gWorkspace.activeFile = reinterpret_cast<BinaryFile *>(1); // must be dropped
    // load-project runs the open line of the Files block through the registered command, replaces
    // the project's sections and drops the active file.
    EXPECT_TRUE(gWorkspace.ExecuteLine(("load-project " + Path("in.zpj")).c_str(), nullptr));
    EXPECT_EQ(gWorkspace.activeFile, nullptr);
    EXPECT_EQ(project().FindSection("Stale"), nullptr);
    ASSERT_NE(project().FindSection("CodeLabels"), nullptr);
    ASSERT_EQ(open.seen.size(), 1u);
    EXPECT_TRUE(gWorkspace.ExecuteLine(("save-project " + Path("out.zpj")).c_str(), nullptr));
    // The saved file has no Files block, since the open here added no file, and JumpTables is
    // written even though it is empty.
    EXPECT_EQ(ReadFile(Path("out.zpj")), "Patches {\n  At CodeLabels {\n    add-proc -z 0x10\n  }\n  At JumpTables {\n  }\n\n}\n\n");
    String caller;
    // A save into a missing directory returns false and reports on the command view.
    EXPECT_FALSE(gWorkspace.ExecuteLine(("save-project " + Path("none/out.zpj")).c_str(), &caller));
    EXPECT_NE(CommandViewText().find("Cannot create file"), std::string::npos);
}

TEST_F(ProjectTest, LoadProjectReadsOnlyRegularFiles)
{
    // A FIFO would block the open for ever, /dev/zero never ends, and a
    // directory would replace the project with an empty one.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    mkdir(Path("dir").c_str(), 0755);
    project().AddPatch("CodeLabels", "add-proc -z 0x10");
    BinaryFile *active = new BinaryFile("/bin/prog");
    project().AddFile(active);
    gWorkspace.activeFile = active;
    Command *load = Command::Find("load-project");
    ASSERT_NE(load, nullptr);
    // Each of these paths is refused before the project is touched: the active file, the main file
    // and the sections all stay, and Read itself also returns false.
    for (const std::string &path : {Path("fifo"), Path("dir"), std::string("/dev/zero")}) {
        // Run as the executor runs it, with a stream that keeps the text
        // (a tree view shows none).
        String text("");
        TStream *saved = gWorkspace.output;
        gWorkspace.output = &text;
        std::string arguments = path;
        // Execute takes a writable char buffer, so the path is copied into a std::string and
        // passed through its first character.
        EXPECT_FALSE(load->Execute(&arguments[0], gWorkspace)) << path;
        gWorkspace.output = saved;
        EXPECT_EQ(std::string(text.Text()), "Cannot open file " + path + "\n");
        EXPECT_EQ(gWorkspace.activeFile, active) << path;
        EXPECT_EQ(project().MainFile(), active) << path;
        EXPECT_NE(project().FindSection("CodeLabels"), nullptr) << path;
        EXPECT_FALSE(project().Read(path.c_str())) << path;
    }
    gWorkspace.activeFile = nullptr;
}

} // namespace
