// The main window: panes, notebooks, status bar, timer and idle handler,
// and the two view factories.
#include "gui/MainFrame.h"

#include <cstring>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/time.h>

#include "foundation/ReportError.h"
#include "gui/CmdView.h"
#include "gui/MainApp.h"
#include "gui/Notebook.h"
#include "gui/TextEditor.h"
#include "gui/WxHtmlView.h"
#include "gui/WxDecompView.h"
#include "gui/WxDisasmView.h"
#include "gui/WxHexDumpView.h"
#include "gui/WxHyperTextView.h"
#include "gui/WxListView.h"
#include "gui/WxProjectView.h"
#include "gui/WxText.h"
#include "gui/WxTreeView.h"
#include "shell/ListView.h"
#include "shell/QuarnApp.h"
#include "shell/ViewCast.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"

namespace {

// A maker of one view type: a new view named `name` whose window is a
// child of `parent`.
typedef BaseView *(*ViewMaker)(const char *name, wxWindow *parent);

struct ViewType {
    const char *word; // the view type word of a view spec
    ViewMaker make;
};

// Page views, compared in this order. Each window class adds its row here
// as it is built: "html", "htxt", "tree", "list", "text", "hd", "dis",
// "dec".
const std::vector<ViewType> &PageTypes()
{
    static const std::vector<ViewType> rows = {
        {"html", [](const char *name, wxWindow *parent) -> BaseView * { return new WxHtmlView(name, parent); }},
        {"htxt", [](const char *name, wxWindow *parent) -> BaseView * { return new WxHyperTextView(name, parent); }},
        {"tree", [](const char *name, wxWindow *parent) -> BaseView * { return new WxTreeView(name, parent); }},
        {"list", [](const char *name, wxWindow *parent) -> BaseView * { return new WxListView(name, parent); }},
        {"text", [](const char *name, wxWindow *) -> BaseView * { return new TextEditorView(name); }},
        {"hd", [](const char *name, wxWindow *parent) -> BaseView * { return new WxHexDumpView(name, parent); }},
        {"dis", [](const char *name, wxWindow *parent) -> BaseView * { return new WxDisasmView(name, parent); }},
        {"dec", [](const char *name, wxWindow *parent) -> BaseView * { return new WxDecompView(name, parent); }},
    };
    return rows;
}

// Docked pane views, compared in this order: "html", "htxt", "tree",
// "list", "prj" as their window classes are built.
const std::vector<ViewType> &PaneTypes()
{
    static const std::vector<ViewType> rows = {
        {"html", [](const char *name, wxWindow *parent) -> BaseView * { return new WxHtmlView(name, parent); }},
        {"htxt", [](const char *name, wxWindow *parent) -> BaseView * { return new WxHyperTextView(name, parent); }},
        {"tree", [](const char *name, wxWindow *parent) -> BaseView * { return new WxTreeView(name, parent); }},
        {"list", [](const char *name, wxWindow *parent) -> BaseView * { return new WxListView(name, parent); }},
        {"prj", [](const char *name, wxWindow *parent) -> BaseView * { return new WxProjectView(name, parent); }},
    };
    return rows;
}

ViewMaker FindMaker(const std::vector<ViewType> &rows, const char *type)
{
    for (const ViewType &row : rows)
        if (type && !std::strcmp(row.word, type))
            return row.make;
    return nullptr;
}

} // namespace

MainFrame::MainFrame(Workspace *workspace, MainApp *app)
    : wxFrame(nullptr, wxID_ANY, wxString::FromAscii("ZavQuarn"), wxDefaultPosition, wxSize(640, 400),
              wxDEFAULT_FRAME_STYLE, wxString::FromAscii("frame")),
      workspace_(workspace), app_(app), timer_(this, kTimerId)
{
    auiManager_.SetManagedWindow(this);
    CreateStatusBar(kStatusFields);
    BuildMenus();

    infoNotebook_ = new Notebook(this, "InfoNotebook", wxAUI_NB_DEFAULT_STYLE);
    auiManager_.AddPane(infoNotebook_, wxAuiPaneInfo()
                                           .Name(wxString::FromAscii("InfoNotebook"))
                                           .Caption(wxString::FromAscii("Info"))
                                           .Bottom()
                                           .BestSize(300, 100)
                                           .CloseButton(false));
    infoNotebook_->SetSize(300, 300);
    ShowCommandView();

    mainNotebook_ = new Notebook(this, "MainNotebook", wxAUI_NB_DEFAULT_STYLE);
    auiManager_.AddPane(mainNotebook_,
                        wxAuiPaneInfo().Name(wxString::FromAscii("MainNotebook")).CenterPane());
    auiManager_.GetPane(infoNotebook_).Show();
    auiManager_.Update();
    timer_.Start(100);
}

MainFrame::~MainFrame()
{
    // From here no hook of the engine reaches this frame; the notebooks,
    // destroyed after this body with the other children, delete their
    // views then.
    closing_ = true;
    timer_.Stop();
    if (app_)
        app_->FrameDestroyed(this);
    delete openDialog_;
    delete saveProjectDialog_;
    delete saveDecompiledDialog_;
    openDialog_ = saveProjectDialog_ = saveDecompiledDialog_ = nullptr;
    auiManager_.UnInit();
    savedPanes_.clear();
}

BaseView *MainFrame::NewPageView(const char *type, const char *name)
{
    ViewMaker make = FindMaker(PageTypes(), type);
    if (!make || closing_) {
        ReportError("Unknown view type!");
        return nullptr;
    }
    return ShowAsPage(make(name, mainNotebook_));
}

