// The window layout in the settings file: what is written, what is read
// back (also from damaged sections), and docked views taking the saved
// places of their panes, as after a restart.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/IniFile.h"
#include "gui/MainFrame.h"
#include "gui/WxText.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TestView.h"

namespace {

std::string SettingsPath() { return std::string(std::getenv("HOME")) + "/layout-test.ini"; }

// The frame is put back where it was, and the docked test views go.
class LayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        position = Frame().GetPosition();
        size = Frame().GetSize();
    }
    void TearDown() override
    {
        while (!docked.empty())
            Undock(docked.back());
        Frame().SetSize(position.x, position.y, size.x, size.y);
    }
    // Reads the settings text into `settings` and loads the layout.
    void Load(const std::string &text)
    {
        {
            std::ofstream file(SettingsPath());
            file << text;
        }
        IniFile settings;
        ASSERT_TRUE(settings.Read(SettingsPath().c_str()));
        Frame().LoadLayout(settings);
    }
    TestView *Dock(const char *name)
    {
        TestView *view = new TestView(name, &Frame());
        Frame().AddView(name, view);
        Frame().DockManager().Update();
        docked.push_back(view);
        return view;
    }
    void Undock(TestView *view)
    {
        docked.erase(std::find(docked.begin(), docked.end(), view));
        wxWindow *window = static_cast<wxWindow *>(view->GetWindow());
        Frame().DockManager().DetachPane(window);
        window->Destroy();
        delete view;
        Frame().DockManager().Update();
    }
    wxAuiPaneInfo &Pane(const char *name) { return Frame().DockManager().GetPane(wxString::FromAscii(name)); }

    wxPoint position;
    wxSize size;
    std::vector<TestView *> docked;
};

TEST_F(LayoutTest, WindowStateKeepsWhatIsAbsentOrOutOfRange)
{
    Frame().SetSize(10, 20, 600, 380);
    Load("[MainFrame]\nx = 100\n[ZavQuarn]\nw = 5\n");
    EXPECT_EQ(wxPoint(100, 20), Frame().GetPosition());
    EXPECT_EQ(wxSize(600, 380), Frame().GetSize());

    Load("[MainFrame]\nw = 700\nh = 500\n");
    EXPECT_EQ(wxPoint(100, 20), Frame().GetPosition());
    EXPECT_EQ(wxSize(700, 500), Frame().GetSize());

    // A damaged size keeps the current one.
    Load("[MainFrame]\nw = 99999999\nh = -7\n");
    EXPECT_EQ(wxSize(700, 500), Frame().GetSize());

    // No section: nothing changes.
    Load("[ZavQuarn]\nx = 3\n");
    EXPECT_EQ(wxPoint(100, 20), Frame().GetPosition());
}

TEST_F(LayoutTest, PaneRecordsFromDamagedSections)
{
    Load("[MainFrame]\npaneCount = 3\npane0 = name=A;dir=4\npane2 = name=C\n");
    ASSERT_EQ(3u, Frame().SavedPanes().size());
    EXPECT_EQ("A", FromWx(Frame().SavedPanes()[0].name));
    EXPECT_EQ(wxAUI_DOCK_LEFT, Frame().SavedPanes()[0].dock_direction);
    EXPECT_EQ("", FromWx(Frame().SavedPanes()[1].name)) << "no key for pane 1";
    EXPECT_EQ("C", FromWx(Frame().SavedPanes()[2].name));

    // Without "paneCount" the records stay.
    Load("[MainFrame]\nx = 0\n");
    EXPECT_EQ(3u, Frame().SavedPanes().size());

    // A huge count makes no more records than the section has lines.
    Load("[MainFrame]\npaneCount = 2000000000\npane0 = name=A\n");
    EXPECT_LE(Frame().SavedPanes().size(), 2u);
    EXPECT_EQ("A", FromWx(Frame().SavedPanes()[0].name));

    // Keys the docking manager does not know, a direction it has not, and
    // a count of 0 or less.
    Load("[MainFrame]\npaneCount = 1\npane0 = name=D;bogus=1;dir=77;=;;caption=x\\;y\n");
    ASSERT_EQ(1u, Frame().SavedPanes().size());
    EXPECT_EQ("D", FromWx(Frame().SavedPanes()[0].name));
    EXPECT_EQ("x;y", FromWx(Frame().SavedPanes()[0].caption));
    EXPECT_EQ(wxAUI_DOCK_BOTTOM, Frame().SavedPanes()[0].dock_direction);
    Load("[MainFrame]\npaneCount = -4\n");
    EXPECT_TRUE(Frame().SavedPanes().empty());
}

