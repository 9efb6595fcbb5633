// QuarnApp: the application object, the engine's only way to reach its
// host (make and drop views, show status texts, run command lines), and
// the global forwarding functions that call its hooks.
#pragma once

#include "foundation/String.h"

class BaseView;
class TStream;

// The quiet application object, and the base of every host's own. Its
// twelve hooks are how the engine asks the host for views and shows status.
class QuarnApp {
public:
    QuarnApp() = default;
    virtual ~QuarnApp() {}
    QuarnApp(const QuarnApp &) = delete;
    QuarnApp &operator=(const QuarnApp &) = delete;

    // Hands control to the object; false here. The engine never calls it.
    virtual bool Run();
    // Load and save host settings; called only by a host.
    virtual void LoadConfig();
    virtual void SaveConfig();
    // A view for a command's output, or none; calls CreateView here.
    virtual BaseView *OpenView(const char *type, const char *name);
    // A new view of that type word, or none ("Unknown view type!").
    virtual BaseView *CreateView(const char *type, const char *name);
    // Told that a view is being destroyed.
    virtual void CloseView(BaseView *view);
    // Shows an existing view as a page of the host; false here.
    virtual bool AddView(BaseView *view);
    // Whether the host shows a view of that name; false here.
    virtual bool IsViewShown(const char *name);
    // Brings a view's page to the front.
    virtual void ShowViewPage(BaseView *view);
    // Shows the text in status field 0 to 3; the text is valid only
    // during the call.
    virtual void SetStatus(int field, const char *text);
    // Adds one message made of up to three texts.
    virtual void AddMessage(const char *first, const char *second, const char *third);
    // Sets the workspace's markerHeaders flag and runs the line with that
    // caller's stream through Workspace::ExecuteLine.
    virtual bool Execute(const String &line, TStream *callerStream);

    String texts[5]; // host texts; the engine never reads or writes them
    // Set for the engine's own application objects, whose views are kept
    // by nobody: the executor drops a view it made but could not register
    // once the view's command is done. A host keeps its views and leaves
    // this clear.
    bool engineViews = false;
    // Set by a host whose views keep what they show: when the project's
    // files change, the workspace clears the views whose content came
    // from the files before (Workspace::ClearStaleViews).
    bool clearsStaleViews = false;
};

// The current application object; none until AppMain (or a host) sets it.
extern QuarnApp *gApp;

// Each calls one hook of gApp with its own arguments (nothing, or none,
// while there is no application object).
BaseView *AppOpenView(const char *type, const char *name);
BaseView *AppCreateView(const char *type, const char *name);
bool AppAddView(BaseView *view);
bool AppIsViewShown(const char *name);
void AppRefreshViews(BaseView *view);
void AppSetStatus(int field, const char *text);
void AppSetStatusParts(const char *first, const char *second, const char *third);
void ShowStatusParts(const char *first, const char *second, const char *third);
// Called by a host's hypertext view after it has redrawn itself; nothing.
void OnViewRefreshed();
