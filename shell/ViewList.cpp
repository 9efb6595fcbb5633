// The view registry.
#include "shell/ViewList.h"

#include <cstring>

#include "shell/BaseView.h"

// Holds the registered views. Add refuses none or a duplicate name and tells the view its list.
// Find compares names exactly. RemoveAll makes every view forget the list first.
void ViewList::Add(BaseView *view)
{
    if (!view)
        return;
    const String &name = view->GetName();
    // A view without a name buffer is never matched by Find, so any number of unnamed views can be
    // added.
    if (name.HasBuffer() && Find(name.Text()))
        return;
    view->SetViewList(this);
    items_.Append(view); // reports "out of memory" itself
}

BaseView *ViewList::Find(const char *name) const
{
    if (!name)
        return nullptr;
    for (BaseView *view : items_) {
        const String &held = view->GetName();
        if (held.HasBuffer() && std::strcmp(held.Text(), name) == 0)
            return view;
    }
    return nullptr;
}

void ViewList::Remove(BaseView *view)
{
    int index = items_.IndexOf(view);
    if (index >= 0)
        items_.RemoveAt(index);
}

bool ViewList::Contains(const BaseView *view) const
{
    for (BaseView *held : items_)
        if (held == view)
            return true;
    return false;
}

void ViewList::RemoveAll()
{
    for (BaseView *view : items_)
        view->SetViewList(nullptr);
    items_.RemoveAll();
}