BaseView *MainFrame::ShowAsPage(BaseView *view)
{
    if (!view)
        return nullptr;
    view->SetWorkspace(workspace_);
    const char *name = view->GetName().Text();
    mainNotebook_->AddPage(view, name, name, true, wxNullBitmap);
    auiManager_.Update();
    return view;
}

BaseView *MainFrame::NewPaneView(const char *type, const char *name)
{
    ViewMaker make = FindMaker(PaneTypes(), type);
    if (!make || closing_) {
        ReportError("Unknown view type!");
        return nullptr;
    }
    BaseView *view = make(name, this);
    if (view)
        AddView(name ? name : "", view);
    return view;
}

void MainFrame::AddView(const char *paneName, BaseView *view)
{
    wxWindow *window = view ? static_cast<wxWindow *>(view->GetWindow()) : nullptr;
    if (!window)
        return;
    auiManager_.AddPane(window, wxAuiPaneInfo()
                                    .Name(ToWx(paneName))
                                    .Caption(ToWx(view->GetName()))
                                    .Bottom()
                                    .BestSize(300, 100)
                                    .CloseButton(false)
                                    .Show());
    if (ApplySavedPane(paneName))
        auiManager_.Update();
}

void MainFrame::AddPage(BaseView *view)
{
    if (!view)
        return;
    const char *name = view->GetName().Text();
    mainNotebook_->AddPage(view, name, name, true, wxNullBitmap);
    auiManager_.Update();
}

void MainFrame::SelectView(BaseView *view)
{
    mainNotebook_->SelectPage(view);
    infoNotebook_->SelectPage(view);
}

void MainFrame::ShowPane(const char *viewName, const char *paneName)
{
    wxAuiPaneInfo &pane = auiManager_.GetPane(ToWx(paneName));
    if (pane.IsOk() && !pane.IsShown())
        pane.Show();
    auiManager_.Update();
    BaseView *view = workspace_->views ? workspace_->views->Find(viewName ? viewName : "") : nullptr;
    if (!view)
        return;
    mainNotebook_->SelectPage(view);
    infoNotebook_->SelectPage(view);
    view->Reset();
}

bool MainFrame::IsPaneShown(const char *paneName)
{
    wxAuiPaneInfo &pane = auiManager_.GetPane(ToWx(paneName));
    return !pane.IsOk() || pane.IsShown();
}

void MainFrame::ShowCommandView()
{
    if (commandView_)
        return;
    commandView_ = new CmdView(this);
    commandView_->Console()->SetWorkspace(workspace_);
    workspace_->RegisterView(commandView_);
    // The console cannot be closed: every command line written to
    // "cmd:CommandView" needs it for the rest of the run.
    infoNotebook_->KeepOpen(commandView_);
    infoNotebook_->AddPage(commandView_, "Command", "cmd:CommandView", true, wxNullBitmap);
}

void MainFrame::SetStatusField(int field, const char *text)
{
    if (field < 0 || field >= kStatusFields || !GetStatusBar())
        return;
    SetStatusText(ToWx(text), field);
}

void MainFrame::AddMessage(const char *first, const char *second, const char *third)
{
    if (!messageView_)
        return;
    if (!first) {
        if (ListView *list = ViewCast<ListView>(messageView_))
            list->Clear();
        return;
    }
    std::string line = first;
    line += '\t';
    line += second ? second : "";
    line += '\t';
    line += third ? third : "";
    if (line.size() > 511)
        line.resize(511);
    messageView_->Append(line.c_str());
}

void MainFrame::OnClose(wxCloseEvent &event)
{
    // Never refused. The settings first, while the frame is whole.
    if (closing_)
        return;
    if (RepaintingOnly::Active()) {
        // A command is running under this handler: the window closes
        // when it is done (see OnIdle).
        closeAfterCommand_ = true;
        if (event.CanVeto())
            event.Veto();
        return;
    }
    if (gApp)
        gApp->SaveConfig();
    closing_ = true;
    timer_.Stop();
    Destroy();
}

void MainFrame::OnTimer(wxTimerEvent &)
{
    for (int field = 0; field < kStatusFields; ++field)
        SetStatusField(field, app_ ? app_->StatusText(field) : "");
}

void MainFrame::RepaintWhileBusy()
{
    wxEventLoopBase *loop = wxEventLoopBase::GetActive();
    if (closing_ || RepaintingOnly::Active() || !loop || loop->IsYielding())
        return;
    const wxLongLong now = wxGetLocalTimeMillis();
    if (now - lastRepaint_ < 100)
        return;
    RepaintingOnly repainting;
    // Paint, size and other window events; keys and clicks stay queued
    // until the command is done.
    loop->YieldFor(wxEVT_CATEGORY_UI);
    lastRepaint_ = wxGetLocalTimeMillis();
}

void MainFrame::OnIdle(wxIdleEvent &event)
{
    if (closing_ || RepaintingOnly::Active()) {
        event.Skip();
        return;
    }
    if (closeAfterCommand_) {
        closeAfterCommand_ = false;
        Close(true);
        event.Skip();
        return;
    }
    // A resize that came while a long command held the window up is laid
    // out once the window is free again.
    const wxSize client = GetClientSize();
    if (client != laidOutSize_) {
        laidOutSize_ = client;
        auiManager_.Update();
    }
    workspace_->RunNextQueuedCommand();
    event.Skip();
}
