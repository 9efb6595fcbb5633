// Tests of the decompilation commands: the markup removal of the program
// file, "set-opt-level" forms, the options, file names and failures of
// "decompile", its per-procedure exceptions and zero entries, and "zav"
// options, failures, exceptions and switches.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "binfile/BinaryFile.h"
#include "decompiler/DecompileSettings.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "ir/PrintSwitches.h"
#include "ir/ProjectServices.h"
#include "ircore/TempCounter.h"
#include "shell/Command.h"
#include "shell/Hypertext.h"
#include "shell/DecompileCommands.h"
#include "tests/support/RecordingShellTest.h"

namespace {

const std::string kFixtures = ZAV_FIXTURES_DIR;

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<no file>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string &path)
{
    std::ifstream in(path);
    return static_cast<bool>(in);
}

// The project's services, but the debug options throw for the first
// `throwCount` questions: a decompilation then fails part way.
class ThrowingServices : public ProjectServices {
public:
    explicit ThrowingServices(ProjectServices *real) : real_(real) {}
    BinaryFile *MainFile() const override { return real_->MainFile(); }
    Function *FindProcInOtherFiles(const char *name) const override { return real_->FindProcInOtherFiles(name); }
    void RunSection(const char *name) override { real_->RunSection(name); }
    void ShowAnalysisStatus(const char *message) override { real_->ShowAnalysisStatus(message); }
    bool GetDebugOption(const char *, String &) override
    {
        if (throwCount > 0) {
            --throwCount;
            throw std::runtime_error("made to fail");
        }
        return false;
    }
    int throwCount = 0;

private:
    ProjectServices *real_;
};

class DecompileCommandsTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        savedLevel_ = gOptLevel;
        savedOptions_ = gWorkspace.debugOptionsPath.Text();
        dir_ = MakeTempDir("zavdecomp");
        gWorkspace.outputDir.Assign((dir_ + "/").c_str());
    }
    void TearDown() override
    {
        gOptLevel = savedLevel_;
        gWorkspace.debugOptionsPath.Assign(savedOptions_.c_str());
        gShowFrameReport = 0;
        gShowProcHeader = 0;
        gShowBlocks = 0;
        gShowLiveness = 0;
        gWorkspace.markerHeaders = 0;
        RecordingShellTest::TearDown();
    }
    // Runs the command's Execute with the argument text, its output into a
    // string.
    bool Run(const char *command, const std::string &arguments, std::string *text = nullptr)
    {
        Command *c = Command::Find(command);
        EXPECT_NE(c, nullptr) << command;
        if (!c)
            return false;
        String out("");
        TStream *saved = gWorkspace.output;
        gWorkspace.output = &out;
        std::string buffer = arguments;
        const bool ok = c->Execute(&buffer[0], gWorkspace);
        gWorkspace.output = saved;
        if (text)
            *text = out.Text();
        return ok;
    }
    bool Open(const std::string &path)
    {
        return gWorkspace.ExecuteLine(("open " + path).c_str(), nullptr) && gWorkspace.project->MainFile();
    }
    // The text "zav" left in its view.
    std::string ZavView()
    {
        ViewRecord *record = app_->RecordOf("dec:Decompile");
        return record ? record->text : "";
    }

    int32_t savedLevel_ = 9;
    std::string savedOptions_;
    std::string dir_;
};

