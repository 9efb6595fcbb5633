// The notebook's registry of views: pages found by their windows whatever
// their order, pages closed by the user take their views with them, the
// console's page stays, and destruction deletes every view once.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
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

// A notebook of its own in a frame of its own; the frame is destroyed at
// the end, and with it the notebook and its views.
class NotebookTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("notebook test"));
        notebook = new Notebook(frame, "Test", wxAUI_NB_DEFAULT_STYLE);
        frame->Show();
        TestView::destroyed = 0;
        TestView::destroyedNames.clear();
    }
    void TearDown() override
    {
        if (frame)
            delete frame;
    }
    TestView *Add(const char *name)
    {
        TestView *view = new TestView(name, notebook);
        EXPECT_TRUE(notebook->AddPage(view, name, name, true, wxNullBitmap));
        return view;
    }
    // The captions of the pages in their order.
    std::string PageOrder() const
    {
        std::string order;
        for (size_t i = 0; i < notebook->GetPageCount(); ++i)
            order += FromWx(notebook->GetPageText(i));
        return order;
    }

    wxFrame *frame = nullptr;
    Notebook *notebook = nullptr;
};

TEST_F(NotebookTest, AddsFindsSelectsAndRemovesByView)
{
    std::vector<TestView *> views;
    for (int i = 0; i < 25; ++i)
        views.push_back(Add(("v" + std::to_string(i)).c_str()));
    ASSERT_EQ(25, notebook->Count());
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(views[i], notebook->ViewAt(i));
        EXPECT_EQ(i, notebook->PageOf(views[i]));
    }
    EXPECT_EQ(24, notebook->GetSelection()) << "each new page is selected";

    // Adding a registered view again: true, no page, no selection change.
    EXPECT_TRUE(notebook->AddPage(views[3], "again", "again", true, wxNullBitmap));
    EXPECT_EQ(25u, notebook->GetPageCount());
    EXPECT_EQ(24, notebook->GetSelection());

    EXPECT_EQ(views[7], notebook->FindPage("v7"));
    EXPECT_EQ(nullptr, notebook->FindPage("V7"));
    EXPECT_EQ(nullptr, notebook->FindPage("v"));

    // Removing one from the middle keeps views, names and pages paired.
    EXPECT_TRUE(notebook->RemovePage(views[10]));
    EXPECT_FALSE(notebook->RemovePage(views[10]));
    EXPECT_EQ(0, TestView::destroyed) << "RemovePage does not delete the view";
    delete views[10];
    ASSERT_EQ(24, notebook->Count());
    for (int i = 0; i < 24; ++i) {
        BaseView *view = notebook->ViewAt(i);
        EXPECT_EQ(view->GetName().Text(), FromWx(notebook->NameAt(i)));
        EXPECT_EQ(std::string(view->GetName().Text()),
                  FromWx(notebook->GetPageText(static_cast<size_t>(notebook->PageOf(view)))));
    }

    // Selecting: a registered view's page comes to the front; the selected
    // page sends no change events; an unknown view changes nothing.
    int changes = 0;
    notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [&changes](wxAuiNotebookEvent &e) {
        ++changes;
        e.Skip();
    });
    notebook->SelectPage(views[2]);
    EXPECT_EQ(notebook->PageOf(views[2]), notebook->GetSelection());
    EXPECT_EQ(1, changes);
    notebook->SelectPage(views[2]);
    EXPECT_EQ(1, changes);
    TestView stranger("stranger", frame);
    notebook->SelectPage(&stranger);
    EXPECT_FALSE(notebook->RemovePage(&stranger));
    EXPECT_EQ(notebook->PageOf(views[2]), notebook->GetSelection());
}

TEST_F(NotebookTest, ViewWithoutWindowAddsNoPage)
{
    BaseView windowless("nowindow");
    EXPECT_FALSE(notebook->AddPage(&windowless, "nowindow", "nowindow", true, wxNullBitmap));
    EXPECT_EQ(0, notebook->Count());
    EXPECT_EQ(0u, notebook->GetPageCount());
}

TEST_F(NotebookTest, DestructionDeletesEveryViewOnceWhileViewsCallBack)
{
    // Each view, as it is deleted, asks the notebook to remove it, as the
    // host hook does for a closing view.
    for (const char *name : {"a", "b", "c", "d"}) {
        TestView *view = Add(name);
        Notebook *owner = notebook;
        view->onDestroy = [owner](TestView *self) { EXPECT_FALSE(owner->RemovePage(self)); };
    }
    delete frame;
    frame = nullptr;
    EXPECT_EQ(4, TestView::destroyed);
    EXPECT_EQ("a;b;c;d;", TestView::destroyedNames);
}

