// The toolkit application object of ZavQuarn.
#include "gui/MainApp.h"

#include "foundation/ReportError.h"
#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/TextStyles.h"
#include "gui/WxQuarnApp.h"
#include "shell/BaseView.h"
#include "shell/Workspace.h"

namespace {

// Set by SetProcessArguments before the toolkit starts; while the vector stays null, OnInit uses
// the toolkit's own argc and argv.
int gProcessArgc = 0;
char **gProcessArgv = nullptr;

} // namespace

void MainApp::SetProcessArguments(int count, char **vector)
{
    gProcessArgc = count;
    gProcessArgv = vector;
}

// The engine's application object exists and is gApp before OnInit runs, so engine hooks reach
// this object from the start.
MainApp::MainApp() : quarnApp(new WxQuarnApp(this))
{
    gApp = quarnApp;
}

MainApp::~MainApp()
{
    // Clearing the back pointer stops the WxQuarnApp, which outlives this object, from calling
    // into it after destruction.
    quarnApp->mainApp = nullptr;
    frame_ = nullptr;
}

bool MainApp::OnInit()
{
    if (gProcessArgv)
        gWorkspace.Init(gProcessArgc, gProcessArgv);
    else
        gWorkspace.Init(argc, static_cast<char **>(argv));
    InitTextStyles();
    // The frame must exist before LoadConfig, which applies the window layout only when frame_ is
    // set.
    frame_ = new MainFrame(&gWorkspace, this);
    LoadConfig();
    frame_->Show();
    gWorkspace.ShowWelcome();
    // These views are requested after LoadConfig, so any pane added for them can take a
    // description LoadLayout kept.
    gWorkspace.GetView("prj:Project");
    gWorkspace.GetView("list:ProcInfo");
    // The panes take their places now: before this update they lie over
    // the pages at the frame's corner.
    frame_->DockManager().Update();
    return true;
}

void MainApp::LoadConfig()
{
    gWorkspace.LoadRecentProjects();
    if (frame_)
        frame_->LoadLayout(gWorkspace.settings);
}

void MainApp::SaveConfig()
{
    String path;
    Workspace::GetConfigDir(path);
    path.Append("/zavQuarn.ini");
    // When the file cannot be opened for writing, neither the layout nor the recent projects are
    // saved.
    if (!gWorkspace.settings.OpenWrite(path.Text()))
        return;
    if (frame_)
        frame_->SaveLayout(gWorkspace.settings);
    gWorkspace.SaveRecentProjects();
    gWorkspace.settings.CloseWrite();
}

void MainApp::SetStatus(int field, const char *text)
{
    if (field < 0 || field >= kStatusFields)
        return;
    const char *value = text ? text : "";
    // The cached copy is reassigned only when the text changes; repeated progress text still
    // reaches the frame below.
    if (!statusText_[field].HasBuffer() || statusText_[field] != value)
        statusText_[field].Assign(value);
    if (frame_) {
        // Field 4 is cached for StatusText, but MainFrame has four fields and ignores it.
        frame_->SetStatusField(field, value);
        frame_->RepaintWhileBusy();
    }
}

const char *MainApp::StatusText(int field) const
{
    return field >= 0 && field < kStatusFields ? statusText_[field].Text() : "";
}

BaseView *MainApp::OpenView(const char *type, const char *name)
{
    if (!frame_) {
        // Without a frame the same message as for an unknown type is reported.
        ReportError("Unknown view type!");
        return nullptr;
    }
    return frame_->NewPageView(type, name);
}

BaseView *MainApp::CreateView(const char *type, const char *name)
{
    if (!frame_) {
        ReportError("Unknown view type!");
        return nullptr;
    }
    return frame_->NewPaneView(type, name);
}

void MainApp::CloseView(BaseView *view)
{
    if (frame_)
        frame_->MainNotebook()->RemovePage(view);
}

bool MainApp::AddView(BaseView *view)
{
    if (frame_ && view)
        frame_->AddView(view->GetName().Text(), view);
    // Returns true even when nothing was added because the frame or view is missing.
    return true;
}

bool MainApp::IsViewShown(const char *name) { return frame_ ? frame_->IsPaneShown(name) : false; }

int PagesStayInPlace::depth_ = 0;
int RepaintingOnly::depth_ = 0;

void MainApp::ShowViewPage(BaseView *view)
{
    // While any PagesStayInPlace lives, the current page stays in front.
    if (frame_ && view && !PagesStayInPlace::Active())
        frame_->SelectView(view);
}

void MainApp::AddMessage(const char *first, const char *second, const char *third)
{
    if (frame_)
        frame_->AddMessage(first, second, third);
}

void MainApp::FrameDestroyed(MainFrame *frame)
{
    // Only the frame in use is forgotten, so destroying another frame leaves frame_ intact.
    if (frame_ == frame)
        frame_ = nullptr;
}
