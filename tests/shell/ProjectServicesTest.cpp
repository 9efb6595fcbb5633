// Tests of the workspace services: debug options, the trace log they open,
// recent projects and their settings file, the welcome page, the status
// fields and loading declaration files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "binfile/BinaryFile.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/ProcList.h"
#include "foundation/Trace.h"
#include "shell/Project.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingShellTest.h"

namespace {

// Creates or truncates the file; binary mode keeps a "\r\n" exactly as written, which the debug
// option test relies on.
void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Reads the whole file as raw bytes, so line endings come back unchanged for byte-exact
// comparison.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a fresh temporary directory, a debug options path pointing into it and an empty
// recent project list. TearDown closes the trace log and restores the saved options path, so every
// later test sees the default again.
class ServicesTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        dir_ = MakeTempDir("zavsvc");
        ASSERT_FALSE(dir_.empty());
        // Saved before the reassignment so the first test can check the default and TearDown can
        // restore it.
        savedOptions_ = gWorkspace.debugOptionsPath.Text();
        gWorkspace.debugOptionsPath.Assign(Path("zav.txt").c_str());
        ClearRecent();
    }
    void TearDown() override
    {
        // Closing the log here means no later test writes into a log file opened in this test's
        // temporary directory.
        gWorkspace.project->SetTraceLog(nullptr);
        gWorkspace.debugOptionsPath.Assign(savedOptions_.c_str());
        ClearRecent();
        RecordingShellTest::TearDown();
    }
    static void ClearRecent()
    {
        // Each slot is deleted and nulled through the reference, so Recent() shows "(none)" for it
        // and a second ClearRecent never deletes the same string twice.
        for (String *&text : gWorkspace.recentProjects) {
            delete text;
            text = nullptr;
        }
        gWorkspace.recentProjectCount = 0;
    }
    std::string Path(const char *name) const { return dir_ + "/" + name; }
    static std::string Recent(int i)
    {
        return gWorkspace.recentProjects[i] ? gWorkspace.recentProjects[i]->Text() : "(none)";
    }

    std::string dir_;
    std::string savedOptions_;
};

TEST_F(ServicesTest, DefaultDebugOptionsPathAndAbsoluteDirectories)
{
    // The default options path is an absolute one, and the support and output directories both
    // start with '/'.
    EXPECT_EQ(savedOptions_, "/temp/zav.txt");
    EXPECT_EQ(gWorkspace.supportDir.Text()[0], '/');
    EXPECT_EQ(gWorkspace.outputDir.Text()[0], '/');
}

TEST_F(ServicesTest, DebugOptionsAreReadAfreshAtEveryQuery)
{
    String value;
    // With no options file every lookup fails, and GetDebugInt falls back to 0.
    EXPECT_FALSE(gWorkspace.GetDebugOption("trace", value)); // no file
    EXPECT_EQ(gWorkspace.GetDebugInt("level"), 0);
    WriteFile(Path("zav.txt"), "[other]\nlevel=5\n");
    EXPECT_EQ(gWorkspace.GetDebugInt("level"), 0); // no section "info"
    // Values are read only from the "info" section. Blanks around '=' are skipped, trailing
    // non-digits are ignored ("7abc" gives 7), and a "\r\n" ending still parses.
    WriteFile(Path("zav.txt"), "[info]\nlevel = 7abc\ndumpD2=1\r\n");
    EXPECT_EQ(gWorkspace.GetDebugInt("level"), 7);
    EXPECT_EQ(gWorkspace.GetDebugInt("dumpD2"), 1);
    EXPECT_EQ(gWorkspace.GetDebugInt("missing"), 0);
    WriteFile(Path("zav.txt"), "[info]\nlevel = x\n");
    // A value with no leading digit counts as 0.
    EXPECT_EQ(gWorkspace.GetDebugInt("level"), 0);
    // A rewrite of the same size at once after a query, then the file
    // removed.
    WriteFile(Path("zav.txt"), "[info]\nlevel=1\n");
    EXPECT_EQ(gWorkspace.GetDebugInt("level"), 1);
    WriteFile(Path("zav.txt"), "[info]\nlevel=2\n");
    // The same size, written right after the last query: reading 2 here shows the value is not
    // kept from the previous read.
    EXPECT_EQ(gWorkspace.GetDebugInt("level"), 2);
    std::remove(Path("zav.txt").c_str());
    // Once the file is removed, every value falls back to 0 again.
    EXPECT_EQ(gWorkspace.GetDebugInt("level"), 0);
}