// The pages of the real centre notebook, moved and closed with the mouse.
class MainNotebookTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestView::destroyed = 0;
        TestView::destroyedNames.clear();
        notebook = Frame().MainNotebook();
        // The pages that start-up and earlier tests opened go the way the
        // engine closes a view: deleting it removes its page.
        while (notebook->Count() > 0)
            delete notebook->ViewAt(0);
    }
    void TearDown() override
    {
        // Pages left by a failed test go the way a closing view goes.
        for (TestView *view : views)
            if (gWorkspace.views->Contains(view))
                delete view;
    }
    TestView *AddPage(const char *name)
    {
        TestView *view = new TestView(name, notebook);
        Frame().ShowAsPage(view);
        gWorkspace.RegisterView(view);
        views.push_back(view);
        return view;
    }
    // Centre of the tab of `view` on the screen.
    wxPoint TabCentre(TestView *view)
    {
        wxAuiTabCtrl *tabs = nullptr;
        int index = -1;
        EXPECT_TRUE(notebook->FindTab(view->Window(), &tabs, &index));
        if (!tabs)
            return wxPoint();
        const wxRect rect = tabs->GetPage(static_cast<size_t>(index)).rect;
        return tabs->ClientToScreen(wxPoint(rect.x + rect.width / 3, rect.y + rect.height / 2));
    }
    // Where the close button of the selected tab is, on the screen.
    wxPoint CloseButtonOf(TestView *view)
    {
        wxAuiTabCtrl *tabs = nullptr;
        int index = -1;
        EXPECT_TRUE(notebook->FindTab(view->Window(), &tabs, &index));
        const wxRect rect = tabs->GetPage(static_cast<size_t>(index)).rect;
        return tabs->ClientToScreen(wxPoint(rect.x + rect.width - 12, rect.y + rect.height / 2));
    }
    std::string Order() const
    {
        std::string order;
        for (size_t i = 0; i < notebook->GetPageCount(); ++i)
            order += FromWx(notebook->GetPageText(i));
        return order;
    }

    Notebook *notebook = nullptr;
    std::vector<TestView *> views;
};

TEST_F(MainNotebookTest, MovedAndClosedPagesKeepViewsAndWindowsPaired)
{
    TestView *a = AddPage("A");
    TestView *b = AddPage("B");
    TestView *c = AddPage("C");
    RunEventLoopFor(200);
    ASSERT_EQ("ABC", Order());

    // Drag the third tab to the front.
    wxUIActionSimulator sim;
    sim.MouseMove(TabCentre(c));
    sim.MouseDown();
    RunEventLoopFor(50);
    const wxPoint front = TabCentre(a);
    for (int step = 1; step <= 10; ++step) {
        const wxPoint from = TabCentre(c);
        sim.MouseMove(from + (front - from) * step / 10 - wxPoint(5, 0));
        RunEventLoopFor(30);
    }
    sim.MouseUp();
    RunEventLoopFor(200);
    ASSERT_EQ("CAB", Order()) << "the drag did not move the tab";
    EXPECT_EQ(0, notebook->PageOf(c));
    EXPECT_EQ(1, notebook->PageOf(a));

    // Selection follows the windows, not the registry order.
    notebook->SelectPage(b);
    EXPECT_EQ(2, notebook->GetSelection());
    notebook->SelectPage(c);
    EXPECT_EQ(0, notebook->GetSelection());

    // Close A (now the middle page) with its close button.
    notebook->SelectPage(a);
    RunEventLoopFor(100);
    sim.MouseMove(CloseButtonOf(a));
    RunEventLoopFor(50);
    sim.MouseClick();
    ASSERT_TRUE(RunEventLoopUntil([&] { return notebook->GetPageCount() == 2; }));
    EXPECT_EQ("CB", Order());
    EXPECT_EQ("A;", TestView::destroyedNames) << "the closed page's view, and only it, is deleted";
    EXPECT_EQ(nullptr, gWorkspace.views->Find("A"));
    EXPECT_FALSE(notebook->Holds(a));

    // Close C with a middle click on its tab.
    sim.MouseMove(TabCentre(c));
    RunEventLoopFor(50);
    sim.MouseClick(wxMOUSE_BTN_MIDDLE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return notebook->GetPageCount() == 1; }));
    EXPECT_EQ("B", Order());
    EXPECT_EQ("A;C;", TestView::destroyedNames);
    EXPECT_EQ(nullptr, gWorkspace.views->Find("C"));

    // Writing: the remaining view reaches its window; a closed title is
    // no longer registered, so nothing can write to its dead window.
    BaseView *found = gWorkspace.views->Find("B");
    ASSERT_EQ(b, found);
    found->Append("to B");
    EXPECT_EQ("to B", b->Text());
    EXPECT_EQ(nullptr, gWorkspace.views->Find("A"));

    // The engine destroying a view removes its page.
    delete b;
    EXPECT_EQ(0u, notebook->GetPageCount());
    EXPECT_EQ(0, notebook->Count());
}

TEST_F(MainNotebookTest, ConsolePageRefusesToClose)
{
    Notebook *info = Frame().InfoNotebook();
    ASSERT_EQ(1u, info->GetPageCount());
    wxAuiTabCtrl *tabs = nullptr;
    int index = -1;
    ASSERT_TRUE(info->FindTab(info->GetPage(0), &tabs, &index));
    const wxRect rect = tabs->GetPage(static_cast<size_t>(index)).rect;
    wxUIActionSimulator sim;
    sim.MouseMove(tabs->ClientToScreen(wxPoint(rect.x + rect.width / 3, rect.y + rect.height / 2)));
    RunEventLoopFor(50);
    sim.MouseClick(wxMOUSE_BTN_MIDDLE);
    sim.MouseMove(tabs->ClientToScreen(wxPoint(rect.x + rect.width - 12, rect.y + rect.height / 2)));
    RunEventLoopFor(50);
    sim.MouseClick();
    RunEventLoopFor(200);
    EXPECT_EQ(1u, info->GetPageCount());
    EXPECT_EQ(Frame().CommandConsole(), gWorkspace.GetCommandView());
    EXPECT_NE(nullptr, Frame().CommandConsole()->Console());
}

} // namespace
