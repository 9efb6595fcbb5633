// Helpers of the in-process GUI tests.
#include "tests/gui/GuiTestSupport.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include "gui/MainApp.h"
#include "gui/MainFrame.h"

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
