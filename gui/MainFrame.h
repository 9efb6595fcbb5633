// MainFrame: the main window of ZavQuarn. A docking manager lays out the
// centre notebook of view pages, the bottom notebook with the command
// console and the docked view panes; a status bar of four fields; a timer
// that shows the status texts again every 100 ms; an idle handler that
// runs the engine's queued command lines one at a time.
#pragma once

#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/timer.h>

class BaseView;
class CmdView;
class IniFile;
class MainApp;
class Notebook;
class Workspace;

class MainFrame : public wxFrame {
public:
    // Id of the status timer.
    static constexpr int kTimerId = 1999;
    // Fields of the status bar.
    static constexpr int kStatusFields = 4;

    // Builds the whole window (not shown yet) and starts the timer. `app`
    // gives the cached status texts; it may be none.
    MainFrame(Workspace *workspace, MainApp *app);
    ~MainFrame() override;

    // Page factory: a new view of the type word shown as a page of the
    // centre notebook and selected, or none ("Unknown view type!").
    BaseView *NewPageView(const char *type, const char *name);
    // Pane factory: a new view of the type word shown as a docked pane, or
    // none ("Unknown view type!").
    BaseView *NewPaneView(const char *type, const char *name);
    // The common end of every page maker: the view gets the workspace and
    // becomes the selected last page of the centre notebook, captioned
    // and named by its name; the layout is updated. The view, which the
    // engine registers.
    BaseView *ShowAsPage(BaseView *view);

    // Shows the view's window as a docked pane at the bottom.
    void AddView(const char *paneName, BaseView *view);
    // Shows an existing view as a centre-notebook page.
    void AddPage(BaseView *view);
    // Brings the view's page to the front in both notebooks.
    void SelectView(BaseView *view);
    // Shows the pane if hidden, then selects and focuses the view.
    void ShowPane(const char *viewName, const char *paneName);
    // False only for a pane of that name that is hidden.
    bool IsPaneShown(const char *paneName);
    // Makes the command console page once.
    void ShowCommandView();
    // Field 0 to 3 of the status bar := the text; other fields: nothing.
    void SetStatusField(int field, const char *text);
    // Message lines; there is no message view, so nothing happens.
    void AddMessage(const char *first, const char *second, const char *third);

    // The window layout in the settings file's section "MainFrame".
    void LoadLayout(IniFile &settings);
    void SaveLayout(IniFile &settings);

    Notebook *MainNotebook() const { return mainNotebook_; }
    Notebook *InfoNotebook() const { return infoNotebook_; }
    CmdView *CommandConsole() const { return commandView_; }
    wxAuiManager &DockManager() { return auiManager_; }

    void OnClose(wxCloseEvent &event);
    void OnTimer(wxTimerEvent &event);
    void OnIdle(wxIdleEvent &event);

private:
    // Applies the saved description of that pane name, if one was read;
    // true when one was applied.
    bool ApplySavedPane(const char *paneName);

    Workspace *workspace_;               // runs every command line
    MainApp *app_;                       // status cache; may be none
    wxAuiManager auiManager_;            // the docking manager
    Notebook *infoNotebook_ = nullptr;   // bottom pane: the console
    Notebook *mainNotebook_ = nullptr;   // centre pane: view pages
    CmdView *commandView_ = nullptr;     // the console view
    BaseView *messageView_ = nullptr;    // never set
    wxTimer timer_;                      // status refresh, id 1999
    bool closing_ = false;               // closed: no more queued lines

    wxDECLARE_EVENT_TABLE();
};
