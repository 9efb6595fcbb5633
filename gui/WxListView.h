// WxListView: the window-backed list view, and ListWindow, its window, a
// report-mode list with the columns of the view's header and one row per
// appended line; a right click offers the view's menu for the selected
// row.
#pragma once

#include <string>
#include <vector>

#include "gui/ReportBase.h"
#include "shell/ListView.h"

class ListWindow;
class wxWindow;

// One column, made from one header cell "title@Lwidth".
struct ListColumn {
    std::string columnTitle; // the cell before "@"
    int columnAlign = 'R';   // the letter after "@" (0 when none follows)
    int columnWidth = 80;    // pixels
};

// The columns of a header text: its TAB-separated cells up to the end or
// the first empty cell. A cell without "@" is a title with 'R' and 80.
// Cells may have any length.
std::vector<ListColumn> ParseListHeader(const char *header);
// The TAB-separated cells of a row; a TAB at the very end adds no cell,
// the empty text has none.
std::vector<std::string> SplitListRow(const char *row);

// The engine's ListView shown in a ListWindow. The menu text, row data
// and menu callback are the base's. The window belongs to the toolkit:
// once it is destroyed the view shows nothing.
class WxListView : public ListView {
public:
    WxListView(const char *name, wxWindow *parent);
    ~WxListView() override;

    // A new header: all rows and columns are replaced.
    WxListView &Assign(const char *text) override;
    // A new last row.
    WxListView &Append(const char *text) override;
    // Sets the cells of an existing row.
    WxListView &SetRow(int row, const char *text) override;
    // Removes the rows; the columns and the row data stay.
    void Clear() override;

    ListWindow *Window() const { return listWindow_; }

private:
    friend class ListWindow;
    // Told by the window that it is being destroyed.
    void WindowGone() { listWindow_ = nullptr; window_ = nullptr; }

    ListWindow *listWindow_ = nullptr;
};

// The list control of a list view.
class ListWindow : public ReportBase {
public:
    ListWindow(wxWindow *parent, WxListView *owner);
    ~ListWindow() override;

    void SpareHook() override;
    void DefaultHook() override;

    // Removes all rows and columns and makes the header's columns.
    void SetHeader(const char *header);
    // Appends a row made of the text's cells; nothing while there are no
    // columns.
    void AddRow(const char *text);
    // Sets the cells of an existing row from the text; the empty text, a
    // row that does not exist and cells beyond the last column change
    // nothing.
    void SetRowCells(long row, const char *text);

    const std::vector<ListColumn> &Columns() const { return columns_; }

    void OnColumnDragging(wxListEvent &event);
    // The view's menu for the first selected row; none without one.
    void OnContextMenu(wxContextMenuEvent &event);
    // Runs the chosen item for the first selected row (or -1).
    void OnMenuCommand(wxCommandEvent &event);

private:
    friend class WxListView;

    WxListView *ownerView_ = nullptr;  // none once the view is gone
    std::vector<ListColumn> columns_;  // in column order

    wxDECLARE_EVENT_TABLE();
};