TEST_F(LayoutTest, DockedViewTakesTheFirstSavedDescriptionOfItsName)
{
    Load("[MainFrame]\npaneCount = 3\n"
         "pane0 = name=Other;dir=1\n"
         "pane1 = name=TestInfo;caption=Saved;dir=4;bestw=222\n"
         "pane2 = name=TestInfo;dir=2\n");
    Dock("TestInfo");
    EXPECT_EQ(wxAUI_DOCK_LEFT, Pane("TestInfo").dock_direction);
    EXPECT_EQ(222, Pane("TestInfo").best_size.x);
    EXPECT_EQ("Saved", FromWx(Pane("TestInfo").caption));
    EXPECT_EQ(docked.back()->GetWindow(), Pane("TestInfo").window) << "the pane keeps its own window";

    // No description of that name: docked at the bottom.
    Dock("Unsaved");
    EXPECT_EQ(wxAUI_DOCK_BOTTOM, Pane("Unsaved").dock_direction);
}

TEST_F(LayoutTest, SavedLayoutComesBackAfterARestart)
{
    TestView *project = Dock("TestProject");
    TestView *procInfo = Dock("TestInfo");
    Pane("TestInfo").Right().BestSize(250, 120);
    Pane("TestProject").Hide();
    Frame().DockManager().Update();
    Frame().SetSize(50, 60, 720, 480);

    IniFile settings;
    ASSERT_TRUE(settings.OpenWrite(SettingsPath().c_str()));
    Frame().SaveLayout(settings);
    settings.CloseWrite();

    std::ifstream file(SettingsPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    const size_t panes = Frame().DockManager().GetAllPanes().GetCount();
    ASSERT_EQ(7 + panes, lines.size());
    const std::vector<std::string> head = {"[MainFrame]",
                                           "isMaximized = 0",
                                           "x = 50",
                                           "y = 60",
                                           "w = 720",
                                           "h = 480",
                                           "paneCount = " + std::to_string(panes)};
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(head[i], lines[i]);
    EXPECT_EQ(0u, lines[7].find("pane0 = name=InfoNotebook;caption=Info;")) << lines[7];
    EXPECT_EQ(0u, lines[8].find("pane1 = name=MainNotebook;")) << lines[8];
    bool savedProcInfo = false;
    for (const std::string &line : lines)
        savedProcInfo |= line.find("name=TestInfo;") != std::string::npos;
    EXPECT_TRUE(savedProcInfo);

    // The restart: the panes go, the window moves, the file is read again
    // and the views are docked anew.
    Undock(project);
    Undock(procInfo);
    Frame().SetSize(0, 0, 640, 400);
    IniFile reread;
    ASSERT_TRUE(reread.Read(SettingsPath().c_str()));
    Frame().LoadLayout(reread);
    Dock("TestProject");
    Dock("TestInfo");
    EXPECT_EQ(wxPoint(50, 60), Frame().GetPosition());
    EXPECT_EQ(wxSize(720, 480), Frame().GetSize());
    EXPECT_EQ(wxAUI_DOCK_RIGHT, Pane("TestInfo").dock_direction);
    EXPECT_EQ(wxSize(250, 120), Pane("TestInfo").best_size);
    EXPECT_TRUE(Pane("TestInfo").IsShown());
    EXPECT_FALSE(Pane("TestProject").IsShown()) << "a hidden pane comes back hidden";
}

// (A bare X server has no window manager and ignores maximising; the
// maximised layout is checked under one by menus.sh.)

} // namespace
