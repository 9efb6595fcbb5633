// The bounds of the data flow's fixed-point loops: a loop that reaches its
// bound ends the procedure's analysis with AnalysisLimitExceeded naming the
// loop; the bound itself grows with the procedure.
#include <gtest/gtest.h>

#include <string>

#include "ir/AnalysisLimit.h"
#include "tests/decompiler/dataflow/DataFlowTestTools.h"

namespace {

enum { rax = AliasCpu::rax, rcx = AliasCpu::rcx, rdx = AliasCpu::rdx };

// Clears a test's bound override also when an expectation fails.
struct OverrideScope {
    OverrideScope(const char *loop, int64_t limit) { PassLimit::Override(loop, limit); }
    ~OverrideScope() { PassLimit::Override(nullptr, 0); }
};

class DataFlowLimits : public DataFlowTest {};

TEST(PassLimitTest, CountsPassesAndNamesTheLoopItStops)
{
    PassLimit limit("some loop", 2);
    limit.Next();
    limit.Next();
    try {
        limit.Next();
        FAIL() << "a third pass passed a bound of 2";
    } catch (const AnalysisLimitExceeded &error) {
        EXPECT_EQ(std::string(error.what()), "some loop: more than 2 passes");
    }
    EXPECT_GT(PassLimit::ForSize(1000), 1000 * 4);
    EXPECT_GT(PassLimit::ForSize(0), 100);
    EXPECT_EQ(PassLimit::ForSize(-5), PassLimit::ForSize(0));
}

// The propagation at level 9 runs liveness in every round of dead-assignment
// removal: with either loop's bound at 0 the first pass ends it; without an
// override the same procedure settles.
TEST_F(DataFlowLimits, LivenessAndDeadAssignmentRoundsStopAtTheirBounds)
{
    proc.outputRegs = RegSet({rax});
    B({E(Set(R(rcx), C(5))), E(Set(R(rdx), N(kExprAdd, R(rcx), C(1)))), E(Set(R(rax), R(rdx))), E(Ret())});
    for (const char *loop : {"liveness", "dead-assignment rounds"}) {
        SCOPED_TRACE(loop);
        OverrideScope bound(loop, 0);
        try {
            DataFlow::PropagateExpressions(&proc, 9);
            ADD_FAILURE() << "no bound reached";
        } catch (const AnalysisLimitExceeded &error) {
            EXPECT_EQ(std::string(error.what()), std::string(loop) + ": more than 0 passes");
        }
    }
    PassLimit::Override("an unrelated loop", 0);
    EXPECT_NO_THROW(DataFlow::PropagateExpressions(&proc, 9));
    PassLimit::Override(nullptr, 0);
}

} // namespace
