// Batch decompilation at its limits: a procedure that reaches a bound of
// its analysis (the structuring loops, 16-bit block numbers) becomes an
// exception line while the others are written; the discovery loop of the
// whole-file analysis stops at its bound and says so; and decompiling every
// procedure again and again holds no more memory than the first time.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "decompiler/ProcList.h"
#include "foundation/GlobalAllocator.h"
#include "foundation/String.h"
#include "ir/AnalysisLimit.h"
#include "shell/Command.h"
#include "tests/support/RecordingShellTest.h"

namespace {

const std::string kFixtures = ZAV_FIXTURES_DIR;

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountOf(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Clears a test's bound override also when an expectation fails.
struct OverrideScope {
    OverrideScope(const char *loop, int64_t limit) { PassLimit::Override(loop, limit); }
    ~OverrideScope() { PassLimit::Override(nullptr, 0); }
};

class BatchLimitsTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        dir_ = MakeTempDir("zavbatch");
        gWorkspace.outputDir.Assign((dir_ + "/").c_str());
    }
    bool Line(const std::string &line) { return gWorkspace.ExecuteLine(line.c_str(), nullptr); }
    // "decompile" into NAME in the temporary directory; the file's text.
    std::string Decompile(const char *name)
    {
        EXPECT_TRUE(Line(std::string("decompile -O 9 ") + name));
        return ReadFile(dir_ + "/" + name);
    }
    ProcList *Procs() { return ProcList::ForFile(gWorkspace.project->MainFile()->symbols); }
    // Decompiles every procedure of the fixture forwards, backwards and
    // forwards again, expecting each text the same every time.
    void ExpectSameTextInAnyOrder(const char *fixture);

    std::string dir_;
};

// With the bound of the pipeline's restarts or of a structuring loop at 0
// every procedure fails with an exception line and the run goes on to the
// statistics and the total time; with the bounds as they are no procedure
// fails.
TEST_F(BatchLimitsTest, PipelineBoundsTurnProceduresIntoExceptionLines)
{
    ASSERT_TRUE(Line("open " + kFixtures + "/elf/switch-i686"));
    const int count = Procs()->Count();
    ASSERT_GT(count, 3);
    for (const char *loop : {"pipeline restarts", "structuring merge passes", "structuring scope walk"}) {
        SCOPED_TRACE(loop);
        OverrideScope bound(loop, 0);
        const std::string text = Decompile("limited.c");
        EXPECT_EQ(CountOf(text, "////// Exception Decompiling "), count);
        EXPECT_EQ(CountOf(text, "\n}\n"), 0) << text;
        EXPECT_NE(text.find("\nTotal time: "), std::string::npos);

        // The exception names the loop.
        Proc *proc = Procs()->At(0);
        try {
            proc->Decompile(gWorkspace.project->MainFile(), 9);
            ADD_FAILURE() << "no bound reached";
        } catch (const AnalysisLimitExceeded &error) {
            EXPECT_EQ(std::string(error.what()), std::string(loop) + ": more than 0 passes");
        }
        proc->FreeAnalysis();
    }
    const std::string text = Decompile("whole.c");
    EXPECT_EQ(CountOf(text, "////// Exception"), 0);
    EXPECT_EQ(CountOf(text, "\n}\n"), count);
}

// A raw x86 image of 65,536 "je" to the next instruction and a "ret": one
// procedure of more blocks than 16-bit block numbers can tell apart. It is
// refused with an exception rather than decompiled with wrapped numbers.
TEST_F(BatchLimitsTest, ProcedureOfMoreBlocksThanBlockNumbersFails)
{
    const int jumps = 65536;
    const std::string image = dir_ + "/blocks.bin";
    {
        std::ofstream out(image, std::ios::binary);
        for (int i = 0; i < jumps; ++i)
            out.write("\x74\x00", 2);
        out.put('\xc3');
    }
    // Described by a project, so that the image is analysed once.
    const std::string project = dir_ + "/blocks.zpj";
    {
        std::ofstream out(project);
        out << "Files {\nopen -z " << image << "\n}\n\nPatches {\n  At RawFile {\n    def-cpu -z x86\n"
            << "    def-segment -z -o 0 -l " << 2 * jumps + 1 << " -a 0x10000 -t rx -text\n  }\n"
            << "  At CodeLabels {\n    add-proc -z 0x10000 big\n  }\n}\n";
    }
    ASSERT_TRUE(Line("load-project " + project));
    Proc *proc = gWorkspace.project->fileAnalyzer.FindProc(Address(0x10000));
    ASSERT_NE(proc, nullptr);
    try {
        proc->Decompile(gWorkspace.project->MainFile(), 9);
        ADD_FAILURE() << "decompiled with wrapped block numbers";
    } catch (const AnalysisLimitExceeded &error) {
        EXPECT_EQ(std::string(error.what()), "more than 65535 blocks");
    }
    proc->FreeAnalysis();
}

