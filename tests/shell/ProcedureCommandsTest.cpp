// Tests of the procedure list rows, the call tree walk and the replay of
// "proc-range": hand-made procedure graphs for the shapes a real program
// rarely has (frameless flag, graphs whose tree outgrows any text), and the
// call-tree fixture for the ranges that a saved project gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "ircore/BitSet.h"
#include "shell/ListView.h"
#include "shell/ProcedureCommands.h"
#include "tests/support/RecordingShellTest.h"

namespace {

// A list view that keeps its rows.
class RowView : public ListView {
public:
    RowView() : ListView("rows") {}
    ListView &Append(const char *text) override
    {
        rows.push_back(text);
        return *this;
    }
    std::vector<std::string> rows;
};

// Procedures at 0x1000, 0x1010, ... made through a ProcList, deleted with it.
class ProcGraph {
public:
    explicit ProcGraph(int count)
    {
        for (int i = 0; i < count; ++i)
            list_->AddProc(Address(0x1000 + 0x10 * i));
    }
    ~ProcGraph() { ProcList::Destroy(list_); }
    Proc *operator[](int i) const { return list_->At(i); }
    const ProcList &List() const { return *list_; }
    // from calls to.
    void Call(int from, int to)
    {
        (*this)[from]->callees.AppendOnce((*this)[to]);
        (*this)[to]->callers.AppendOnce((*this)[from]);
    }

private:
    ProcList *list_ = new ProcList;
};

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int Cells(const std::string &row)
{
    int cells = 1;
    for (char c : row)
        cells += c == '\t';
    return cells;
}

TEST(ProcListRows, NumberedFromZeroWithFrameAndCalleePopCells)
{
    ProcGraph graph(3);
    graph[1]->flags = kProcFrameless;
    graph[2]->flags = kProcCalleePops;
    graph[2]->paramStackSize = 12;
    graph[2]->returnPopBytes = 12;
    graph[2]->codeSize = 0x20;
    graph.Call(0, 2);
    RowView view;
    FillProcList(view, graph.List());
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[0], "0\t0x00001000\t0\t0\t1\t0\t0\tN\t0\t0");
    EXPECT_EQ(view.rows[1], "1\t0x00001010\t0\t0\t0\t0\t0\tY\t0\t0");
    EXPECT_EQ(view.rows[2], "2\t0x00001020\t32\t1\t0\t0\t0\tN\t0\t12");
    for (const std::string &row : view.rows)
        EXPECT_EQ(Cells(row), 10) << row;
    // Each row refers to its procedure by entry address.
    ASSERT_EQ(view.rowData.Count(), 3);
    EXPECT_EQ(ProcListRowAddress(view.rowData.At(2)), Address(0x1020));
}

TEST(CallTree, RecursionSharedCalleesAndDeepIndentation)
{
    // 0 -> 1 -> 2 -> 1 (a cycle back up the path), 1 -> 1 (itself),
    // 0 -> 3 -> 2 (2 shared by 1 and 3).
    ProcGraph graph(4);
    graph.Call(0, 1);
    graph.Call(1, 1);
    graph.Call(1, 2);
    graph.Call(2, 1);
    graph.Call(0, 3);
    graph.Call(3, 2);
    std::string text;
    EXPECT_FALSE(AppendCallTree(graph.List(), text));
    EXPECT_EQ(text, "@zav 0x00001000@0x00001000@()\n"
                    "    @zav 0x00001010@0x00001010@()\n"
                    "        @zav 0x00001020@0x00001020@()\n"
                    "    @zav 0x00001030@0x00001030@()\n"
                    "        @zav 0x00001020@0x00001020@()\n"
                    "            @zav 0x00001010@0x00001010@()\n");

    // A chain of 70: 4 blanks a level up to level 63, 256 from level 64 on.
    ProcGraph chain(70);
    for (int i = 0; i + 1 < 70; ++i)
        chain.Call(i, i + 1);
    text.clear();
    AppendCallTree(chain.List(), text);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 70u);
    const struct {
        int depth;
        size_t blanks;
    } cases[] = {{0, 0}, {1, 4}, {63, 252}, {64, 256}, {65, 256}, {69, 256}};
    for (const auto &c : cases) {
        const std::string &line = lines[c.depth];
        EXPECT_EQ(line.find_first_not_of(' '), c.blanks) << c.depth;
    }

    // Procedures no procedure without callers reaches are roots of their
    // own, in list order, once nothing printed before reaches them: 1 and
    // 2 call each other, 3 is called only by 2; 0 has no callers.
    ProcGraph cycle(4);
    cycle.Call(1, 2);
    cycle.Call(2, 1);
    cycle.Call(2, 3);
    text.clear();
    EXPECT_FALSE(AppendCallTree(cycle.List(), text));
    EXPECT_EQ(text, "@zav 0x00001000@0x00001000@()\n"
                    "@zav 0x00001010@0x00001010@()\n"
                    "    @zav 0x00001020@0x00001020@()\n"
                    "        @zav 0x00001030@0x00001030@()\n");
}

