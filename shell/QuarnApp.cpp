// The quiet application object and the forwarding functions.
#include "shell/QuarnApp.h"

#include "shell/ViewTypeTable.h"
#include "shell/Workspace.h"

// Null until an application object assigns itself (ServerApp's constructor does); every App*
// forwarder below checks it first, so before then they do nothing or return null or false.
QuarnApp *gApp = nullptr;

bool QuarnApp::Run() { return false; }
void QuarnApp::LoadConfig() {}
void QuarnApp::SaveConfig() {}

BaseView *QuarnApp::OpenView(const char *type, const char *name) { return CreateView(type, name); }

BaseView *QuarnApp::CreateView(const char *type, const char *name)
{
    // Same path as ServerApp::CreateView, differing only in the ViewHost kind passed, so both
    // hosts share one table of type words.
    return MakeHostView(ViewHost::Quiet, type, name);
}

void QuarnApp::CloseView(BaseView *) {}
bool QuarnApp::AddView(BaseView *) { return false; }
bool QuarnApp::IsViewShown(const char *) { return false; }
void QuarnApp::ShowViewPage(BaseView *) {}
void QuarnApp::SetStatus(int, const char *) {}
void QuarnApp::AddMessage(const char *, const char *, const char *) {}

bool QuarnApp::Execute(const String &line, TStream *callerStream)
{
    // Set on every call rather than once, so each line runs with markerHeaders on even if
    // something cleared it in between; ExecuteLine's result is returned unchanged.
    gWorkspace.markerHeaders = 1;
    return gWorkspace.ExecuteLine(line, callerStream);
}

BaseView *AppOpenView(const char *type, const char *name)
{
    return gApp ? gApp->OpenView(type, name) : nullptr;
}

BaseView *AppCreateView(const char *type, const char *name)
{
    return gApp ? gApp->CreateView(type, name) : nullptr;
}

bool AppAddView(BaseView *view) { return gApp ? gApp->AddView(view) : false; }

bool AppIsViewShown(const char *name) { return gApp ? gApp->IsViewShown(name) : false; }

void AppRefreshViews(BaseView *view)
{
    if (gApp)
        gApp->ShowViewPage(view);
}

void AppSetStatus(int field, const char *text)
{
    if (gApp)
        gApp->SetStatus(field, text ? text : "");
}

void AppSetStatusParts(const char *first, const char *second, const char *third)
{
    if (gApp)
        gApp->AddMessage(first, second, third);
}

void ShowStatusParts(const char *first, const char *second, const char *third)
{
    // Only forwards to AppSetStatusParts, so both names reach AddMessage in the same way.
    AppSetStatusParts(first, second, third);
}

void OnViewRefreshed() {}
