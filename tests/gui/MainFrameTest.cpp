// The main window: its panes, the status fields that the timer keeps
// showing, the idle handler that runs one queued line at a time, and the
// view factories.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include "foundation/ReportError.h"
#include "gui/CmdView.h"
#include "gui/EditLine.h"
#include "gui/MainApp.h"
#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/WxText.h"
#include "shell/Command.h"
#include "shell/QuarnApp.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

std::string Field(int field) { return FromWx(Frame().GetStatusBar()->GetStatusText(field)); }

TEST(MainFrame, WindowAndPanes)
{
    EXPECT_EQ("ZavQuarn", FromWx(Frame().GetTitle()));
    EXPECT_TRUE(Frame().IsShown());
    EXPECT_EQ(4, Frame().GetStatusBar()->GetFieldsCount());
    ASSERT_EQ(1, Frame().InfoNotebook()->Count());
    EXPECT_EQ("Command", FromWx(Frame().InfoNotebook()->GetPageText(0)));
    EXPECT_EQ("cmd:CommandView", FromWx(Frame().InfoNotebook()->NameAt(0)));
    EXPECT_EQ(static_cast<BaseView *>(Frame().CommandConsole()), gWorkspace.GetCommandView());

    EXPECT_TRUE(Frame().IsPaneShown("no such pane"));
    EXPECT_TRUE(Frame().IsPaneShown("InfoNotebook"));
    Frame().DockManager().GetPane(wxString::FromAscii("InfoNotebook")).Hide();
    Frame().DockManager().Update();
    EXPECT_FALSE(Frame().IsPaneShown("InfoNotebook"));
    EXPECT_FALSE(gApp->IsViewShown("InfoNotebook"));
    Frame().ShowPane("cmd:CommandView", "InfoNotebook");
    EXPECT_TRUE(Frame().IsPaneShown("InfoNotebook"));
    RunEventLoopFor(100);
    wxWindow *focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus && focus->GetParent() == Frame().CommandConsole()->GetWindow())
        << "the console's input line has the focus";
}

TEST(MainFrame, TypesNotYetShownAreUnknown)
{
    ResetReportedErrors();
    for (const char *type : {"cmd", "prj", "nosuch", "", "HTML", "lis"}) {
        EXPECT_EQ(nullptr, gApp->OpenView(type, "X")) << type;
        EXPECT_STREQ("Unknown view type!", LastReportedError());
        ResetReportedErrors();
        if (std::string(type) == "prj")
            continue; // a pane only
        EXPECT_EQ(nullptr, gApp->CreateView(type, "X")) << type;
        EXPECT_STREQ("Unknown view type!", LastReportedError());
    }
    // Every page type of a command has its window now: "hd" writes into
    // its own page, not into its caller's stream.
    String caller;
    gWorkspace.ExecuteLine("hd -l 1 0", &caller);
    EXPECT_TRUE(caller.IsEmpty()) << caller.Text();
    EXPECT_NE(nullptr, Frame().MainNotebook()->FindPage("HexDump"));
}

TEST(MainFrame, StatusFieldsStayAfterTimerTicks)
{
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String((std::string("open ") + ZAV_FIXTURES_DIR + "/elf/prog-i686").c_str())));
    EXPECT_NE(std::string::npos, Field(2).find(" Procs, ")) << Field(2);
    EXPECT_EQ(0u, Field(3).find("Elapsed time: ")) << Field(3);
    const std::string two = Field(2), three = Field(3);
    // Something else writes there; the next ticks put the texts back.
    Frame().SetStatusText(wxString::FromAscii("other"), 2);
    Frame().SetStatusText(wxString::FromAscii("other"), 3);
    RunEventLoopFor(350);
    EXPECT_EQ(two, Field(2));
    EXPECT_EQ(three, Field(3));

    // The same text twice is shown each time; fields outside the bar are
    // not shown (and assert nothing).
    gApp->SetStatus(1, "same");
    Frame().SetStatusText(wxEmptyString, 1);
    gApp->SetStatus(1, "same");
    EXPECT_EQ("same", Field(1));
    gApp->SetStatus(4, "fifth");
    EXPECT_STREQ("fifth", App().StatusText(4));
    gApp->SetStatus(9, "ninth");
    gApp->SetStatus(-1, "none");
    EXPECT_STREQ("", App().StatusText(9));
}

TEST(MainFrame, IdleRunsOneQueuedLineEach)
{
    while (!gWorkspace.pendingCommands.IsEmpty())
        gWorkspace.RunNextQueuedCommand();
    for (const char *line : {"# one", "# two", "# three"})
        gWorkspace.QueueCommand(String(line));
    for (int remaining = 2; remaining >= 0; --remaining) {
        wxIdleEvent idle;
        Frame().ProcessWindowEvent(idle);
        EXPECT_EQ(remaining, gWorkspace.pendingCommands.Count());
    }
}

// "test-progress": a long command that reports progress every 20 ms for
// a second and counts the paints of a window invalidated at its start.
class ProgressCommand : public Command {
public:
    ProgressCommand() : Command("test-progress", "Reports progress for a second.", "") {}
    bool Execute(char *, Workspace &) override
    {
        paints = 0;
        painted->Refresh();
        // Input that comes meanwhile waits for the command.
        EXPECT_EQ(0, std::system("xdotool key z"));
        for (int i = 0; i < 50; ++i) {
            AppSetStatus(1, ("step " + std::to_string(i)).c_str());
            wxMilliSleep(20);
        }
        inputAtEnd = FromWx(Frame().CommandConsole()->Console()->Input()->GetValue());
        pendingAtEnd = gWorkspace.pendingCommands.Count();
        return true;
    }
    wxWindow *painted = nullptr;
    int paints = 0;
    int pendingAtEnd = -1;
    std::string inputAtEnd;
};

TEST(MainFrame, TheWindowIsRepaintedWhileACommandReportsProgress)
{
    static ProgressCommand *progress = new ProgressCommand; // commands live as long as the program
    wxFrame *other = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("painted"), wxPoint(50, 50), wxSize(200, 100));
    other->Bind(wxEVT_PAINT, [](wxPaintEvent &event) {
        wxPaintDC dc(static_cast<wxWindow *>(event.GetEventObject()));
        ++progress->paints;
    });
    other->Show();
    RunEventLoopFor(200);
    progress->painted = other;
    // A queued line and a key wait; the window is painted meanwhile.
    while (!gWorkspace.pendingCommands.IsEmpty())
        gWorkspace.RunNextQueuedCommand();
    Frame().CommandConsole()->Console()->Input()->SetFocus();
    RunEventLoopFor(100);
    Frame().CommandConsole()->Console()->Input()->Clear();
    // Run from the idle handler, as a clicked link's command is.
    progress->pendingAtEnd = -1;
    gWorkspace.QueueCommand(String("test-progress"));
    gWorkspace.QueueCommand(String("# later"));
    ASSERT_TRUE(RunEventLoopUntil([] { return progress->pendingAtEnd >= 0; }, 20000));
    EXPECT_GT(progress->paints, 0);
    EXPECT_EQ(1, progress->pendingAtEnd) << "the queued line waits for the command";
    EXPECT_EQ("", progress->inputAtEnd) << "the key waits too";
    EXPECT_EQ("step 49", Field(1));
    RunEventLoopFor(300);
    EXPECT_EQ(0, gWorkspace.pendingCommands.Count());
    EXPECT_EQ("z", FromWx(Frame().CommandConsole()->Console()->Input()->GetValue()));
    Frame().CommandConsole()->Console()->Input()->Clear();
    other->Destroy();
    RunEventLoopFor(100);
}

} // namespace
