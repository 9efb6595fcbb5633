// The main window's menus: the menu bar and its accelerators, the command
// lines the items run, the file dialogs that ask for their paths, and the
// items that act on panes and pages.
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "gui/CmdView.h"
#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/WxText.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TestView.h"

namespace {

const std::string kFixture = (ZAV_FIXTURES_DIR + "/elf/prog-i686");

std::string Home() { return std::getenv("HOME"); }

bool FileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool IsRecentProject(const std::string &path)
{
    for (int i = 0; i < gWorkspace.recentProjectCount; ++i)
        if (gWorkspace.recentProjects[i] && path == gWorkspace.recentProjects[i]->Text())
            return true;
    return false;
}

// What a file dialog was shown with.
struct FileDialogSeen {
    std::string message, wildcard, directory;
    long style = 0;
    int filterIndex = -1;
};

// Runs the menu item; its file dialog is answered with `path` (OK) or
// cancelled when `path` is empty. What the dialog showed.
FileDialogSeen AnswerFileDialog(int id, const std::string &path)
{
    FileDialogSeen seen;
    OnNextModal([&seen, path](wxDialog *dialog) {
        wxFileDialog *files = dynamic_cast<wxFileDialog *>(dialog);
        if (!files) {
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        seen.message = FromWx(files->GetMessage());
        seen.wildcard = FromWx(files->GetWildcard());
        seen.directory = PathFromWx(files->GetDirectory());
        seen.style = files->GetWindowStyle();
        seen.filterIndex = files->GetFilterIndex();
        if (path.empty()) {
            files->EndModal(wxID_CANCEL);
            return;
        }
        // The toolkit's chooser takes the path a little later: on a busy
        // machine, seconds later. It selects only a name its listing of
        // the folder holds, and that listing may predate a file made just
        // before: the path is given again each second until it is taken.
        files->SetPath(ToWx(path.c_str()));
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::seconds(30);
        auto lastSet = std::make_shared<std::chrono::steady_clock::time_point>(start);
        auto confirm = std::make_shared<std::function<void(wxDialog *)>>();
        *confirm = [path, deadline, lastSet, confirm](wxDialog *shown) {
            wxFileDialog *chooser = static_cast<wxFileDialog *>(shown);
            const auto now = std::chrono::steady_clock::now();
            if (PathFromWx(chooser->GetPath()) == path || now > deadline) {
                chooser->EndModal(wxID_OK);
                *confirm = nullptr;
                return;
            }
            if (now - *lastSet > std::chrono::seconds(1)) {
                chooser->SetPath(ToWx(path.c_str()));
                *lastSet = now;
            }
            OnNextModal(*confirm);
        };
        OnNextModal(*confirm);
    });
    SendMenu(id);
    EXPECT_TRUE(ModalActionRan()) << "menu id " << id << " showed no dialog";
    return seen;
}

// Runs the menu item and answers its file dialog as a user who types the
// path and Enter, once the dialog has been shown a moment. Cancelled when
// the dialog has not ended after a while.
void TypeIntoFileDialog(int id, const std::string &path)
{
    auto ticks = std::make_shared<int>(0);
    auto step = std::make_shared<std::function<void(wxDialog *)>>();
    bool typed = false;
    *step = [path, ticks, step, &typed](wxDialog *shown) {
        ++*ticks;
        if (*ticks == 10) {
            typed = true;
            // A "/" typed into the open dialog opens its location field
            // (the save dialog's name field has the focus already); the
            // rest follows once it is there.
            wxUIActionSimulator().Text(path.substr(0, 1).c_str());
        } else if (*ticks == 20) {
            wxUIActionSimulator keys;
            keys.Text(path.substr(1).c_str());
            keys.Char(WXK_RETURN);
        } else if (*ticks == 50) {
            // The name field's completion may take the first Enter.
            wxUIActionSimulator().Char(WXK_RETURN);
        } else if (*ticks > 160) {
            // Still shown: the typed path was refused, or the keys went
            // astray.
            shown->EndModal(wxID_CANCEL);
            *step = nullptr;
            return;
        }
        OnNextModal(*step);
    };
    OnNextModal(*step);
    SendMenu(id);
    EXPECT_TRUE(typed) << "menu id " << id << " showed no dialog";
    // The dialog ended by itself: the watch for it ends too.
    CancelNextModal();
    *step = nullptr;
}

// Pages of test views for the commands' view titles; removed at the end.
class MenuTest : public testing::Test {
protected:
    void SetUp() override { cwd = wxGetCwd(); }
    void TearDown() override
    {
        for (TestView *view : views) {
            Frame().MainNotebook()->RemovePage(view);
            delete view;
        }
        // The file dialogs change the working directory when confirmed.
        wxSetWorkingDirectory(cwd);
    }
    TestView *AddPage(const char *title)
    {
        TestView *view = new TestView(title, Frame().MainNotebook());
        Frame().ShowAsPage(view);
        gWorkspace.RegisterView(view);
        views.push_back(view);
        return view;
    }
    std::vector<TestView *> views;
    wxString cwd;
};

TEST_F(MenuTest, MenuBarItemsAndAccelerators)
{
    wxMenuBar *bar = Frame().GetMenuBar();
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(3u, bar->GetMenuCount());
    EXPECT_EQ("&File", FromWx(bar->GetMenuLabel(0)));
    EXPECT_EQ("De&compile", FromWx(bar->GetMenuLabel(1)));
    EXPECT_EQ("&View", FromWx(bar->GetMenuLabel(2)));

    struct Item {
        int menu, id;
        const char *label, *help;
        int accelFlags, accelKey; // 0, 0: no accelerator
    } items[] = {
        {0, MainFrame::kIdNewProject, "&New Project...", "Start a new project", 0, 0},
        {0, MainFrame::kIdReloadProject, "&Reload Project", "Reload current project losing all unsaved data",
         wxACCEL_CTRL, 'R'},
        {0, MainFrame::kIdSaveProject, "&Save Project", "Save current project", wxACCEL_CTRL, 'S'},
        {0, MainFrame::kIdLoadBatchList, "Load &Batch List", "Builds multiple projects", 0, 0},
        {0, MainFrame::kIdExit, "E&xit", "Exit", 0, 0},
        {1, MainFrame::kIdTrace, "T&race", "Enable/disable diagnostic trace", 0, 0},
        {1, MainFrame::kIdSaveToFile, "Save to &File", "Decompile entire program to a file", 0, 0},
        {2, MainFrame::kIdTargetMap, "&Target Map", "Show the extracted target map", 0, 0},
        {2, MainFrame::kIdTypeTree, "T&ype Tree", "Show the computed type tree", 0, 0},
        {2, MainFrame::kIdShowProject, "Project", "Show the project view", wxACCEL_CTRL, '0'},
        {2, MainFrame::kIdShowCommand, "Command", "Show the command view", wxACCEL_CTRL, '1'},
        {2, MainFrame::kIdOptions, "Options", "Change options", 0, 0},
    };
    for (const Item &item : items) {
        wxMenu *menu = nullptr;
        wxMenuItem *found = bar->FindItem(item.id, &menu);
        ASSERT_NE(nullptr, found) << item.label;
        EXPECT_EQ(bar->GetMenu(item.menu), menu) << item.label;
        EXPECT_EQ(item.label, FromWx(found->GetItemLabel().BeforeFirst('\t'))) << item.label;
        EXPECT_EQ(item.help, FromWx(found->GetHelp())) << item.label;
        EXPECT_EQ(wxITEM_NORMAL, found->GetKind()) << item.label;
        std::unique_ptr<wxAcceleratorEntry> accel(found->GetAccel());
        if (!item.accelKey) {
            EXPECT_EQ(nullptr, accel) << item.label;
            continue;
        }
        ASSERT_NE(nullptr, accel) << item.label;
        EXPECT_EQ(item.accelFlags, accel->GetFlags()) << item.label;
        EXPECT_EQ(item.accelKey, accel->GetKeyCode()) << item.label;
    }
    EXPECT_EQ(10u, bar->GetMenu(0)->GetMenuItemCount()) << "eight items and two separators";

    // Built, never on the menu bar: neither their items nor their keys can
    // be reached.
    for (int id : {int(MainFrame::kIdDefineFileArea), int(MainFrame::kIdStepInto), int(MainFrame::kIdStop), 23})
        EXPECT_EQ(nullptr, bar->FindItem(id)) << id;
    wxMenuItem *step = Frame().DebugMenu()->FindItem(MainFrame::kIdStepInto);
    ASSERT_NE(nullptr, step);
    std::unique_ptr<wxAcceleratorEntry> f11(step->GetAccel());
    ASSERT_NE(nullptr, f11);
    EXPECT_EQ(WXK_F11, f11->GetKeyCode());
    EXPECT_EQ(6u, Frame().DebugMenu()->GetMenuItemCount());
    wxMenuItem *area = Frame().FileAreaMenu()->FindItem(MainFrame::kIdDefineFileArea);
    ASSERT_NE(nullptr, area);
    EXPECT_EQ("Define an area of the binary file as being text,data,info", FromWx(area->GetHelp()));
}

TEST_F(MenuTest, ViewItemsWriteIntoTheirCommandsViews)
{
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String(std::string("open ").append(kFixture).c_str())));
    struct Case {
        int id;
        const char *title; // the title of the command's view spec
    } cases[] = {
        {MainFrame::kIdTargetMap, "TargetMap"},
        {MainFrame::kIdFileMap, "filemap"},
        {MainFrame::kIdSymbols, "Symbols"},
    };
    for (const Case &c : cases) {
        // A page of that title made earlier gives way to the test's own.
        if (BaseView *earlier = gWorkspace.views->Find(c.title)) {
            Frame().MainNotebook()->RemovePage(earlier);
            delete earlier;
        }
        TestView *view = AddPage(c.title);
        SendMenu(c.id);
        EXPECT_FALSE(view->Text().empty()) << c.title;
    }
    // The call and type trees may still be empty; their commands ran when
    // their views were asked for.
    for (int id : {MainFrame::kIdCallTree, MainFrame::kIdTypeTree})
        SendMenu(id);
}

