// Tests of "def-func" and "load-types" through the command executor: what
// they record in the project, what they declare, and their failures.
#include <gtest/gtest.h>

#include <string>

#include "binfile/BinaryFile.h"
#include "shell/Project.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/binfile/decl/DeclTestSupport.h"
#include "tests/support/RecordingShellTest.h"

using namespace decltest;

namespace {

// Runs command lines through the global workspace with a command view added. The project path is
// set to the source tree's support folder, so a bare "load-types win32.h" is found under
// support/Prototypes.
class DeclCommandTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        AddCommandView();
        gWorkspace.project->SetPath((std::string(ZAV_SOURCE_DIR) + "/support").c_str());
    }
    // Makes a file object for a path that does not exist, gives it the x86 processor, adds it to
    // the project and makes it the active file. Declarations only go into its symbol table, so the
    // file never needs to be opened.
    BinaryFile *OpenMainFile()
    {
        BinaryFile *file = new BinaryFile("/nonexistent/zavtest/main.exe");
        file->processor = GetX86Processor();
        gWorkspace.project->AddFile(file);
        gWorkspace.activeFile = file;
        return file;
    }
    // Returns the executor's success flag. When text is given, it also receives whatever output
    // the command wrote.
    bool Run(const char *line, std::string *text = nullptr)
    {
        String out;
        const bool ok = gWorkspace.ExecuteLine(line, &out);
        if (text)
            *text = out.Text();
        return ok;
    }
    // Joins the lines of the named project section, each followed by "\n". A missing section gives
    // the empty string, which the replay-failure test compares against.
    std::string Section(const char *name)
    {
        std::string lines;
        if (CommandSection *section = gWorkspace.project->FindSection(name))
            for (String *line : section->lines)
                lines += std::string(line->Text()) + "\n";
        return lines;
    }

};

TEST_F(DeclCommandTest, DefFuncNeedsAFile)
{
    std::string text;
    EXPECT_FALSE(Run("def-func int f(int a);", &text));
    EXPECT_EQ(text, "No active file.\nOpen a file before using this command.\n");
    // "load-types" writes into the project tree, which shows no text.
    EXPECT_FALSE(Run("load-types -z win32.h"));
    EXPECT_EQ(gWorkspace.project->files.Count(), 0);
}

TEST_F(DeclCommandTest, DefFuncDeclaresAtOnceAndRecordsUnlessReplayed)
{
    BinaryFile *file = OpenMainFile();
    // Without "-z" the command is recorded with "-z" put in front of its text. The "-z" run below
    // counts as a replay: it still declares g but leaves the section at its one line.
    EXPECT_TRUE(Run("def-func #pragma cconv __stdcall int f(int a, char *b);"));
    EXPECT_EQ(Section("TypeFiles"), "def-func -z #pragma cconv __stdcall int f(int a, char *b);\n");
    Function *f = FindFunction(*file, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Prototype(f), "int f(int a, char* b)");
    EXPECT_EQ(f->calleePopBytes, 8u); // the parameters were placed
    EXPECT_TRUE(Run("def-func -z int g(void);"));
    EXPECT_NE(FindFunction(*file, "g"), nullptr);
    EXPECT_EQ(Section("TypeFiles"), "def-func -z #pragma cconv __stdcall int f(int a, char *b);\n");
}

TEST_F(DeclCommandTest, LoadTypesReadsFromThePrototypesFolder)
{
    OpenMainFile();
    EXPECT_TRUE(Run("load-types win32.h"));
    const std::string path = std::string(ZAV_SOURCE_DIR) + "/support/Prototypes/win32.h";
    EXPECT_EQ(Section("TypeFiles"), "load-types -z " + path + "\n");
    int count = 0;
    BinaryFile *main = gWorkspace.project->MainFile(&count);
    // Two files: the main file and the loaded types file, which the project holds at index 1.
    ASSERT_EQ(count, 2);
    BinaryFile *types = gWorkspace.project->files[1];
    EXPECT_EQ(std::string(types->path.Text()), path);
    // The types file takes the main file's processor, which is what lets ExitProcess's "__stdcall"
    // name resolve.
    EXPECT_EQ(types->processor, main->processor);
    EXPECT_EQ(ConventionName(FindFunction(*types, "ExitProcess")), "__stdcall");
}

TEST_F(DeclCommandTest, LoadTypesReplayOfAMissingFileFails)
{
    OpenMainFile();
    // A replay of a missing path fails, puts "File not found" in the status, adds no file and
    // records nothing.
    EXPECT_FALSE(Run("load-types -z /nonexistent/zavtest/none.h"));
    EXPECT_NE(app_->Status().find("File not found"), std::string::npos);
    EXPECT_EQ(gWorkspace.project->files.Count(), 1);
    EXPECT_EQ(Section("TypeFiles"), "");
}

} // namespace
