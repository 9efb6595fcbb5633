// Closing the main window: the settings are written, every page view is
// deleted once, and no hook of the engine reaches the destroyed frame.
// Runs in a process of its own (the frame is gone afterwards).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "gui/MainApp.h"
#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "shell/QuarnApp.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TestView.h"

namespace {

TEST(Shutdown, ClosingSavesSettingsAndDeletesEachViewOnce)
{
    TestView::destroyed = 0;
    TestView::destroyedNames.clear();
    for (const char *name : {"P", "Q", "R"}) {
        TestView *view = new TestView(name, Frame().MainNotebook());
        Frame().ShowAsPage(view);
        gWorkspace.RegisterView(view);
    }
    const std::string settings = std::string(std::getenv("HOME")) + "/zavQuarn.ini";
    std::remove(settings.c_str());

    Frame().Close();
    ASSERT_TRUE(RunEventLoopUntil([] { return App().Frame() == nullptr; }));
    EXPECT_EQ(3, TestView::destroyed);
    EXPECT_EQ("P;Q;R;", TestView::destroyedNames);
    for (const char *name : {"P", "Q", "R", "cmd:CommandView"})
        EXPECT_EQ(nullptr, gWorkspace.views->Find(name)) << name;

    std::ifstream file(settings);
    std::stringstream text;
    text << file.rdbuf();
    const std::string written = text.str();
    const size_t frame = written.find("[MainFrame]");
    const size_t quarn = written.find("[ZavQuarn]");
    EXPECT_NE(std::string::npos, frame) << written;
    EXPECT_NE(std::string::npos, quarn) << written;
    EXPECT_LT(frame, quarn);
    EXPECT_NE(std::string::npos, written.find("OldProjects"));

    // The engine carries on without a window: nothing is made or shown.
    gApp->SetStatus(0, "late");
    EXPECT_EQ(nullptr, gApp->OpenView("html", "Late"));
    EXPECT_FALSE(gWorkspace.ExecuteInCommandView(String("nosuch")));
    // The docked views outlive their windows and show nothing more.
    EXPECT_FALSE(gWorkspace.ExecuteInCommandView(String("open /nonexistent/zav/none.exe")));
    EXPECT_TRUE(gWorkspace.ExecuteInCommandView(String((std::string("open ") + ZAV_FIXTURES_DIR + "/elf/prog-i686").c_str())));
    EXPECT_EQ(nullptr, gWorkspace.views->Find("Project")->GetWindow());
    EXPECT_EQ(nullptr, gWorkspace.views->Find("ProcInfo")->GetWindow());
}

} // namespace
