// The commands that read or write a file by name, given a FIFO, a device or
// a directory: each returns at once with a message and changes nothing. A
// command that blocked in its open would hang the program (and the line
// server for every later client), so each runs with a time limit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "binfile/BinaryFile.h"
#include "foundation/Trace.h"
#include "shell/Command.h"
#include "shell/Project.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingShellTest.h"

namespace {

class SpecialFilesTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        gWorkspace.project->SetTraceLog(nullptr);
        dir_ = MakeTempDir("zavspecial");
        ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
        ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
        gWorkspace.outputDir.Assign((dir_ + "/").c_str());
    }
    void TearDown() override
    {
        gWorkspace.project->SetTraceLog(nullptr);
        gWorkspace.outputDir.Assign("");
        RecordingShellTest::TearDown();
    }
    std::string Path(const char *name) const { return dir_ + "/" + name; }

    // Runs the command with `arguments` as the executor would, its output
    // kept in `text`; gives up the whole test program when it has not
    // returned within a few seconds (it is then stuck in an open).
    bool Run(const char *name, const std::string &arguments, std::string &text)
    {
        Command *command = Command::Find(name);
        EXPECT_NE(command, nullptr) << name;
        if (!command)
            return false;
        String output("");
        TStream *saved = gWorkspace.output;
        gWorkspace.output = &output;
        std::string buffer = arguments;
        std::future<bool> done =
            std::async(std::launch::async, [&] { return command->Execute(&buffer[0], gWorkspace); });
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            std::fprintf(stderr, "%s %s did not return\n", name, arguments.c_str());
            std::_Exit(1);
        }
        const bool ok = done.get();
        gWorkspace.output = saved;
        text = output.Text();
        return ok;
    }

    std::string dir_;
};

TEST_F(SpecialFilesTest, WritingCommandsRefuseFifosDevicesAndDirectories)
{
    for (const std::string &path : {Path("fifo"), Path("dir"), std::string("/dev/null")}) {
        std::string text;
        EXPECT_FALSE(Run("save-project", path, text)) << path;
        EXPECT_EQ(text, path + ": not a regular file\nCannot create file " + path + "\n");

        EXPECT_FALSE(Run("decompile", path, text)) << path;
        EXPECT_EQ(text, path + ": not a regular file\nCannot open output file.\n");

        // Tracing stays as it was.
        EXPECT_FALSE(Run("trace", path, text)) << path;
        EXPECT_EQ(text, path + ": not a regular file\n");
        EXPECT_FALSE(IsTracing());
    }
    // A relative name is placed in the output directory first.
    std::string text;
    EXPECT_FALSE(Run("decompile", "fifo", text));
    EXPECT_EQ(text, Path("fifo") + ": not a regular file\nCannot open output file.\n");
    EXPECT_FALSE(Run("trace", "fifo", text));
    EXPECT_EQ(text, Path("fifo") + ": not a regular file\n");

    // A regular file is still written.
    EXPECT_TRUE(Run("trace", "log", text));
    EXPECT_TRUE(IsTracing());
    Trace("kept\n");
    EXPECT_TRUE(Run("decompile", "out.c", text)) << text;
    struct stat info;
    EXPECT_EQ(stat(Path("out.c").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST_F(SpecialFilesTest, LoadTypesRefusesAFifoTypedOrReplayed)
{
    BinaryFile *file = new BinaryFile("/bin/prog");
    gWorkspace.project->AddFile(file);
    const std::string fifo = Path("fifo");
    std::string text;
    // Typed: refused before it is recorded, so no analysis replays it.
    EXPECT_FALSE(Run("load-types", fifo, text));
    EXPECT_EQ(text, fifo + ": not a regular file\n");
    EXPECT_EQ(gWorkspace.project->FindSection("TypeFiles"), nullptr);
    // Replayed (a project file's "TypeFiles" line): refused as well.
    app_->ClearRecords();
    EXPECT_FALSE(Run("load-types", "-z " + fifo, text));
    int count = 0;
    gWorkspace.project->MainFile(&count);
    EXPECT_EQ(count, 1);
    // The loader itself, asked by another road, gives the same answer.
    EXPECT_EQ(gWorkspace.LoadDeclFile(fifo.c_str(), nullptr, nullptr), nullptr);
    EXPECT_NE(app_->Status().find("Not a regular file"), std::string::npos) << app_->Status();
    EXPECT_EQ(gWorkspace.LoadDeclFile(Path("absent").c_str(), nullptr, nullptr), nullptr);
    EXPECT_NE(app_->Status().find("File not found"), std::string::npos) << app_->Status();
}

} // namespace
