// The list window: header cells make the columns, rows fill their cells,
// a right click on a selected row offers the view's menu and the chosen
// item runs for that row.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/WxListView.h"
#include "gui/WxText.h"
#include "foundation/ReportError.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Renders each parsed column as "[title|align|width]". An align of zero (no letter given) leaves
// the middle empty, as the expectation for "B@" in the table below shows.
std::string Columns(const std::vector<ListColumn> &columns)
{
    std::string out;
    for (const ListColumn &c : columns) {
        out += "[" + c.columnTitle + "|";
        if (c.columnAlign)
            out += static_cast<char>(c.columnAlign);
        out += "|" + std::to_string(c.columnWidth) + "]";
    }
    return out;
}

// Each cell is wrapped in brackets, so an empty cell still shows as "[]" while a cell that was
// never made shows nothing.
std::string Cells(const std::vector<std::string> &cells)
{
    std::string out;
    for (const std::string &cell : cells)
        out += "[" + cell + "]";
    return out;
}

TEST(ListWindow, HeaderCellsAndRowCells)
{
    const std::string longTitle(2000, 'T');
    // Each header is paired with the columns it should parse to. A bare title like "Size" gets R
    // and 80, and "One\t\tTwo" stops at the empty cell. A leading tab gives no columns, a huge
    // width comes out as 100000, and "7x9" reads as 7.
    struct {
        std::string header;
        std::string columns;
    } headers[] = {
        {"Id@R40\tEntry Point@R160\tSize\tName@L300\t", "[Id|R|40][Entry Point|R|160][Size|R|80][Name|L|300]"},
        {"Description@L120\tValue@R140\t", "[Description|L|120][Value|R|140]"},
        {"A@L\tB@\tC@R7x9", "[A|L|0][B||0][C|R|7]"},
        {"One\t\tTwo\tThree", "[One|R|80]"},
        {"\tOne", ""},
        {"", ""},
        {"Big@R99999999999999999999", "[Big|R|100000]"},
        {longTitle + "@L5", "[" + longTitle + "|L|5]"},
    };
    for (const auto &c : headers)
        EXPECT_EQ(c.columns, Columns(ParseListHeader(c.header.c_str()))) << c.header.substr(0, 40);

    // A trailing tab adds no empty cell, yet "\t" alone gives one empty cell and an empty row
    // gives none.
    struct {
        const char *row;
        const char *cells;
    } rows[] = {
        {"1\t0x401000\t12", "[1][0x401000][12]"},
        {"a\t\tc", "[a][][c]"},
        {"a\tb\t", "[a][b]"},
        {"\t", "[]"},
        {"", ""},
    };
    for (const auto &c : rows)
        EXPECT_EQ(c.cells, Cells(SplitListRow(c.row))) << c.row;
}

// Each test opens its own "list:Table" view and registers it. `list` is that view's window, read
// only after the cast has been checked.
class ListWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The dynamic_cast yields null for any other kind of view, and the ASSERT then ends SetUp
        // before `list` is read.
        view = dynamic_cast<WxListView *>(gWorkspace.OpenView("list:Table"));
        ASSERT_NE(nullptr, view);
        gWorkspace.RegisterView(view);
        list = view->Window();
    }
    void TearDown() override
    {
        // Deleting the view takes its page away.
        delete view;
    }
    // Reads the text of every column of one row, so cells beyond the columns never show and empty
    // ones show as "[]".
    std::string Row(long row) const
    {
        std::string out;
        for (int k = 0; k < list->GetColumnCount(); ++k)
            out += "[" + FromWx(list->GetItemText(row, k)) + "]";
        return out;
    }

    WxListView *view = nullptr;
    ListWindow *list = nullptr;
};

