// Tree and project windows: a tree is shown with every level unfolded and
// fresh item records at each rebuild, activating an item runs its node's
// command, the project pane shows the project after "open" and
// "update-project", finds items from its search box, and text written to
// it reaches the console.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/WxListView.h"
#include "gui/WxProjectView.h"
#include "gui/WxText.h"
#include "gui/WxTreeView.h"
#include "shell/TreeStream.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Nodes made by a test and freed by it (a node does not free its
// children).
class NodePool {
public:
    TreeStream *Add(TreeStream *parent, const char *label, const char *command)
    {
        nodes_.emplace_back(new TreeStream);
        TreeStream *node = nodes_.back().get();
        if (label)
            node->label.Assign(label);
        if (command)
            node->command.Assign(command);
        if (parent)
            parent->children.Append(node);
        return node;
    }

private:
    std::vector<std::unique_ptr<TreeStream>> nodes_;
};

// The labels of the items in pre-order, each followed by "+" when it is
// unfolded, "-" when it has children but is folded.
std::string Items(wxTreeCtrl *tree)
{
    std::string out;
    std::vector<wxTreeItemId> pending;
    if (tree->GetRootItem().IsOk())
        pending.push_back(tree->GetRootItem());
    while (!pending.empty()) {
        const wxTreeItemId item = pending.back();
        pending.pop_back();
        out += "[" + FromWx(tree->GetItemText(item));
        if (tree->ItemHasChildren(item))
            out += tree->IsExpanded(item) ? "+" : "-";
        out += "]";
        std::vector<wxTreeItemId> children;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
            children.push_back(c);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return out;
}

wxTreeItemId FindLabel(wxTreeCtrl *tree, const std::string &label)
{
    std::vector<wxTreeItemId> pending{tree->GetRootItem()};
    while (!pending.empty()) {
        const wxTreeItemId item = pending.back();
        pending.pop_back();
        if (!item.IsOk())
            continue;
        if (FromWx(tree->GetItemText(item)) == label)
            return item;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
            pending.push_back(c);
    }
    return wxTreeItemId();
}

void Activate(TreeWindow *tree, const wxTreeItemId &item)
{
    wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
    tree->ProcessWindowEvent(event);
}

TEST(TreeWindow, ShowsEveryLevelUnfoldedAndRebuildsWithFreshRecords)
{
    WxTreeView *view = dynamic_cast<WxTreeView *>(gWorkspace.OpenView("tree:Shapes"));
    ASSERT_NE(nullptr, view);
    gWorkspace.RegisterView(view);
    TreeWindow *tree = view->Window();
    EXPECT_EQ("treeCtrl", FromWx(tree->GetName()));

    NodePool pool;
    TreeStream *root = pool.Add(nullptr, "root", nullptr);
    TreeStream *a = pool.Add(root, "a", "test-record a b");
    TreeStream *deep = a;
    std::string deepItems;
    for (int level = 1; level <= 40; ++level) {
        const std::string label = "d" + std::to_string(level);
        deep = pool.Add(deep, label.c_str(), nullptr);
        deepItems += "[" + label + (level < 40 ? "+]" : "]");
    }
    TreeStream *unnamed = pool.Add(root, nullptr, nullptr);
    TreeStream *b = pool.Add(root, "b", nullptr);
    b->children.Append(root); // a cycle is not followed
    pool.Add(b, "b1", nullptr);

    view->SetTree(root);
    EXPECT_EQ(root, view->GetTree());
    const std::string shown = "[root+][a+]" + deepItems + "[][b+][b1]";
    EXPECT_EQ(shown, Items(tree));
    CTreeWindowItem *first = static_cast<CTreeWindowItem *>(tree->GetItemData(tree->GetRootItem()));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(root, first->itemNode);
    EXPECT_EQ(first, root->hostHandle);
    EXPECT_EQ(unnamed, tree->NodeOf(FindLabel(tree, "")));

    // Written text goes to the console and the tree is made again.
    const size_t before = ConsoleText().size();
    *view << "a failure\n";
    EXPECT_EQ("a failure\n", ConsoleText().substr(before));
    EXPECT_EQ(shown, Items(tree));
    EXPECT_NE(first, root->hostHandle) << "fresh records";
    EXPECT_EQ(root->hostHandle, tree->GetItemData(tree->GetRootItem()));

    TestRecord().lines.clear();
    Activate(tree, FindLabel(tree, "a"));
    ASSERT_EQ(1u, TestRecord().lines.size());
    EXPECT_EQ("a b", TestRecord().lines[0]);
    const size_t mark = ConsoleText().size();
    Activate(tree, FindLabel(tree, ""));
    EXPECT_EQ(": command not found.\n", ConsoleText().substr(mark));

    // A root alone; then no tree at all.
    TreeStream *single = pool.Add(nullptr, "single", "x");
    view->SetTree(single);
    EXPECT_EQ("[single]", Items(tree));
    view->SetTree(nullptr);
    EXPECT_EQ(0u, tree->GetCount());
    view->Rebuild();
    EXPECT_EQ(0u, tree->GetCount());
}

class ProjectPaneTest : public testing::Test {
protected:
    void SetUp() override
    {
        view = dynamic_cast<WxProjectView *>(gWorkspace.views->Find("Project"));
        ASSERT_NE(nullptr, view);
        window = view->Window();
        tree = view->Window()->TreeView()->Window();
    }
    void Search(const char *text)
    {
        window->SearchBox()->SetValue(ToWx(text));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, ProjectWindow::kSearchBoxId);
        enter.SetEventObject(window->SearchBox());
        window->SearchBox()->ProcessWindowEvent(enter);
    }
    std::string Selected() const
    {
        const wxTreeItemId item = tree->GetSelection();
        return item.IsOk() ? FromWx(tree->GetItemText(item)) : std::string("(none)");
    }

    WxProjectView *view = nullptr;
    ProjectWindow *window = nullptr;
    TreeWindow *tree = nullptr;
};