TEST(CallTree, SharedCalleesDeepEnoughToExplodeAreCutAtTheBound)
{
    // Level k has two procedures, each calling both of level k + 1: the full
    // tree of 40 levels has 2^41 lines.
    const int levels = 40;
    ProcGraph graph(1 + 2 * levels);
    for (int k = 0; k < levels; ++k)
        for (int from = k == 0 ? 0 : 2 * k - 1; from <= (k == 0 ? 0 : 2 * k); ++from) {
            graph.Call(from, 2 * k + 1);
            graph.Call(from, 2 * k + 2);
        }
    std::string text;
    EXPECT_TRUE(AppendCallTree(graph.List(), text, 1000));
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines.back(), "// The call tree was cut here, after 1000 lines.");
    // Within the bound the walk is the full tree's: down the first callees.
    EXPECT_EQ(lines[40].find_first_not_of(' '), 160u);

    // At the command's own bound.
    text.clear();
    EXPECT_TRUE(AppendCallTree(graph.List(), text));
    const size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_LE(count, kMaxCallTreeLines + 1);
    EXPECT_LE(text.size(), kMaxCallTreeBytes + 64);
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              "// The call tree was cut here, after " + std::to_string(count - 1) + " lines.\n");
}

class ProcRangeTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        AddCommandView();
    }
    Proc *ProcAt(uint64_t address) { return gWorkspace.project->fileAnalyzer.FindProc(Address(address)); }
    bool Run(const std::string &line) { return gWorkspace.ExecuteLine(String(line.c_str()), nullptr); }
};

TEST_F(ProcRangeTest, ProcInfoListsEmptyRegisterSetsByTitleAlone)
{
    ProcGraph graph(1);
    Proc *proc = graph[0];
    proc->savedRegs = new BitSet(8);
    proc->inputRegs = new BitSet(8);
    proc->inputRegs->Set(3);
    proc->inputRegs->Set(0);
    proc->flags = kProcCalleePops | kProcFrameless;
    proc->paramStackSize = 8;
    proc->returnPopBytes = 8;
    ShowProcInfo(proc, gWorkspace);
    ViewRecord *record = app_->RecordOf("list:ProcInfo");
    ASSERT_NE(record, nullptr);
    for (const char *row : {"row: Dealloc on ret\\t8\n", "row: Has Dealloc on Ret\nrow: Frameless\n",
                            "row: Saved Registers\\t\nrow: Input Registers\\tr0, r3\nrow: Register nodes\\t       0\n"})
        EXPECT_NE(record->text.find(row), std::string::npos) << row << "\n" << record->text;
}

const std::string kFixture = (ZAV_SOURCE_DIR + "/tests/fixtures/calltree/calltree-i686");
const uint64_t kShared = 0x0804956e;
const uint64_t kLeft = 0x0804957b;

TEST_F(ProcRangeTest, RangesComeBackFromTheSavedProject)
{
    const std::string dir = MakeTempDir("zavprocrange");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(Run(std::string("open ") + kFixture));
    ASSERT_NE(ProcAt(kShared), nullptr);
    ASSERT_TRUE(Run("proc-range -i-8+4 -l-0x20+16 shared"));
    ASSERT_TRUE(Run("proc-range -z -o-4+4 left"));
    ASSERT_TRUE(Run("save-project " + dir + "/p.zpj"));
    ASSERT_TRUE(Run("close"));
    ASSERT_TRUE(Run("load-project " + dir + "/p.zpj"));

    Proc *shared = ProcAt(kShared);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->inputRange.set, 1);
    EXPECT_EQ(shared->inputRange.offset, -8);
    EXPECT_EQ(shared->inputRange.length, 4);
    EXPECT_EQ(shared->localsRange.set, 1);
    EXPECT_EQ(shared->localsRange.offset, -32);
    EXPECT_EQ(shared->localsRange.length, 16);
    EXPECT_EQ(shared->outputRange.set, 0);
    // "-z" recorded nothing: nothing comes back for "left".
    Proc *left = ProcAt(kLeft);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->outputRange.set, 0);
}

} // namespace
