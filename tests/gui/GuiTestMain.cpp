// Main of the in-process GUI tests: the real application object starts
// the window under the test's X server, the tests drive it, and the frame
// is closed at the end the way the user closes it. A toolkit assertion
// fails the run at once instead of opening a dialog.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "gui/MainApp.h"
#include "gui/MainFrame.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

void FailOnAssert(const wxString &file, int line, const wxString &function, const wxString &condition,
                  const wxString &message)
{
    std::fprintf(stderr, "wx assertion failed: %s:%d %s: %s %s\n", static_cast<const char *>(file.utf8_str()),
                 line, static_cast<const char *>(function.utf8_str()),
                 static_cast<const char *>(condition.utf8_str()), static_cast<const char *>(message.utf8_str()));
    std::fflush(stderr);
    std::abort();
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxSetAssertHandler(FailOnAssert);
    MainApp *app = new MainApp;
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "the toolkit did not start\n");
        return 2;
    }
    if (!app->CallOnInit()) {
        std::fprintf(stderr, "the application did not start\n");
        return 2;
    }
    RunEventLoopFor(200);
    const int result = RUN_ALL_TESTS();
    if (app->Frame())
        app->Frame()->Close(true);
    RunEventLoopFor(100);
    app->OnExit();
    wxEntryCleanup();
    return result;
}
