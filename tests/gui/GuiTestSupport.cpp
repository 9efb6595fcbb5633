// Helpers of the in-process GUI tests.
#include "tests/gui/GuiTestSupport.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include <wx/uiaction.h>

#include "gui/CmdView.h"
#include "gui/MainApp.h"
#include "gui/MainFrame.h"
#include "gui/WxText.h"
#include "shell/Command.h"
#include "shell/Workspace.h"

void RunEventLoopFor(int ms)
{
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent &) { loop.Exit(); });
    timer.StartOnce(ms);
    loop.Run();
}

bool RunEventLoopUntil(const std::function<bool()> &done, int ms)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() >= ms)
            return done();
        RunEventLoopFor(20);
    }
    return true;
}

MainApp &App() { return *static_cast<MainApp *>(wxTheApp); }

MainFrame &Frame() { return *App().Frame(); }

namespace {

class RecordCommand : public Command {
public:
    RecordCommand() : Command("test-record", "Keeps its arguments for the GUI tests.", "") {}
    bool Execute(char *arguments, Workspace &) override
    {
        record.lines.emplace_back(arguments ? arguments : "");
        return true;
    }
    RecordedLines record;
};

} // namespace

RecordedLines &TestRecord()
{
    // Commands live as long as the program: the list keeps them.
    static RecordCommand *command = new RecordCommand;
    return command->record;
}

std::string ConsoleText()
{
    return FromWx(Frame().CommandConsole()->Console()->Output()->GetValue());
}

void ClickAt(wxWindow *window, const wxPoint &client, int button, bool twice)
{
    wxUIActionSimulator input;
    input.MouseMove(window->ClientToScreen(client));
    RunEventLoopFor(50);
    if (twice)
        input.MouseDblClick(button);
    else
        input.MouseClick(button);
    RunEventLoopFor(100);
}
