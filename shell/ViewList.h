// ViewList: the workspace's view registry, keyed by view name.
#pragma once

#include "foundation/GrowableArray.h"

class BaseView;

// Registered views in the order they were added; not owned. A view whose
// name text is already held is not added again.
class ViewList {
public:
    ViewList() = default;
    ViewList(const ViewList &) = delete;
    ViewList &operator=(const ViewList &) = delete;

    // Adds the view unless it is none or its name is already held.
    void Add(BaseView *view);
    // The first held view whose name equals `name` exactly, or none.
    BaseView *Find(const char *name) const;
    // Takes that very view out; a view not held changes nothing.
    void Remove(BaseView *view);

    // Empties the registry; the views forget it.
    void RemoveAll();
    // Whether that very view is held.
    bool Contains(const BaseView *view) const;

    int Count() const { return items_.Count(); }
    BaseView *At(int index) const { return items_.At(index); }

private:
    GrowableArray<BaseView *> items_;
};
