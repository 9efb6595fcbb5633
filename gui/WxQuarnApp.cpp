// The graphical program's application object: hooks forwarded to MainApp.
#include "gui/WxQuarnApp.h"

#include "gui/MainApp.h"

// Run goes to the base only and never touches MainApp.
bool WxQuarnApp::Run() { return QuarnApp::Run(); }

// Each hook checks mainApp first. Once it is cleared, the void hooks do nothing, OpenView and
// CreateView return null, and AddView and IsViewShown report false.
void WxQuarnApp::LoadConfig()
{
    if (mainApp)
        mainApp->LoadConfig();
}

void WxQuarnApp::SaveConfig()
{
    if (mainApp)
        mainApp->SaveConfig();
}

BaseView *WxQuarnApp::OpenView(const char *type, const char *name)
{
    return mainApp ? mainApp->OpenView(type, name) : nullptr;
}

BaseView *WxQuarnApp::CreateView(const char *type, const char *name)
{
    return mainApp ? mainApp->CreateView(type, name) : nullptr;
}

void WxQuarnApp::CloseView(BaseView *view)
{
    if (mainApp)
        mainApp->CloseView(view);
}

bool WxQuarnApp::AddView(BaseView *view) { return mainApp ? mainApp->AddView(view) : false; }

bool WxQuarnApp::IsViewShown(const char *name) { return mainApp ? mainApp->IsViewShown(name) : false; }

void WxQuarnApp::ShowViewPage(BaseView *view)
{
    if (mainApp)
        mainApp->ShowViewPage(view);
}

void WxQuarnApp::SetStatus(int field, const char *text)
{
    if (mainApp)
        mainApp->SetStatus(field, text);
}

void WxQuarnApp::AddMessage(const char *first, const char *second, const char *third)
{
    if (mainApp)
        mainApp->AddMessage(first, second, third);
}