TEST_F(MenuTest, CommandItemsRunTheirLines)
{
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String(std::string("open ").append(kFixture).c_str())));
    ASSERT_NE(nullptr, gWorkspace.activeFile);

    // Reload and the batch list do nothing; the project stays open.
    std::string before = ConsoleText();
    SendMenu(MainFrame::kIdReloadProject);
    SendMenu(MainFrame::kIdLoadBatchList);
    EXPECT_EQ(before, ConsoleText());
    EXPECT_NE(nullptr, gWorkspace.activeFile);

    SendMenu(MainFrame::kIdCloseProject);
    EXPECT_EQ(nullptr, gWorkspace.activeFile);
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String(std::string("open ").append(kFixture).c_str())));
    SendMenu(MainFrame::kIdToolCloseProject);
    EXPECT_EQ(nullptr, gWorkspace.activeFile);

    // The debugger items run lines of a command the engine does not have.
    for (int id : {MainFrame::kIdStepInto, MainFrame::kIdStepOver, MainFrame::kIdStepInstruction,
                   MainFrame::kIdStepOverInstruction, MainFrame::kIdContinue, MainFrame::kIdStop}) {
        before = ConsoleText();
        SendMenu(id);
        EXPECT_EQ(before + "gdb: command not found.\n", ConsoleText()) << id;
    }
}