TEST_F(ServicesTest, TraceOptionSwitchesTracingOnAndReplacesTheLog)
{
    // With no options file, opening the trace log leaves tracing off.
    gWorkspace.OpenTraceLog();
    EXPECT_FALSE(IsTracing());
    WriteFile(Path("zav.txt"), "[info]\ntrace=" + Path("one.log") + "\n");
    gWorkspace.OpenTraceLog();
    ASSERT_TRUE(IsTracing());
    Trace("first\n");
    WriteFile(Path("zav.txt"), "[info]\ntrace=" + Path("two.log") + "\n");
    // Reopening under a new name closes the first log, so each file holds only the lines traced
    // while it was open.
    gWorkspace.OpenTraceLog();
    Trace("second\n");
    EXPECT_EQ(ReadFile(Path("one.log")), "first\n");
    EXPECT_EQ(ReadFile(Path("two.log")), "second\n");
}

TEST_F(ServicesTest, RecentProjects)
{
    // Adding a name already in the list does not add it again, and "a" keeps its slot ahead of
    // "b".
    gWorkspace.AddRecentProject("a");
    gWorkspace.AddRecentProject("b");
    gWorkspace.AddRecentProject("a");
    ASSERT_EQ(gWorkspace.recentProjectCount, 2);
    EXPECT_EQ(Recent(0), "a");
    EXPECT_EQ(Recent(1), "b");
    // Nine more names make eleven, but the list holds ten. The oldest, at slot 0, is dropped, and
    // the newest, p8, lands in slot 9.
    for (int i = 0; i < 9; ++i)
        gWorkspace.AddRecentProject(("p" + std::to_string(i)).c_str());
    ASSERT_EQ(gWorkspace.recentProjectCount, 10);
    EXPECT_EQ(Recent(0), "b"); // "a" was the oldest
    EXPECT_EQ(Recent(9), "p8");
}

