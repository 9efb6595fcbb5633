// Writing a long page of linked lines into a hypertext window grows with
// the page, not with its square. Run alone (its own CTest entry, serial):
// the best of three timings of each size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/WxHyperTextView.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Seconds to write `count` lines with one link each, as a command does:
// the page started, written line by line and refreshed.
double WritePage(WxHyperTextView *view, int count)
{
    char line[128];
    const auto start = std::chrono::steady_clock::now();
    view->Begin();
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%5d:   @hd -o 0x%x@%08x@   00000080    0x%08x    -R-X   .text", i,
                      i * 16, i * 16, 0x401000 + i * 16);
        view->WriteLine(line);
    }
    view->Refresh();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    RunEventLoopFor(50);
    return took.count();
}

double BestOfThree(WxHyperTextView *view, int count)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run)
        best = std::min(best, WritePage(view, count));
    return best;
}

TEST(HyperTextSpeed, LongPagesGrowLinearly)
{
    BaseView *made = gWorkspace.OpenView("htxt:SpeedTest");
    gWorkspace.RegisterView(made);
    WxHyperTextView *view = dynamic_cast<WxHyperTextView *>(made);
    ASSERT_NE(nullptr, view);
    Frame().MainNotebook()->SelectPage(view);
    RunEventLoopFor(100);

    const double small = BestOfThree(view, 5000);
    const double large = BestOfThree(view, 40000);
    EXPECT_EQ(40000u, view->Window()->Links().size());
    std::printf("5,000 lines: %.3f s, 40,000 lines: %.3f s, ratio %.1f\n", small, large, large / small);
    EXPECT_LT(large, 16 * small);
    delete view;
}

} // namespace