TEST_F(ProjectPaneTest, PaneLayout)
{
    // Start-up made both docked views.
    EXPECT_EQ(window, Frame().DockManager().GetPane(wxString::FromAscii("Project")).window);
    BaseView *procInfo = gWorkspace.views->Find("ProcInfo");
    ASSERT_NE(nullptr, dynamic_cast<WxListView *>(procInfo));
    EXPECT_EQ(procInfo->GetWindow(), Frame().DockManager().GetPane(wxString::FromAscii("ProcInfo")).window);
    EXPECT_EQ(ProjectWindow::kSearchBoxId, window->SearchBox()->GetId());
    EXPECT_TRUE(window->SearchBox()->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_EQ(wxPoint(4, 4), window->ToolBar()->GetPosition());
    EXPECT_EQ(wxPoint(0, 40), tree->GetPosition());
    EXPECT_EQ(window->GetClientSize().GetWidth(), tree->GetSize().GetWidth());
    EXPECT_EQ(window->GetClientSize().GetHeight() - 40, tree->GetSize().GetHeight());
}

TEST_F(ProjectPaneTest, OpenShowsTheProjectAndSearchFindsItems)
{
    const std::string path = (ZAV_FIXTURES_DIR + "/elf/prog-i686");
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String(("open " + path).c_str())));
    ASSERT_NE(nullptr, view->GetTree());
    EXPECT_EQ(view->GetTree(), view->Window()->TreeView()->GetTree());
    const std::string shown = Items(tree);
    EXPECT_EQ(0u, shown.find("[prog-i686+][Binary Files+][" + path + "][Artifacts][Sources"))
        << shown;
    EXPECT_EQ(std::string::npos, shown.find("-]")) << "every level unfolded";

    // The tree the view was given stays shown.
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String("update-project")));
    EXPECT_EQ(shown, Items(tree));

    // Typed into the box for real: part of the file name.
    wxUIActionSimulator input;
    ClickAt(window->SearchBox(), wxPoint(20, window->SearchBox()->GetClientSize().GetHeight() / 2),
            wxMOUSE_BTN_LEFT);
    input.Text("i686");
    input.Char(WXK_RETURN);
    RunEventLoopFor(150);
    EXPECT_EQ(path, Selected());
    EXPECT_EQ(1u, window->SearchBox()->GetCount());

    // The list ignores case, the search does not; the empty text is in
    // every label; the root's own label is not tested.
    Search("Binary");
    EXPECT_EQ("Binary Files", Selected());
    Search("BINARY");
    EXPECT_EQ("Binary Files", Selected()) << "nothing else holds it";
    Search("binary");
    EXPECT_EQ(2u, window->SearchBox()->GetCount());
    Search("Sources");
    EXPECT_EQ("Sources", Selected());
    Search("");
    EXPECT_EQ("Binary Files", Selected());
    Search("no label has this");
    EXPECT_EQ("Binary Files", Selected());

    // A double click on "Binary Files", whose node has no command.
    const size_t before = ConsoleText().size();
    wxRect rect;
    ASSERT_TRUE(tree->GetBoundingRect(FindLabel(tree, "Binary Files"), rect, true));
    ClickAt(tree, wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2), wxMOUSE_BTN_LEFT, true);
    EXPECT_EQ(": command not found.\n", ConsoleText().substr(before));
    EXPECT_EQ(shown, Items(tree)) << "the item did not fold";
}

TEST_F(ProjectPaneTest, PrototypeLabelsArePlainText)
{
    // Prototypes of the debug information name their types as links; the
    // tree shows their text.
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String((std::string("open ") + ZAV_FIXTURES_DIR + "/dwarf/i686-d2.elf").c_str())));
    const std::string shown = Items(tree);
    EXPECT_NE(std::string::npos, shown.find("[int walk(struct point* p, enum colour c)]")) << shown;
    EXPECT_EQ(std::string::npos, shown.find('@')) << shown;
}

TEST_F(ProjectPaneTest, ProjectTreeInAPageOfItsOwn)
{
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String((std::string("open ") + ZAV_FIXTURES_DIR + "/elf/prog-i686").c_str())));
    WxTreeView *page = dynamic_cast<WxTreeView *>(gWorkspace.OpenView("tree:Second"));
    ASSERT_NE(nullptr, page);
    gWorkspace.RegisterView(page);
    const int kept = gWorkspace.project->KeptTreeCount();
    gWorkspace.project->ShowTree(page);
    gWorkspace.project->ShowTree(page);
    EXPECT_EQ(kept + 1, gWorkspace.project->KeptTreeCount()) << "the old tree went";
    EXPECT_EQ(Items(tree), Items(page->Window()));
    // The engine deleting the view frees its tree and takes its page.
    delete page;
    EXPECT_EQ(kept, gWorkspace.project->KeptTreeCount());
    EXPECT_EQ(nullptr, Frame().MainNotebook()->FindPage("Second"));
}

TEST_F(ProjectPaneTest, FailedOpenIsReportedInTheConsole)
{
    const size_t before = ConsoleText().size();
    EXPECT_FALSE(gWorkspace.ExecuteInCommandView(String("open /nonexistent/zav/none.exe")));
    EXPECT_NE(std::string::npos, ConsoleText().substr(before).find("/nonexistent/zav/none.exe: cannot open file"))
        << ConsoleText().substr(before);
}

} // namespace
