// The view of a table.
#include "shell/ListView.h"

#include "foundation/ReportError.h"

ListView &ListView::Assign(const char *) { return *this; }

ListView &ListView::Append(const char *) { return *this; }

ListView &ListView::operator<<(const char *text)
{
    // A null text reaches Append as the empty text, so an override of Append never receives a null
    // pointer.
    Append(text ? text : "");
    return *this;
}

ListView &ListView::SetRow(int, const char *) { return *this; }

void ListView::Clear() {}

void ListView::GetMenu(void *, String &result)
{
    // A menu that was never assigned has no buffer and answers the empty text, replacing whatever
    // `result` held before.
    if (menu_.HasBuffer())
        result.Assign(menu_.Text());
    else
        result.Clear();
}

void ListView::SetMenu(const String &menu)
{
    if (menu.IsEmpty())
        menu_.Clear();
    else
        menu_.Assign(menu.Text());
}

bool ListView::RunMenuItem(int row, int item)
{
    if (!menuCallback_)
        return false;
    // The row is checked against rowData rather than the rows shown, because the callback receives
    // that row's data entry.
    if (row < 0 || row >= rowData.Count()) {
        ReportError("out of bounds access");
        return false;
    }
    menuCallback_(nullptr, row, item, rowData.At(row));
    return true;
}

void ListView::ClearContent()
{
    Clear();
    rowData.RemoveAll();
}
