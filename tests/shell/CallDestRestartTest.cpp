// An indirect call that the data flow resolves, end to end on the i686
// fixture tests/fixtures/calldest: the first "zav" records the call's
// destination in the "CallDest" section and runs the pipeline a second
// time; a second "zav" neither records nor restarts; the next analysis of
// the file replays the line, and the walker makes the destination a
// procedure.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "binfile/BinaryFile.h"
#include "decompiler/DecompileSettings.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "foundation/Address.h"
#include "shell/Project.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingShellTest.h"

namespace {

const std::string kFixture = std::string(ZAV_FIXTURES_DIR) + "/calldest/calldest-i686";
// call eax at 0x0804840C; eax holds 0x080483F0, a function no symbol names.
const uint64_t kCallSite = 0x0804840C;
const uint64_t kDestination = 0x080483F0;

class CallDestRestartTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        savedLevel_ = gOptLevel;
        dir_ = MakeTempDir("zavcalldest");
        gWorkspace.outputDir.Assign((dir_ + "/").c_str());
    }
    void TearDown() override
    {
        gWorkspace.ExecuteLine("trace", nullptr);
        gOptLevel = savedLevel_;
        RecordingShellTest::TearDown();
    }

    // The lines of the project's "CallDest" section.
    static std::vector<std::string> CallDestLines()
    {
        std::vector<std::string> lines;
        if (CommandSection *section = gWorkspace.project->FindSection("CallDest"))
            for (const String *line : section->lines)
                lines.push_back(line->Text());
        return lines;
    }
    // How many times the pipeline ran its steps during one command: the
    // idiom step's trace heading, counted in a trace log of its own.
    int PipelineRuns(const std::string &command)
    {
        const std::string log = dir_ + "/trace-" + std::to_string(++traces_) + ".txt";
        EXPECT_TRUE(gWorkspace.ExecuteLine(("trace " + log).c_str(), nullptr));
        EXPECT_TRUE(gWorkspace.ExecuteLine(command.c_str(), nullptr)) << command;
        EXPECT_TRUE(gWorkspace.ExecuteLine("trace", nullptr));
        std::ifstream in(log);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        int runs = 0;
        for (size_t at = all.find("------- Translate Idioms --------"); at != std::string::npos;
             at = all.find("------- Translate Idioms --------", at + 1))
            ++runs;
        return runs;
    }
    static Proc *ProcAt(uint64_t address)
    {
        BinaryFile *file = gWorkspace.project->MainFile();
        return file ? ProcList::ForFile(file->symbols)->FindByAddress(Address(address)) : nullptr;
    }

    int32_t savedLevel_ = 9;
    std::string dir_;
    int traces_ = 0;
};

TEST_F(CallDestRestartTest, ResolvedCallIsRecordedOnceAndLearnedByTheNextAnalysis)
{
    ASSERT_TRUE(gWorkspace.ExecuteLine(("open " + kFixture).c_str(), nullptr));
    ASSERT_NE(gWorkspace.project->MainFile(), nullptr);
    EXPECT_EQ(ProcAt(kDestination), nullptr) << "nothing calls the function directly";
    EXPECT_TRUE(CallDestLines().empty());

    // Uncoloring makes eax's value a temporary written once; the
    // single-assignment step turns the callee into its constant.
    EXPECT_EQ(PipelineRuns("zav -O 3 through_pointer"), 2) << "one restart";
    const std::vector<std::string> recorded{"add-proc-dest -z 0x0804840C 0x080483F0"};
    EXPECT_EQ(CallDestLines(), recorded);
    const IndirectJump *jump =
        gWorkspace.project->MainFile()->symbols.indirectJumps.FindJump(Address(kCallSite));
    ASSERT_NE(jump, nullptr);
    EXPECT_TRUE(jump->HasTarget(Address(kDestination)));

    EXPECT_EQ(PipelineRuns("zav -O 4 through_pointer"), 1) << "known destination: no restart";
    EXPECT_EQ(CallDestLines(), recorded);

    // The next analysis replays the section: the walker reaches the
    // destination as a procedure, and the call no longer restarts.
    ASSERT_TRUE(gWorkspace.ExecuteLine(("open -z " + kFixture).c_str(), nullptr));
    EXPECT_NE(ProcAt(kDestination), nullptr);
    EXPECT_EQ(PipelineRuns("zav -O 3 through_pointer"), 1);
    EXPECT_EQ(CallDestLines(), recorded);
}

} // namespace
