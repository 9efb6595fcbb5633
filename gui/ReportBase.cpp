// The report-mode list control.
#include "gui/ReportBase.h"

// A null caption is stored as an empty one, so Caption() always has text to return.
ReportBase::ReportBase(wxWindow *parent, const char *caption)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES,
                 wxDefaultValidator, wxString::FromAscii("listCtrl")),
      caption_(caption ? caption : "")
{
}

void ReportBase::SpareHook() {}

void ReportBase::DefaultHook() {}

long ReportBase::FirstSelectedRow() const
{
    // Searching from -1 starts at row 0, and with wxLC_SINGLE_SEL at most one row is selected, so
    // the first selected row found is the selection.
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

long ReportBase::GetSelectedItemData() const
{
    const long row = FirstSelectedRow();
    // A selected row whose data value is 0 also gives 0, the same result as no selection.
    return row < 0 ? 0 : static_cast<long>(GetItemData(row));
}
