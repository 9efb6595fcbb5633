// ListView: the view of a table with a header line and rows.
#pragma once

#include "foundation/GrowableArray.h"
#include "foundation/String.h"
#include "shell/BaseView.h"

// A table. Assign gives the header line (column titles separated by TABs,
// each optionally followed by "@", an alignment letter and a width);
// Append adds one row (cells separated by TABs). Keeps no text itself.
class ListView : public BaseView {
public:
    explicit ListView(const char *name) : BaseView(name) {}

    // The header line.
    ListView &Assign(const char *text) override;
    // One row.
    ListView &Append(const char *text) override;
    // Text goes to Append.
    ListView &operator<<(const char *text) override;

    // Replaces a row.
    virtual ListView &SetRow(int row, const char *text);
    // Removes all rows.
    virtual void Clear();
    // The menu text, or empty when there is none.
    virtual void GetMenu(void *context, String &result);
    // The menu text := the given text (an empty String empties it).
    virtual void SetMenu(const String &menu);
    // Calls the menu callback with the row's data entry; false without a
    // callback, or for a row outside the row data ("out of bounds access").
    virtual bool RunMenuItem(int row, int item);
    // No rows and no row data; the header stays.
    void ClearContent() override;

    void SetMenuCallback(ViewMenuCallback callback) { menuCallback_ = callback; }

    // One entry per row, owned by the command that fills the view;
    // commands clear and fill it directly.
    GrowableArray<void *> rowData;

protected:
    String menu_;                            // one "label\thelp\n" per item
    ViewMenuCallback menuCallback_ = nullptr;
};
