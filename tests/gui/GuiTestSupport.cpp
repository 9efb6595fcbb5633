// Helpers of the in-process GUI tests.
#include "tests/gui/GuiTestSupport.h"

#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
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

// A nested event loop runs until a one-shot timer ends it, so pending events are dispatched during
// the `ms` milliseconds.
void RunEventLoopFor(int ms)
{
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent &) { loop.Exit(); });
    timer.StartOnce(ms);
    loop.Run();
}

// The condition is polled between 20 ms slices. At the deadline it is tested once more, so a
// condition met in the last slice still counts.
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

// main installs a MainApp as the application instance, so the cast holds.
MainApp &App() { return *static_cast<MainApp *>(wxTheApp); }

MainFrame &Frame() { return *App().Frame(); }

namespace {

class RecordCommand : public Command {
public:
    RecordCommand() : Command("test-record", "Keeps its arguments for the GUI tests.", "") {}
    bool Execute(char *arguments, Workspace &) override
    {
        // A line with no arguments is recorded as an empty string.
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
    // The pointer is moved first, with a pause, so that the window sees it before the click.
    input.MouseMove(window->ClientToScreen(client));
    RunEventLoopFor(50);
    if (twice)
        input.MouseDblClick(button);
    else
        input.MouseClick(button);
    RunEventLoopFor(100);
}

namespace {

// One timer for the whole run (stopped between uses), and what it runs.
wxTimer *gModalTimer = nullptr;
std::function<void(wxDialog *)> gModalAction;
bool gModalActionRan = false;

// The shown modal dialog, if any. GTK's file dialogs are not in the list
// of top-level windows; the main frame's own are asked for directly.
wxDialog *FindModal()
{
    // The frame's own file dialogs are checked first because GTK's file dialogs are not in the
    // top-level window list.
    if (App().Frame())
        for (wxDialog *dialog :
             {static_cast<wxDialog *>(Frame().OpenDialog()), static_cast<wxDialog *>(Frame().SaveProjectDialog()),
              static_cast<wxDialog *>(Frame().SaveDecompiledDialog())})
            if (dialog && dialog->IsModal())
                return dialog;
    // Windows are copied into a vector because top-level children are appended while it is walked.
    // Indexing is used because push_back can invalidate iterators.
    std::vector<wxWindow *> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (size_t i = 0; i < windows.size(); ++i) {
        wxDialog *dialog = dynamic_cast<wxDialog *>(windows[i]);
        if (dialog && dialog->IsModal())
            return dialog;
        for (wxWindow *child : windows[i]->GetChildren())
            if (child->IsTopLevel())
                windows.push_back(child);
    }
    return nullptr;
}

void LookForModal(wxTimerEvent &)
{
    if (wxDialog *dialog = FindModal()) {
        // The timer is stopped before the action runs, so the action is not started again while it
        // runs nested loops or ends the dialog.
        gModalTimer->Stop();
        gModalActionRan = true;
        // The action is copied so that it survives if it calls OnNextModal and replaces
        // gModalAction while running.
        const std::function<void(wxDialog *)> action = gModalAction;
        action(dialog);
    }
}

} // namespace

void OnNextModal(const std::function<void(wxDialog *)> &action)
{
    // One timer is created and bound on the first use and then reused.
    if (!gModalTimer) {
        gModalTimer = new wxTimer;
        gModalTimer->Bind(wxEVT_TIMER, LookForModal);
    }
    gModalActionRan = false;
    gModalAction = action;
    // The timer repeats every 20 ms until LookForModal finds a modal dialog.
    gModalTimer->Start(20);
}

void CancelNextModal()
{
    // The timer is stopped and the action dropped, but the ran flag keeps its value.
    if (gModalTimer)
        gModalTimer->Stop();
    gModalAction = nullptr;
}

bool ModalActionRan() { return gModalActionRan; }

void SendMenu(int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(&Frame());
    // The frame handles the event at once, so this returns only after the handler, including any
    // modal dialog it shows, has finished.
    Frame().ProcessWindowEvent(event);
}