TEST_F(ServicesTest, RecentProjectsFromAndToTheSettingsFile)
{
    const char *home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    // The config directory follows HOME, so the settings file is looked for in the temporary
    // directory.
    setenv("HOME", dir_.c_str(), 1);
    String configDir;
    Workspace::GetConfigDir(configDir);
    EXPECT_EQ(std::string(configDir.Text()), dir_);

    // OldProjects claims 25 and twelve project lines follow, yet only the first ten are loaded, in
    // file order.
    std::string ini = "[ZavQuarn]\nOldProjects=25\n";
    for (int i = 1; i <= 12; ++i)
        ini += "project" + std::to_string(i) + "=/p/" + std::to_string(i) + ".zpj\n";
    WriteFile(Path("zavQuarn.ini"), ini);
    gWorkspace.LoadRecentProjects();
    ASSERT_EQ(gWorkspace.recentProjectCount, 10);
    EXPECT_EQ(Recent(0), "/p/1.zpj");
    EXPECT_EQ(Recent(9), "/p/10.zpj");

    // Saving writes the real count, 10, not the 25 that was read, with "key = value" spacing.
    ASSERT_TRUE(gWorkspace.settings.OpenWrite(Path("saved.ini").c_str()));
    gWorkspace.SaveRecentProjects();
    gWorkspace.settings.CloseWrite();
    const std::string saved = ReadFile(Path("saved.ini"));
    EXPECT_EQ(saved.find("[ZavQuarn]\nOldProjects = 10\nproject1 = /p/1.zpj\n"), 0u) << saved;

    // A negative count loads no projects.
    WriteFile(Path("zavQuarn.ini"), "[ZavQuarn]\nOldProjects=-3\n");
    gWorkspace.LoadRecentProjects();
    EXPECT_EQ(gWorkspace.recentProjectCount, 0);
    gWorkspace.AddRecentProject("kept");
    // A missing settings file leaves the list as it was.
    setenv("HOME", Path("nowhere").c_str(), 1);
    gWorkspace.LoadRecentProjects();
    EXPECT_EQ(gWorkspace.recentProjectCount, 1);

    // Restores HOME exactly, unsetting it when it was absent, so later tests see the environment
    // they started with.
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(ServicesTest, WelcomePageLinks)
{
    String page;
    // With no recent projects the page has no recent-work part.
    gWorkspace.WriteWelcomePage(page);
    EXPECT_EQ(std::string(page.Text()).find("You recently worked"), std::string::npos);
    gWorkspace.AddRecentProject("/w/a.zpj.bak");
    gWorkspace.AddRecentProject("/w/prog.exe");
    gWorkspace.AddRecentProject(("/" + std::string(600, 'x')).c_str()); // too long for a link
    String withRecent;
    gWorkspace.WriteWelcomePage(withRecent);
    const std::string text = withRecent.Text();
    // The project file name links to load-project and the executable to open. The 601-character
    // name gets no link and its text does not appear at all.
    EXPECT_NE(text.find("<a href=\"load-project /w/a.zpj.bak\">/w/a.zpj.bak</a><br>\n"), std::string::npos);
    EXPECT_NE(text.find("<a href=\"open /w/prog.exe\">/w/prog.exe</a><br>\n"), std::string::npos);
    EXPECT_EQ(text.find("xxxxxxxxxx"), std::string::npos);
}

TEST_F(ServicesTest, StatusFields)
{
    // Each refresh writes fields 2 and 3. Given a message, ShowAnalysisStatus first writes it to
    // field 1, and ShowElapsed puts its own text in field 2 in place of the counts.
    gWorkspace.StartTimer();
    gWorkspace.ShowAnalysisStatus("Matching signatures...");
    gWorkspace.ShowAnalysisStatus();
    gWorkspace.ShowElapsed("Decompiling 1/2: main");
    EXPECT_EQ(app_->Status(), "status 1: Matching signatures...\n"
                              "status 2: 0 Procs, 0 Labels, 0 Branches, 0 / 0 kB covered\n"
                              "status 3: Elapsed time: 0 sec.\n"
                              "status 2: 0 Procs, 0 Labels, 0 Branches, 0 / 0 kB covered\n"
                              "status 3: Elapsed time: 0 sec.\n"
                              "status 2: Decompiling 1/2: main\n"
                              "status 3: Elapsed time: 0 sec.\n");
}

TEST_F(ServicesTest, StatusCountsProceduresLabelsAndBranches)
{
    gWorkspace.StartTimer();
    BinaryFile *file = new BinaryFile("counted");
    gWorkspace.project->AddFile(file);
    // ForFile gives the procedure list for the file's symbols, and its two procedures are the ones
    // counted as "2 Procs".
    ProcList *procs = ProcList::ForFile(file->symbols);
    procs->AddProc(Address(0x10));
    procs->AddProc(Address(0x20));
    {
        // The counts come from the project's own analyzer.
        FileAnalyzer other;
        CodeWalker &walker = gWorkspace.project->fileAnalyzer.walker;
        for (uint64_t a : {0x10, 0x20, 0x30})
            walker.InsertLabel(walker.NewLabel(Address(a), kWalkLabelCode));
        WalkBranch *ret = walker.NewBranch(Address(0x14), Address(0x15), kWalkReturn);
        walker.branches.Insert(ret->from, ret);
        gWorkspace.ShowAnalysisStatus();
    }
    gWorkspace.project->Clear();
    EXPECT_EQ(app_->Status(), "status 2: 2 Procs, 3 Labels, 1 Branches, 0 / 0 kB covered\n"
                              "status 3: Elapsed time: 0 sec.\n");
}

TEST_F(ServicesTest, StatusTextsFollowEveryChangeOfTheirNumbers)
{
    // Repeated refreshes show the same texts; each change of a count or of
    // the elapsed second shows at the next refresh, and so does a return
    // to an earlier value.
    gWorkspace.StartTimer();
    BinaryFile *file = new BinaryFile("counted");
    gWorkspace.project->AddFile(file);
    ProcList *procs = ProcList::ForFile(file->symbols);
    gWorkspace.ShowAnalysisStatus();
    procs->AddProc(Address(0x10));
    gWorkspace.ShowAnalysisStatus();
    // Moving the start time three seconds back makes the elapsed field read 3 without waiting.
    // Adding them back returns it to 0, and that earlier value shows again.
    gWorkspace.startTime -= 3;
    gWorkspace.ShowAnalysisStatus();
    gWorkspace.ShowElapsed("step");
    gWorkspace.startTime += 3;
    // Clearing the project drops the file and its procedure, so the count shows 0 again.
    gWorkspace.project->Clear();
    gWorkspace.ShowAnalysisStatus();
    EXPECT_EQ(app_->Status(), "status 2: 0 Procs, 0 Labels, 0 Branches, 0 / 0 kB covered\n"
                              "status 3: Elapsed time: 0 sec.\n"
                              "status 2: 1 Procs, 0 Labels, 0 Branches, 0 / 0 kB covered\n"
                              "status 3: Elapsed time: 0 sec.\n"
                              "status 2: 1 Procs, 0 Labels, 0 Branches, 0 / 0 kB covered\n"
                              "status 3: Elapsed time: 3 sec.\n"
                              "status 2: step\n"
                              "status 3: Elapsed time: 3 sec.\n"
                              "status 2: 0 Procs, 0 Labels, 0 Branches, 0 / 0 kB covered\n"
                              "status 3: Elapsed time: 0 sec.\n");
}

TEST_F(ServicesTest, LoadDeclFileReportsAMissingFile)
{
    // A missing declaration file gives null and a message on status field 0.
    EXPECT_EQ(gWorkspace.LoadDeclFile(Path("none.h").c_str(), nullptr), nullptr);
    EXPECT_EQ(app_->Status(), "status 0: File not found\n");
}

} // namespace