TEST_F(MenuTest, NewAndOpenProjectShareTheOpenDialog)
{
    const std::string fixtureDir = (ZAV_FIXTURES_DIR + "/elf");
    FileDialogSeen seen = AnswerFileDialog(MainFrame::kIdNewProject, kFixture);
    EXPECT_EQ("Open a file", seen.message);
    EXPECT_EQ("All Files (*.*)|*", seen.wildcard) << "\"*.*\" would hide names without a dot";
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    EXPECT_TRUE(seen.style & wxFD_FILE_MUST_EXIST);
    EXPECT_TRUE(seen.style & wxFD_CHANGE_DIR);
    EXPECT_TRUE(IsRecentProject(kFixture)) << "\"open PATH\" ran";
    EXPECT_NE(nullptr, gWorkspace.activeFile);

    // Cancelled: nothing runs. The dialog is the same, so it starts where
    // the first use left it, with the project filter first.
    const std::string project = Home() + "/menu-open.zpj";
    seen = AnswerFileDialog(MainFrame::kIdOpenProject, "");
    EXPECT_EQ("Project files (*.zpj)|*.zpj|All Files (*.*)|*", seen.wildcard);
    EXPECT_EQ(0, seen.filterIndex);
    EXPECT_EQ(fixtureDir, seen.directory);
    EXPECT_FALSE(IsRecentProject(project));

    FILE *file = std::fopen(project.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fclose(file);
    seen = AnswerFileDialog(MainFrame::kIdToolOpenProject, project);
    EXPECT_TRUE(IsRecentProject(project)) << "\"load-project PATH\" ran";

    // The tool id of "open" is the same item; the wildcard is rebuilt.
    seen = AnswerFileDialog(MainFrame::kIdToolOpenFile, "");
    EXPECT_EQ("All Files (*.*)|*", seen.wildcard);
    EXPECT_EQ(Home(), seen.directory);

    // "&Load Types" keeps its path; a cancelled dialog leaves it.
    const std::string types = Home() + "/menu-types.ojd";
    file = std::fopen(types.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs("int f(int);\n", file);
    std::fclose(file);
    seen = AnswerFileDialog(MainFrame::kIdLoadTypes, types);
    EXPECT_EQ("Type definition files (*.ojd)|*.ojd|All Files (*.*)|*", seen.wildcard);
    EXPECT_EQ(types, PathFromWx(Frame().LastTypesPath()));
    AnswerFileDialog(MainFrame::kIdLoadTypes, "");
    EXPECT_EQ(types, PathFromWx(Frame().LastTypesPath()));
}

TEST_F(MenuTest, TypedPathsReachTheirCommands)
{
    // A path typed into the chooser, not picked: the dialog's answer is
    // the typed path, for the open dialog and a save dialog alike.
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String("close")));
    TypeIntoFileDialog(MainFrame::kIdNewProject, kFixture);
    EXPECT_TRUE(IsRecentProject(kFixture)) << ConsoleText();
    EXPECT_NE(nullptr, gWorkspace.activeFile);

    const std::string types = Home() + "/typed-types.ojd";
    FILE *file = std::fopen(types.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs("int typed(int);\n", file);
    std::fclose(file);
    TypeIntoFileDialog(MainFrame::kIdLoadTypes, types);
    EXPECT_EQ(types, PathFromWx(Frame().LastTypesPath()));

    const std::string saved = Home() + "/typed.zpj";
    TypeIntoFileDialog(MainFrame::kIdSaveProject, saved);
    EXPECT_TRUE(FileExists(saved)) << ConsoleText();
}

TEST_F(MenuTest, SaveItemsAskEveryTimeAndTakePathsOfAnyLength)
{
    // A path longer than any line buffer reaches "save-project" whole.
    std::string dir = Home();
    for (int i = 0; i < 6; ++i) {
        dir += "/" + std::string(100, static_cast<char>('a' + i));
        ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    }
    const std::string longPath = dir + "/long.zpj";
    ASSERT_GT(longPath.size(), 600u);
    FileDialogSeen seen = AnswerFileDialog(MainFrame::kIdSaveProject, longPath);
    EXPECT_EQ("Save file", seen.message);
    EXPECT_EQ("Project files (*.zpj)|*.zpj|All Files (*.*)|*", seen.wildcard);
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_FALSE(seen.style & wxFD_OVERWRITE_PROMPT);
    EXPECT_TRUE(seen.style & wxFD_CHANGE_DIR);
    EXPECT_TRUE(FileExists(longPath));

    // "Save Project &As..." and the tool ids use the same dialog.
    for (int id : {MainFrame::kIdSaveProjectAs, MainFrame::kIdToolSaveProject, MainFrame::kIdToolSaveProjectAs}) {
        const std::string path = Home() + "/saved-" + std::to_string(id) + ".zpj";
        seen = AnswerFileDialog(id, path);
        EXPECT_EQ("Save file", seen.message) << id;
        EXPECT_TRUE(FileExists(path)) << id;
    }
    const std::string cancelled = Home() + "/cancelled.zpj";
    AnswerFileDialog(MainFrame::kIdSaveProject, "");
    EXPECT_FALSE(FileExists(cancelled));

    // "Save to &File" has its own dialog and runs "decompile PATH".
    seen = AnswerFileDialog(MainFrame::kIdSaveToFile, Home() + "/out.zav");
    EXPECT_EQ("Save Decompiled File", seen.message);
    EXPECT_EQ("Decompiled Output (*.zav)|*.zav|All Files (*.*)|*", seen.wildcard);
    EXPECT_TRUE(FileExists(Home() + "/out.zav")) << "\"decompile\" wrote the file chosen";
}

TEST_F(MenuTest, NextAndPreviousPageWrapAround)
{
    Notebook &pages = *Frame().MainNotebook();
    if (pages.GetPageCount() == 0) {
        SendMenu(MainFrame::kIdNextPage); // nothing to select
        SendMenu(MainFrame::kIdPreviousPage);
        EXPECT_EQ(wxNOT_FOUND, pages.GetSelection());
    }
    for (const char *title : {"PageA", "PageB", "PageC"})
        AddPage(title);
    const int last = static_cast<int>(pages.GetPageCount()) - 1;
    ASSERT_EQ(last, pages.GetSelection());
    SendMenu(MainFrame::kIdNextPage);
    EXPECT_EQ(0, pages.GetSelection());
    SendMenu(MainFrame::kIdNextPage);
    EXPECT_EQ(1, pages.GetSelection());
    SendMenu(MainFrame::kIdPreviousPage);
    EXPECT_EQ(0, pages.GetSelection());
    SendMenu(MainFrame::kIdPreviousPage);
    EXPECT_EQ(last, pages.GetSelection());
    SendMenu(MainFrame::kIdPreviousPage);
    EXPECT_EQ(last - 1, pages.GetSelection());
}

TEST_F(MenuTest, CommandItemShowsTheConsoleAndFocusesItsLine)
{
    wxAuiPaneInfo &info = Frame().DockManager().GetPane(wxString::FromAscii("InfoNotebook"));
    for (int id : {MainFrame::kIdShowCommand, MainFrame::kIdFocusCommandView}) {
        Frame().MainNotebook()->SetFocus();
        if (id == MainFrame::kIdShowCommand) {
            info.Hide();
            Frame().DockManager().Update();
        }
        SendMenu(id);
        EXPECT_TRUE(info.IsShown()) << id;
        EXPECT_EQ(0, Frame().InfoNotebook()->GetSelection()) << id;
        RunEventLoopFor(100);
        wxWindow *focus = wxWindow::FindFocus();
        EXPECT_TRUE(focus && focus->GetParent() == Frame().CommandConsole()->GetWindow()) << id;
    }
}

TEST_F(MenuTest, ProjectItemShowsTheProjectPane)
{
    wxAuiPaneInfo &pane = Frame().DockManager().GetPane(wxString::FromAscii("Project"));
    ASSERT_TRUE(pane.IsOk()) << "the project pane made at start-up";
    pane.Hide();
    Frame().DockManager().Update();
    EXPECT_FALSE(Frame().IsPaneShown("Project"));
    SendMenu(MainFrame::kIdShowProject); // connected at run time, not in the event table
    EXPECT_TRUE(Frame().IsPaneShown("Project"));
}

} // namespace