// A program whose jump tables restart the walk needs more than one round of
// the discovery loop: with a bound of one round the analysis stops, says
// so and still completes; the procedures found so far are there.
TEST_F(BatchLimitsTest, DiscoveryLoopStopsAtItsBound)
{
    FileAnalyzer &analyzer = gWorkspace.project->fileAnalyzer;
    ASSERT_TRUE(Line("open " + kFixtures + "/elf/switch-i686"));
    ASSERT_GT(analyzer.rounds, 1);
    EXPECT_EQ(app_->Status().find("Discovery stopped"), std::string::npos);

    analyzer.maxRounds = 1;
    const bool opened = Line("open " + kFixtures + "/elf/switch-i686");
    analyzer.maxRounds = FileAnalyzer::kMaxDiscoveryRounds;
    ASSERT_TRUE(opened);
    EXPECT_EQ(analyzer.rounds, 1);
    const std::string &status = app_->Status();
    const size_t stopped = status.find("Discovery stopped after 1 rounds.");
    ASSERT_NE(stopped, std::string::npos) << status;
    EXPECT_NE(status.find("File analysis complete.", stopped), std::string::npos);
    EXPECT_GT(Procs()->Count(), 0);
}

// Decompiling and printing every procedure of a program, as "decompile"
// does, four times over: once the first rounds have made what stays (names,
// types, the variables the procedures keep), later rounds hold no more
// memory of the tracking allocator than the second left. Tracking stays on
// for the whole test: a block made while it is on must not be released
// after it is off.
TEST_F(BatchLimitsTest, RepeatedDecompilationHoldsNoMoreMemory)
{
    struct TrackingScope {
        TrackingScope() { gTrackAllocations = 1; }
        ~TrackingScope() { gTrackAllocations = 0; }
    } tracking;
    for (const char *fixture : {"elf/switch-i686", "elf/prog-ppc", "pe/hello32.exe"}) {
        SCOPED_TRACE(fixture);
        ASSERT_TRUE(Line("open " + kFixtures + "/" + fixture));
        BinaryFile *file = gWorkspace.project->MainFile();
        ProcList *procs = Procs();
        ASSERT_GT(procs->Count(), 3);
        int64_t live[4] = {};
        for (int64_t &after : live) {
            for (int i = 0; i < procs->Count(); ++i) {
                Proc *proc = procs->At(i);
                String text;
                proc->Decompile(file, 9);
                PrepareOutput(*proc, proc->Analysis());
                proc->Print(text);
                proc->FreeAnalysis();
            }
            after = TrackedAllocationBytes();
        }
        EXPECT_EQ(live[2], live[1]);
        EXPECT_EQ(live[3], live[1]);
    }
}

// The text of a procedure depends on the program alone, not on what the
// session decompiled before: every procedure decompiled in address order,
// then backwards, then in order again prints the same text each time (a
// type one decompilation infers for a global, a declared variable or its
// own parameters is no type another one starts from; the bytes copy_big's
// "ret $4" releases, which its own run finds, are no fact main's
// decompilation after it reads).
TEST_F(BatchLimitsTest, DecompiledTextDependsNeitherOnOrderNorOnRepetition)
{
    for (const char *fixture : {"pe/hello32.exe", "x86/prog-i686"})
        ExpectSameTextInAnyOrder(fixture);
}

void BatchLimitsTest::ExpectSameTextInAnyOrder(const char *fixture)
{
    SCOPED_TRACE(fixture);
    ASSERT_TRUE(Line("open " + kFixtures + "/" + fixture));
    BinaryFile *file = gWorkspace.project->MainFile();
    ProcList *procs = Procs();
    const int count = procs->Count();
    ASSERT_GT(count, 10);
    auto text = [file](Proc *proc) {
        String printed;
        try {
            proc->Decompile(file, 9);
            PrepareOutput(*proc, proc->Analysis());
            proc->Print(printed);
        } catch (const std::exception &error) {
            printed.Assign(error.what());
        }
        proc->FreeAnalysis();
        return std::string(printed.Text());
    };
    std::vector<std::string> first;
    for (int i = 0; i < count; ++i)
        first.push_back(text(procs->At(i)));
    for (int i = count - 1; i >= 0; --i)
        EXPECT_EQ(text(procs->At(i)), first[static_cast<size_t>(i)]) << "backwards: " << procs->At(i)->NameText();
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(text(procs->At(i)), first[static_cast<size_t>(i)]) << "again: " << procs->At(i)->NameText();
}

} // namespace
