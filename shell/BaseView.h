// BaseView: the common base of every view, a text sink with a name that
// the workspace's view registry keys on.
#pragma once

#include "foundation/String.h"
#include "foundation/TStream.h"

class ViewList;
class Workspace;

// Called for a chosen context-menu item of a hypertext or list view:
// (context value, line or row number, item index, row data) -> handled.
typedef bool (*ViewMenuCallback)(void *context, int line, int item, void *rowData);

// A named text sink made for a command's view spec. The engine's own views
// keep nothing; a host derives from them to show or send the text.
class BaseView : public TStream {
public:
    explicit BaseView(const char *name);
    // Leaves its registry and tells its workspace, when it knows them.
    ~BaseView() override;
    BaseView(const BaseView &) = delete;
    BaseView &operator=(const BaseView &) = delete;

    // The host's window object of the view; none in the engine.
    virtual void *GetWindow();
    // The view's name: the key of the registry (a title, or empty).
    virtual const String &GetName() const;
    // Called by the executor after a command has written into the view.
    virtual void Refresh();
    // Remembers the registry that holds the view.
    virtual void SetViewList(ViewList *registry);
    // Does nothing here; a host's tree views use it.
    virtual void Reset();
    // Remembers the workspace to tell when the view is destroyed.
    virtual void SetWorkspace(Workspace *workspace);
    // Forgets what the view shows and the commands it would run (links,
    // paging, menus): its content came from a file that is no longer the
    // project's. Nothing here.
    virtual void ClearContent();

    // Which project files the content was made from: 0 for content that
    // belongs to no file, else the workspace's tag of the project's files
    // at the time (see Workspace::ClearStaleViews).
    unsigned contentTag = 0;

protected:
    void *window_ = nullptr;           // host window; none in the engine
    ViewList *registry_ = nullptr;     // registry holding the view, if any
    String name_;                      // registry key
    Workspace *workspace_ = nullptr;   // told of the view's end, if set
};
