// A page far longer than the toolkit's text buffer can take (a call tree
// of 100,000 lines) is shown at once and the window keeps answering: the
// text control holds a slice of the page around what is on screen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/WxHyperTextView.h"
#include "gui/WxText.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Line `i` of a call tree as "calltree" writes it: indented by depth, a
// link to the procedure and its address in a comment.
std::string TreeLine(int i)
{
    char line[256];
    const unsigned address = 0x401000u + 16u * static_cast<unsigned>(i);
    std::snprintf(line, sizeof line, "%*s@zav 0x%08X@proc_%d@()  // 0x%08X\n", 4 * (i % 40), "", address, i,
                  address);
    return line;
}

// The same line as the window shows it.
std::string ShownLine(int i)
{
    char line[256];
    const unsigned address = 0x401000u + 16u * static_cast<unsigned>(i);
    std::snprintf(line, sizeof line, "%*sproc_%d()  // 0x%08X", 4 * (i % 40), "", i, address);
    return line;
}

// The command of the link on the window's line `line` (of the slice).
std::string LinkOnLine(HyperTextWindow *window, long line)
{
    for (const HyperLink &link : window->Links())
        if (link.line == line)
            return link.command.Text();
    return "";
}

// The page line at the window's top.
long TopPageLine(HyperTextWindow *window)
{
    long column = 0, line = 0;
    window->HitTest(wxPoint(1, 1), &column, &line);
    return window->SliceFirstLine() + line;
}

// Whether the page line is on screen; the toolkit scrolls once it has
// laid the text out, so this waits for it (10 s at most).
bool ShowsPageLine(HyperTextWindow *window, long line)
{
    return RunEventLoopUntil(
        [&] {
            const long top = TopPageLine(window);
            const long visible = window->GetClientSize().GetHeight() / window->LineHeight();
            return top <= line && line < top + visible;
        },
        10000);
}

class LargePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        BaseView *made = gWorkspace.OpenView("htxt:Large Page");
        gWorkspace.RegisterView(made);
        view = dynamic_cast<WxHyperTextView *>(made);
        ASSERT_NE(nullptr, view);
        window = view->Window();
        Frame().MainNotebook()->SelectPage(view);
        RunEventLoopFor(100);
    }
    void TearDown() override { delete view; }

    WxHyperTextView *view = nullptr;
    HyperTextWindow *window = nullptr;
};

TEST_F(LargePage, ACallTreeOf100000LinesShowsAtOnceAndTheWindowAnswers)
{
    const int kLines = 100000;
    std::string page;
    for (int i = 0; i < kLines; ++i)
        page += TreeLine(i);

    // Written as "calltree" writes it: a new page, the whole text at once.
    const Clock::time_point start = Clock::now();
    view->Begin();
    view->Assign(page.c_str());
    view->Refresh();
    RunEventLoopUntil([&] { return !window->Updating(); }, 60000);
    const double shown = SecondsSince(start);
    RunEventLoopFor(300);
    std::printf("100,000 call-tree lines shown in %.2f s\n", shown);
    EXPECT_LT(shown, 30.0) << "5 s on an idle machine without sanitizers";

    ASSERT_TRUE(window->Windowed());
    EXPECT_EQ(kLines + 1, window->PageLineCount()) << "the last line is the empty one after the last line end";
    EXPECT_EQ(0, window->SliceFirstLine());
    EXPECT_LE(window->SliceLineCount(), HyperTextWindow::kSliceLines);
    EXPECT_EQ(ShownLine(0), FromWx(window->GetLineText(0)));
    EXPECT_EQ(ShownLine(1), FromWx(window->GetLineText(1)));
    EXPECT_EQ("zav 0x00401000", LinkOnLine(window, 0));
    EXPECT_EQ(0, TopPageLine(window));

    // A real key: Ctrl+End goes to the end of the page, past the slice.
    window->SetFocus();
    RunEventLoopFor(100);
    const Clock::time_point keyed = Clock::now();
    ASSERT_EQ(0, std::system("xdotool key ctrl+End"));
    const bool answered = RunEventLoopUntil([&] { return window->SliceFirstLine() > 0; }, 30000);
    std::printf("Ctrl+End answered in %.2f s\n", SecondsSince(keyed));
    ASSERT_TRUE(answered);
    EXPECT_EQ(ShownLine(kLines - 1), FromWx(window->GetLineText(kLines - 1 - window->SliceFirstLine())));

    // Scrolling near an end of the slice moves the slice; the line at the
    // top stays on screen, its link the page's.
    window->ShowPageLine(50000);
    ASSERT_TRUE(ShowsPageLine(window, 50000));
    EXPECT_EQ(ShownLine(50000), FromWx(window->GetLineText(50000 - window->SliceFirstLine())));
    EXPECT_EQ("zav 0x004C4500", LinkOnLine(window, 50000 - window->SliceFirstLine()));
    const long sliceFirst = window->SliceFirstLine();
    const long nearEnd = window->SliceLineCount() - 5;
    window->ShowPosition(window->XYToPosition(0, nearEnd));
    ASSERT_TRUE(ShowsPageLine(window, sliceFirst + nearEnd));
    const long scrolledTop = TopPageLine(window);
    // The scrolling may still move on after the line comes into view (a
    // loaded machine delivers its events late): the top is read once it
    // has settled.
    RunEventLoopFor(500);
    long top = TopPageLine(window);
    // The window's slice timer follows a top line that stayed put, and may
    // have done so while the scrolling settled: then the toolkit may still
    // show the new slice's first line, and following that by hand would
    // pull the slice back. The line it followed is the scrolled-to top.
    if (window->SliceFirstLine() == sliceFirst)
        window->FollowScrolling();
    else
        top = scrolledTop;
    EXPECT_GT(window->SliceFirstLine(), sliceFirst);
    EXPECT_TRUE(ShowsPageLine(window, top));

    // A new page in the same window is an ordinary one again.
    view->Begin();
    view->Assign("@zav 0x401000@main@()\n");
    view->Refresh();
    EXPECT_FALSE(window->Windowed());
    EXPECT_EQ("main()\n", FromWx(window->GetValue()));
}

TEST_F(LargePage, APageWrittenLineByLineBecomesWindowedWithAllItsLines)
{
    const int kLines = HyperTextWindow::kMaxControlLines + 5000;
    view->Begin();
    for (int i = 0; i < kLines; ++i)
        view->Write(TreeLine(i).c_str());
    view->Refresh();
    RunEventLoopFor(300);
    ASSERT_TRUE(window->Windowed());
    EXPECT_EQ(kLines + 1, window->PageLineCount());
    EXPECT_EQ(0, TopPageLine(window)) << "a page written anew shows its start";
    EXPECT_EQ(ShownLine(0), FromWx(window->GetLineText(0)));
    // The lines written before and after the page became windowed.
    for (int line : {10, kLines - 10}) {
        window->ShowPageLine(line);
        RunEventLoopFor(100);
        EXPECT_EQ(ShownLine(line), FromWx(window->GetLineText(line - window->SliceFirstLine())))
            << line << " slice " << window->SliceFirstLine() << "+" << window->SliceLineCount() << " control "
            << window->GetNumberOfLines();
        char command[32];
        std::snprintf(command, sizeof command, "zav 0x%08X", 0x401000u + 16u * static_cast<unsigned>(line));
        EXPECT_EQ(command, LinkOnLine(window, line - window->SliceFirstLine())) << line;
    }
}

} // namespace