TEST_F(ListWindowTest, ColumnsAndRows)
{
    EXPECT_EQ("listCtrl", FromWx(list->GetName()));
    EXPECT_TRUE(list->HasFlag(wxLC_REPORT) && list->HasFlag(wxLC_SINGLE_SEL) && list->HasFlag(wxLC_HRULES));
    // A row without columns has nowhere to go (the toolkit refuses it).
    *view << "before any header";
    EXPECT_EQ(0, list->GetItemCount());
    // A header text rebuilds the columns, three here. The bare "Size" takes the right alignment
    // and width 80, as the parse table expects.
    view->Assign("Id@R40\tSize\tName@L300\t");
    ASSERT_EQ(3, list->GetColumnCount());
    EXPECT_EQ(0, list->GetItemCount()) << "a header removes the rows";
    const int widths[] = {40, 80, 300};
    const char *titles[] = {"Id", "Size", "Name"};
    for (int k = 0; k < 3; ++k) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        ASSERT_TRUE(list->GetColumn(k, column));
        EXPECT_EQ(titles[k], FromWx(column.GetText()));
        EXPECT_EQ(widths[k], list->GetColumnWidth(k)) << k;
        EXPECT_EQ(k == 2 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_RIGHT, column.GetAlign()) << k;
    }

    *view << "1\t12\tmain";
    view->Append("2\t\tgap");
    view->Append("3\t4\t");
    view->Append("");
    // This row has four cells but the list has three columns, so Row(4) shows only the first
    // three.
    view->Append("4\t5\tsix\tbeyond the last column\t");
    ASSERT_EQ(5, list->GetItemCount());
    EXPECT_EQ("[1][12][main]", Row(0));
    EXPECT_EQ("[2][][gap]", Row(1));
    EXPECT_EQ("[3][4][]", Row(2));
    EXPECT_EQ("[][][]", Row(3));
    EXPECT_EQ("[4][5][six]", Row(4));

    // SetRow changes only the cells it is given, so "main" stays in row 0. An empty text changes
    // nothing, and rows 5 and -1 lie outside the five rows and add none.
    view->SetRow(0, "9\t99");
    EXPECT_EQ("[9][99][main]", Row(0));
    view->SetRow(0, "");
    EXPECT_EQ("[9][99][main]", Row(0));
    view->SetRow(5, "no such row");
    view->SetRow(-1, "no such row");
    EXPECT_EQ(5, list->GetItemCount());

    // Clear drops the rows but keeps the columns; the next header replaces them.
    view->Clear();
    EXPECT_EQ(0, list->GetItemCount());
    EXPECT_EQ(3, list->GetColumnCount());
    view->Assign("Description@L120\tValue@R140\t");
    EXPECT_EQ(2, list->GetColumnCount());
}

// The right click's menu, chosen with the keyboard while it is open.
TEST_F(ListWindowTest, MenuOfTheSelectedRow)
{
    // Kept static so the captureless callback lambda can reach it. It is cleared because a static
    // outlives a single run.
    static std::vector<std::string> calls;
    calls.clear();
    view->Assign("Name@L200\t");
    // rowData holds one pointer per row, and the callback gets it as `data`, so row 1 gives "one".
    view->rowData.Clear();
    for (const char *name : {"zero", "one", "two"}) {
        view->Append(name);
        view->rowData.Append(const_cast<char *>(name));
    }
    view->SetMenu(String("First\tthe first\nSecond\tthe second\nThird\tthe third\n"));
    view->SetMenuCallback([](void *, int row, int item, void *data) {
        calls.push_back(std::to_string(row) + ":" + std::to_string(item) + ":" + static_cast<char *>(data));
        return true;
    });
    Frame().MainNotebook()->SelectPage(view);
    RunEventLoopFor(150);

    // The open handler queues three Down keys and Return through CallAfter so they arrive once the
    // menu is up. Landing on the third item (index 2) gives "1:2:one".
    int menusOpened = 0;
    list->Bind(wxEVT_MENU_OPEN, [&menusOpened](wxMenuEvent &event) {
        ++menusOpened;
        // Down to the third item and take it, once the menu is up.
        wxTheApp->CallAfter([] {
            wxUIActionSimulator keys;
            for (int i = 0; i < 3; ++i)
                keys.Char(WXK_DOWN);
            keys.Char(WXK_RETURN);
        });
        event.Skip();
    });

    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(1, rect));
    const wxPoint onRow(rect.x + 30, rect.y + rect.height / 2);
    // This point is four row-heights below row 1's top, past the three rows, so a right click
    // there hits no row.
    const wxPoint belowRows(rect.x + 30, rect.y + rect.height * 4);
    // No row selected: no menu.
    ASSERT_LT(list->FirstSelectedRow(), 0);
    ClickAt(list, belowRows, wxMOUSE_BTN_RIGHT);
    ASSERT_LT(list->FirstSelectedRow(), 0);
    EXPECT_EQ(0, menusOpened);
    // The right click selects the row it is on.
    ClickAt(list, onRow, wxMOUSE_BTN_RIGHT);
    // Waits up to 2 s, since the menu is chosen by keys that come through the event loop.
    RunEventLoopUntil([] { return !calls.empty(); }, 2000);
    EXPECT_EQ(1, list->FirstSelectedRow());
    EXPECT_EQ(1, menusOpened);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("1:2:one", calls[0]);

    // A choice reaching the window with no row selected runs nothing.
    list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    ResetReportedErrors();
    // The choice is sent straight to the window after row 1 was deselected. The callback must not
    // run, and the out-of-bounds error must be reported instead.
    wxCommandEvent choice(wxEVT_MENU, 1001);
    list->ProcessWindowEvent(choice);
    EXPECT_EQ(1u, calls.size());
    EXPECT_STREQ("out of bounds access", LastReportedError());
}

} // namespace