TEST(StripLinkMarkupTest, LinksLeaveTheirTextAndDoubledAtIsOneAt)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"@zav main@main@()", "main()"},
        {"plain text\n", "plain text\n"},
        // "@@" is one "@" everywhere: in text, in a link's command and in
        // its visible text.
        {"\"a@@b.c\"", "\"a@b.c\""},
        {"@zav 0x00401000@_WinMain@@16@(", "_WinMain@16("},
        {"@zav a@@b@x@@y@ end", "x@y end"},
        // An "@" without a second one on its line stays.
        {"x @ y\nz", "x @ y\nz"},
        // The visible text ends at a line end or the end of the text.
        {"@cmd@visible\nnext", "visible\nnext"},
        {"@cmd@visible", "visible"},
        // A command that runs to the end of the text ends it.
        {"tail @cmd", "tail "},
        {"", ""},
    };
    for (const auto &c : cases) {
        std::string out;
        StripLinkMarkup(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST_F(DecompileCommandsTest, SetOptLevelForms)
{
    const struct {
        const char *arguments;
        int32_t before;
        int32_t after;
    } cases[] = {
        {"", 9, 9},      // reports only
        {"3", 9, 3},
        {"-2", 5, 5},    // negative: unchanged
        {"abc", 7, 0},   // not a number: 0
        {"0x10", 1, 16}, // C number rules
        {"010", 1, 8},
    };
    for (const auto &c : cases) {
        gOptLevel = c.before;
        std::string text;
        EXPECT_TRUE(Run("set-opt-level", c.arguments, &text));
        EXPECT_EQ(gOptLevel, c.after) << c.arguments;
        EXPECT_EQ(text, std::to_string(c.after) + "\n") << c.arguments;
    }
}

TEST_F(DecompileCommandsTest, DecompileOptionsAndFileNames)
{
    std::string text;
    // No name left after the options.
    for (const char *arguments : {"", "-d", "-O 3", "-L "}) {
        EXPECT_FALSE(Run("decompile", arguments, &text)) << arguments;
        EXPECT_EQ(text, "Missing file name.\n");
    }
    EXPECT_EQ(gStatementAddresses, 0);

    // Dry run: no file, true, an empty progress text.
    EXPECT_TRUE(Run("decompile", "-d dry.c", &text));
    EXPECT_FALSE(FileExists(dir_ + "/dry.c"));
    EXPECT_NE(app_->Status().find("status 2: \n"), std::string::npos) << app_->Status();

    // A relative name goes into the output directory; "-O" stays for
    // later runs; "-L" lasts one run.
    gOptLevel = 9;
    EXPECT_TRUE(Run("decompile", "-O 3 -L rel.c", &text));
    EXPECT_EQ(gOptLevel, 3);
    EXPECT_EQ(gStatementAddresses, 0);
    const std::string written = ReadFile(dir_ + "/rel.c");
    EXPECT_EQ(written.rfind("// Generated by Zav Quarn 4 - build May 25 2012\n\n// Statistics:\n", 0), 0u) << written;
    EXPECT_NE(written.find("\nTotal time: "), std::string::npos);

    // An absolute name is used as it is.
    const std::string absolute = dir_ + "/abs.c";
    EXPECT_TRUE(Run("decompile", absolute, &text));
    EXPECT_TRUE(FileExists(absolute));

    EXPECT_FALSE(Run("decompile", dir_ + "/missing/dir/x.c", &text));
    EXPECT_EQ(text, "Cannot open output file.\n");
}

TEST_F(DecompileCommandsTest, DecompileSkipsZeroEntriesAndSurvivesExceptions)
{
    ASSERT_TRUE(Open(kFixtures + "/elf/prog-i686"));
    BinaryFile *file = gWorkspace.project->MainFile();
    ProcList *procs = ProcList::ForFile(file->symbols);
    ASSERT_GE(procs->Count(), 2);
    // An entry at address zero is skipped and still counted.
    ASSERT_NE(procs->AddProc(Address()), nullptr);
    const int count = procs->Count();

    ThrowingServices services(gWorkspace.project);
    services.throwCount = 1;
    ProjectServices *saved = SetProjectServices(&services);
    const bool ok = Run("decompile", "out.c");
    SetProjectServices(saved);
    ASSERT_TRUE(ok);

    const std::string text = ReadFile(dir_ + "/out.c");
    String second;
    procs->At(1)->Entry().ToString(second);
    // The first procedure with an address is the second of the list; it
    // fails, the next one prints.
    const std::string failed = "////// Exception Decompiling 2/" + std::to_string(count) + ": " + second.Text() + "  //////\n";
    EXPECT_NE(text.find(failed), std::string::npos) << text;
    EXPECT_EQ(text.find("Decompiling 1/"), std::string::npos);
    EXPECT_NE(text.find(procs->At(2)->NameText()), std::string::npos) << text;
    EXPECT_EQ(gCurrentProc, nullptr);
    String last;
    procs->At(count - 1)->Entry().ToString(last);
    EXPECT_NE(app_->Status().find("Decompiling " + std::to_string(count) + "/" + std::to_string(count) + ": " +
                                  last.Text()),
              std::string::npos);
}

// Every ELF and PE program fixture decompiles at level 1 into a file with
// the header, one procedure per entry with an address (a body, or a line
// saying its code is not decoded: 64-bit SPARC has no decoder), the
// statistics and the total time.
TEST_F(DecompileCommandsTest, EveryProgramFixtureDecompiles)
{
    const char *fixtures[] = {
        "elf/at-sign-x86_64", "elf/calls-i686.o",  "elf/lib-i686.so",      "elf/prog-arm",
        "elf/prog-armbe.o",   "elf/prog-i686",     "elf/prog-m68k",        "elf/prog-mips",
        "elf/prog-mipsel",    "elf/prog-ppc",      "elf/prog-sparc64",     "elf/prog-x86_64",
        "elf/static-sparc",   "elf/switch-i686",   "elf/switch-x86_64",    "pe/hello32.exe",
        "pe/hello32-signed.exe", "pe/hello32-stripped.exe", "pe/hello64.exe", "pe/tables32.exe",
        "pe/tables64.exe",    "pe/testdll32.dll",  "pe/testdll64.dll",
    };
    for (const char *fixture : fixtures) {
        SCOPED_TRACE(fixture);
        ASSERT_TRUE(Open(kFixtures + "/" + fixture));
        const ProcList *procs = ProcList::ForFile(gWorkspace.project->MainFile()->symbols);
        int withAddress = 0;
        for (int i = 0; i < procs->Count(); ++i)
            withAddress += procs->At(i)->Entry().IsZero() ? 0 : 1;
        ASSERT_TRUE(Run("decompile", "-O 1 all.c"));
        const std::string text = ReadFile(dir_ + "/all.c");
        EXPECT_EQ(text.rfind("// Generated by Zav Quarn 4 - build May 25 2012\n\n", 0), 0u);
        int bodies = 0;
        for (size_t at = text.find("\n}\n\n"); at != std::string::npos; at = text.find("\n}\n\n", at + 1))
            ++bodies;
        for (size_t at = text.find(" code is not decoded\n\n"); at != std::string::npos;
             at = text.find(" code is not decoded\n\n", at + 1))
            ++bodies;
        EXPECT_EQ(bodies, withAddress);
        EXPECT_EQ(text.find("////// Exception"), std::string::npos);
        EXPECT_EQ(text.find("@zav "), std::string::npos) << "no link markup is left";
        const size_t statistics = text.find("// Statistics:\n");
        ASSERT_NE(statistics, std::string::npos);
        const size_t total = text.find("\nTotal time: ", statistics);
        ASSERT_NE(total, std::string::npos);
        EXPECT_EQ(text.find('\n', total + 1), text.size() - 1) << "the total time ends the file";
    }
}

// The level of a run: "-O", the debug option "level" over it, level 0 for
// a negative one, and a note in the text when the level asked for is above
// the steps built. The temporary counter and the current procedure come
// back as they were.
TEST_F(DecompileCommandsTest, LevelsDebugOptionAndRestoredGlobals)
{
    ASSERT_TRUE(Open(kFixtures + "/elf/prog-i686"));
    Proc *helper = nullptr;
    const ProcList *procs = ProcList::ForFile(gWorkspace.project->MainFile()->symbols);
    for (int i = 0; i < procs->Count(); ++i)
        if (std::string(procs->At(i)->NameText()) == "helper")
            helper = procs->At(i);
    ASSERT_NE(helper, nullptr);
    gWorkspace.debugOptionsPath.Assign((dir_ + "/none.txt").c_str());
    gTempCounter = 77;

    const struct {
        const char *line;
        int32_t ran;
    } cases[] = {
        {"zav -O 0 helper", 0},
        {"zav -O -3 helper", 0},
        {"zav -O 1 helper", 1},
        {"zav -O 3 helper", 3},
        {"zav -O 5 helper", 5},
        {"zav -O 6 helper", 6},
        {"zav -O 9 helper", 9},
    };
    for (const auto &c : cases) {
        app_->ClearRecords();
        ASSERT_TRUE(gWorkspace.ExecuteLine(c.line, nullptr)) << c.line;
        EXPECT_EQ(helper->ranLevel, c.ran) << c.line;
        const std::string text = ZavView();
        // Every level is built: no level note.
        EXPECT_EQ(text.find("// Decompiled at level"), std::string::npos) << text;
        // Level 0 makes locals of its temporaries and leaves calls as
        // addresses; level 1 names the callee and returns its result; from
        // level 3 the result register's webs are temporaries.
        EXPECT_EQ(text.find("return __eax;") != std::string::npos, c.ran >= 1 && c.ran < 3) << text;
    }
    EXPECT_EQ(gTempCounter, 77);
    EXPECT_EQ(gCurrentProc, nullptr);

    // The debug option overrides the level asked for.
    std::ofstream(dir_ + "/options.txt") << "[info]\nlevel = 0\n";
    gWorkspace.debugOptionsPath.Assign((dir_ + "/options.txt").c_str());
    ASSERT_TRUE(gWorkspace.ExecuteLine("zav -O 1 helper", nullptr));
    EXPECT_EQ(helper->ranLevel, 0);
    gTempCounter = 0;
}

// "-L" puts each statement's address before it in the file, for that run
// only.
TEST_F(DecompileCommandsTest, StatementAddressesForOneRun)
{
    ASSERT_TRUE(Open(kFixtures + "/elf/prog-i686"));
    ASSERT_TRUE(Run("decompile", "-L -O 1 lines.c"));
    const std::string text = ReadFile(dir_ + "/lines.c");
    // The first statement left in main once its stack realignment has gone.
    EXPECT_NE(text.find("\nL0x080483DA:\t"), std::string::npos) << text.substr(0, 2000);
    app_->ClearRecords();
    ASSERT_TRUE(gWorkspace.ExecuteLine("zav -O 1 main", nullptr));
    EXPECT_EQ(ZavView().find("L0x080483DA:\t"), std::string::npos);
}

TEST_F(DecompileCommandsTest, ZavFailures)
{
    std::string text;
    EXPECT_FALSE(Run("zav", "main", &text));
    EXPECT_EQ(text, "No active file.\nOpen a file before using this command.\n");
    ASSERT_TRUE(Open(kFixtures + "/elf/prog-i686"));
    const struct {
        const char *arguments;
        const char *line;
    } cases[] = {
        {"", "Address or procedure name required.\n"},
        {"-vb", "Address or procedure name required.\n"},
        {"no_such_name", "No such function.\n"},
        {"-a 1", "No procedure at that address.\n"},
        {"1", "No procedure at that address.\n"}, // a digit starts an address
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(Run("zav", c.arguments, &text)) << c.arguments;
        EXPECT_EQ(text, c.line) << c.arguments;
    }
}

// The liveness annotation shows each statement's sets: they outlive the
// decompilation until the procedure is decompiled again.
TEST_F(DecompileCommandsTest, LivenessAnnotationShowsTheSets)
{
    ASSERT_TRUE(Open(kFixtures + "/elf/prog-i686"));
    for (const char *level : {"3", "9"}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(gWorkspace.ExecuteLine((std::string("zav -vl -O ") + level + " main").c_str(), nullptr));
        const std::string view = ZavView();
        // Every statement the data flow saw shows its three sets (the
        // conditions made afterwards have none).
        int annotated = 0;
        for (size_t at = 0; (at = view.find("   /* uses: ", at)) != std::string::npos; ++at)
            ++annotated;
        EXPECT_GT(annotated, 5) << view;
        EXPECT_NE(view.find("; defs: "), std::string::npos);
        EXPECT_NE(view.find("; liveout: "), std::string::npos);
    }
}

TEST_F(DecompileCommandsTest, ZavSwitchesLevelAndException)
{
    ASSERT_TRUE(Open(kFixtures + "/elf/prog-i686"));
    gOptLevel = 9;
    ASSERT_TRUE(gWorkspace.ExecuteLine("zav -vblf -O 3 main", nullptr));
    EXPECT_EQ(gShowBlocks, 1);
    EXPECT_EQ(gShowLiveness, 1);
    EXPECT_EQ(gShowFrameReport, 1);
    EXPECT_EQ(gShowProcHeader, 0);
    EXPECT_EQ(gOptLevel, 3);
    // The next "zav" clears all but the frame report.
    ASSERT_TRUE(gWorkspace.ExecuteLine("zav main", nullptr));
    EXPECT_EQ(gShowBlocks, 0);
    EXPECT_EQ(gShowLiveness, 0);
    EXPECT_EQ(gShowFrameReport, 1);

    // A failing decompilation shows its exception line; the next one prints.
    ThrowingServices services(gWorkspace.project);
    services.throwCount = 1;
    ProjectServices *saved = SetProjectServices(&services);
    app_->ClearRecords();
    const bool failed = gWorkspace.ExecuteLine("zav main", nullptr);
    const std::string text = ZavView();
    app_->ClearRecords();
    const bool next = gWorkspace.ExecuteLine("zav main", nullptr);
    const std::string after = ZavView();
    SetProjectServices(saved);
    EXPECT_TRUE(failed);
    EXPECT_NE(text.find("////// Exception 0x"), std::string::npos) << text;
    EXPECT_EQ(gCurrentProc, nullptr);
    EXPECT_TRUE(next);
    EXPECT_EQ(after.find("Exception"), std::string::npos) << after;
    EXPECT_NE(after.find("main"), std::string::npos) << after;
}

} // namespace

// Struct locals that take in the int locals of their members' slots (made
// by the frame inference, or declared by the debug information when two
// scopes share a slot): every procedure decompiles twice, then again after
// the file is closed and opened, with the same text each time (a local
// taken into a struct was deleted with the type analysis while the
// procedure still listed it).
TEST_F(DecompileCommandsTest, StructLocalsSurviveRepeatedDecompilation)
{
    for (const char *fixture : {"absorb/absorb-i686-O0.elf", "absorb/absorb-m68k-O0.elf",
                                "absorb/absorb-i686-O2.elf", "absorb/absorb-m68k-O2.elf"}) {
        SCOPED_TRACE(fixture);
        const std::string path = kFixtures + "/" + fixture;
        ASSERT_TRUE(Open(path));
        std::string texts[3];
        for (int run = 0; run < 3; ++run) {
            if (run == 2) {
                ASSERT_TRUE(gWorkspace.ExecuteLine("close", nullptr));
                ASSERT_TRUE(Open(path));
            }
            ASSERT_TRUE(Run("decompile", "-O 9 absorb.c"));
            texts[run] = ReadFile(dir_ + "/absorb.c");
            // Times differ between runs.
            texts[run] = texts[run].substr(0, texts[run].find("// Statistics:"));
            EXPECT_EQ(texts[run].find("////// Exception"), std::string::npos) << texts[run];
        }
        EXPECT_EQ(texts[1], texts[0]);
        EXPECT_EQ(texts[2], texts[0]);
        app_->ClearRecords();
        ASSERT_TRUE(gWorkspace.ExecuteLine("zav -O 9 make", nullptr));
        ASSERT_TRUE(gWorkspace.ExecuteLine("zav -O 9 make", nullptr));
        EXPECT_NE(ZavView().find("make("), std::string::npos) << ZavView();
        ASSERT_TRUE(gWorkspace.ExecuteLine("close", nullptr));
    }
}
