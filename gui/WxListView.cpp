// The list view and its window.
#include "gui/WxListView.h"

#include <algorithm>
#include <cstring>

#include "gui/PopupCommandMenu.h"
#include "gui/WxText.h"

namespace {

// A width past any screen; longer digit strings stop growing here.
constexpr int kWidestColumn = 100000;

// Splits the cell at its first '@': "Size@R120" gives title "Size", align 'R', width 120. A cell
// without '@' keeps the struct defaults, 'R' and 80. "Name@" gives align 0 and width 0.
ListColumn ParseHeaderCell(const std::string &cell)
{
    ListColumn column;
    const size_t at = cell.find('@');
    if (at == std::string::npos) {
        column.columnTitle = cell;
        return column;
    }
    column.columnTitle = cell.substr(0, at);
    const char *p = cell.c_str() + at + 1;
    column.columnAlign = static_cast<unsigned char>(*p);
    column.columnWidth = 0;
    // The pointer moves past the align byte only when it is not the terminator, so the digit loop
    // never reads past the string's end.
    if (*p)
        ++p;
    // Only the digits right after the align letter count, and any other character ends the width.
    // Clamping at each step keeps the int from overflowing: "@L9999999" stops at 100000.
    for (; *p >= '0' && *p <= '9'; ++p)
        column.columnWidth = std::min(kWidestColumn, column.columnWidth * 10 + (*p - '0'));
    return column;
}

// 'L', 0 and any unknown letter all fall to left alignment.
wxListColumnFormat FormatOf(int letter)
{
    switch (letter) {
    case 'R': return wxLIST_FORMAT_RIGHT;
    case 'C': return wxLIST_FORMAT_CENTRE;
    default: return wxLIST_FORMAT_LEFT;
    }
}

} // namespace

std::vector<ListColumn> ParseListHeader(const char *header)
{
    std::vector<ListColumn> columns;
    const char *p = header ? header : "";
    while (*p) {
        const char *end = std::strchr(p, '\t');
        const std::string cell = end ? std::string(p, end) : std::string(p);
        // An empty cell ends the header: "A\t\tB" makes only column A. A trailing TAB makes no
        // extra column, because the loop stops at the terminator.
        if (cell.empty())
            break;
        columns.push_back(ParseHeaderCell(cell));
        if (!end)
            break;
        p = end + 1;
    }
    return columns;
}

std::vector<std::string> SplitListRow(const char *row)
{
    std::vector<std::string> cells;
    const char *p = row ? row : "";
    while (*p) {
        const char *end = std::strchr(p, '\t');
        if (!end) {
            cells.emplace_back(p);
            break;
        }
        // Empty cells inside a row are kept as empty strings, so "a\t\tb" gives three cells and
        // the cells stay lined up with their columns.
        cells.emplace_back(p, end);
        p = end + 1;
    }
    return cells;
}

// --- WxListView ---

WxListView::WxListView(const char *name, wxWindow *parent) : ListView(name)
{
    listWindow_ = new ListWindow(parent, this);
    window_ = listWindow_;
}

WxListView::~WxListView()
{
    // The window belongs to the toolkit; it only forgets this view. The
    // view keeps its window until the base has removed the page.
    if (listWindow_)
        listWindow_->ownerView_ = nullptr;
    listWindow_ = nullptr;
}

WxListView &WxListView::Assign(const char *text)
{
    if (listWindow_)
        listWindow_->SetHeader(text);
    return *this;
}

WxListView &WxListView::Append(const char *text)
{
    if (listWindow_)
        listWindow_->AddRow(text);
    return *this;
}

WxListView &WxListView::SetRow(int row, const char *text)
{
    if (listWindow_)
        listWindow_->SetRowCells(row, text);
    return *this;
}

void WxListView::Clear()
{
    if (listWindow_)
        listWindow_->DeleteAllItems();
}

// --- ListWindow ---

wxBEGIN_EVENT_TABLE(ListWindow, ReportBase)
    EVT_LIST_COL_DRAGGING(wxID_ANY, ListWindow::OnColumnDragging)
    EVT_CONTEXT_MENU(ListWindow::OnContextMenu)
    EVT_MENU_RANGE(kFirstMenuItemId, kLastMenuItemId, ListWindow::OnMenuCommand)
wxEND_EVENT_TABLE()

ListWindow::ListWindow(wxWindow *parent, WxListView *owner) : ReportBase(parent, ""), ownerView_(owner) {}

ListWindow::~ListWindow()
{
    if (ownerView_)
        ownerView_->WindowGone();
    ownerView_ = nullptr;
}

void ListWindow::SpareHook() { ReportBase::SpareHook(); }

void ListWindow::DefaultHook() { ReportBase::DefaultHook(); }

void ListWindow::SetHeader(const char *header)
{
    // Rows go along with the old columns, so no row outlives the header it was made for. A null
    // header leaves the list with no columns.
    ClearAll();
    columns_ = ParseListHeader(header);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const long column = static_cast<long>(i);
        InsertColumn(column, ToWx(columns_[i].columnTitle.c_str()), FormatOf(columns_[i].columnAlign));
        SetColumnWidth(column, columns_[i].columnWidth);
    }
}

void ListWindow::AddRow(const char *text)
{
    // The toolkit refuses (and asserts on) a row of a list without
    // columns: such a row is not shown.
    if (GetColumnCount() == 0)
        return;
    const char *row = text ? text : "";
    const char *tab = std::strchr(row, '\t');
    const std::string first = tab ? std::string(row, tab) : std::string(row);
    // The item is made with the text before the first TAB as its label. SetRowCells then writes
    // every cell, the first one included.
    const long index = InsertItem(GetItemCount(), ToWx(first.c_str()));
    if (index >= 0)
        SetRowCells(index, row);
}

void ListWindow::SetRowCells(long row, const char *text)
{
    // Null or empty text and out-of-range rows return early, before the toolkit sees a bad index.
    if (!text || !*text || row < 0 || row >= GetItemCount())
        return;
    const std::vector<std::string> cells = SplitListRow(text);
    // The toolkit refuses (and asserts on) a cell without its column.
    const size_t count = std::min(cells.size(), static_cast<size_t>(GetColumnCount()));
    for (size_t k = 0; k < count; ++k)
        SetItem(row, static_cast<int>(k), ToWx(cells[k].c_str()));
}

void ListWindow::OnColumnDragging(wxListEvent &) {}

void ListWindow::OnContextMenu(wxContextMenuEvent &event)
{
    const long row = FirstSelectedRow();
    // Without a selected row no menu opens, so every menu command starts from a shown selection.
    if (row < 0 || !ownerView_)
        return;
    String menu;
    ownerView_->GetMenu(nullptr, menu);
    PopupCommandMenu(this, event.GetPosition(), menu);
}

void ListWindow::OnMenuCommand(wxCommandEvent &event)
{
    if (!ownerView_)
        return;
    const long row = FirstSelectedRow();
    // The base receives the first selected row, or -1 if the selection has gone. The item's index
    // is counted from kFirstMenuItemId.
    ownerView_->RunMenuItem(static_cast<int>(row), event.GetId() - kFirstMenuItemId);
}
