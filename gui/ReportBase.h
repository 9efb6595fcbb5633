// ReportBase: the report-mode list control (single selection, horizontal
// rules) that list windows derive from.
#pragma once

#include <wx/listctrl.h>

#include "foundation/String.h"

class ReportBase : public wxListCtrl {
public:
    // A child of `parent` keeping `caption`, which is not shown.
    ReportBase(wxWindow *parent, const char *caption);

    // Hooks for subclasses; nothing calls them.
    virtual void SpareHook();
    virtual void DefaultHook();

    // The data value of the first selected row; 0 when none is selected.
    long GetSelectedItemData() const;
    // The first selected row, or -1.
    long FirstSelectedRow() const;

    const String &Caption() const { return caption_; }

private:
    String caption_;
};
