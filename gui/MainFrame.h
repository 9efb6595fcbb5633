// MainFrame: the main window of ZavQuarn. A docking manager lays out the
// centre notebook of view pages, the bottom notebook with the command
// console and the docked view panes; a status bar of four fields; a timer
// that shows the status texts again every 100 ms; an idle handler that
// runs the engine's queued command lines one at a time. The menus and
// their handlers are in MainFrameMenus.cpp, the saved window layout in
// MainFrameLayout.cpp.
#pragma once

#include <memory>
#include <vector>

#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/timer.h>

class BaseView;
class CmdView;
class String;
class wxFileDialog;
class wxMenu;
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

    // Menu command ids. 23 is not used; 12 and 35 to 40 belong to menus
    // that are built but never shown; 16 to 20, 24 to 29, 33 and 34 have
    // handlers but no menu item.
    enum MenuId {
        kIdNewProject = 1,
        kIdOpenProject = 2,
        kIdReloadProject = 3,
        kIdSaveProject = 4,
        kIdSaveProjectAs = 5,
        kIdCloseProject = 6,
        kIdTargetMap = 7,
        kIdFileMap = 8,
        kIdSymbols = 9,
        kIdCallTree = 10,
        kIdTypeTree = 11,
        kIdDefineFileArea = 12,
        kIdTrace = 13,
        kIdLoadTypes = 14,
        kIdSaveToFile = 15,
        kIdToolOpenFile = 16,
        kIdToolOpenProject = 17,
        kIdToolSaveProject = 18,
        kIdToolSaveProjectAs = 19,
        kIdToolCloseProject = 20,
        kIdLoadBatchList = 21,
        kIdExit = 22,
        kIdShowMemory = 24,
        kIdShowRegisters = 25,
        kIdShowStack = 26,
        kIdShowBreakpoints = 27,
        kIdShowVariables = 28,
        kIdFocusCommandView = 29,
        kIdShowProject = 30,
        kIdShowCommand = 31,
        kIdOptions = 32,
        kIdNextPage = 33,
        kIdPreviousPage = 34,
        kIdStepInto = 35,
        kIdStepOver = 36,
        kIdStepInstruction = 37,
        kIdStepOverInstruction = 38,
        kIdContinue = 39,
        kIdStop = 40,
    };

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
    // Handles the windowing system's events that repaint and lay out the
    // window (not the user's input, which waits) when the last such pass
    // is 100 ms old: called from the progress reports of a running
    // command, so that the window does not look hung. Commands, queued
    // lines and a close wait until the command is done.
    void RepaintWhileBusy();
    // Message lines; there is no message view, so nothing happens.
    void AddMessage(const char *first, const char *second, const char *third);

    // The window layout in the settings file's section "MainFrame":
    // maximised state, position, size and one description per pane.
    // Loading applies the window state and keeps the pane descriptions
    // for the docked views added later.
    void LoadLayout(IniFile &settings);
    void SaveLayout(IniFile &settings);
    // The pane descriptions read by LoadLayout, in file order.
    const std::vector<wxAuiPaneInfo> &SavedPanes() const { return savedPanes_; }

    // Appends a normal item; a null text reads as "". The text after a
    // TAB in the label is the item's accelerator.
    static void AppendMenuItem(wxMenu *menu, int id, const char *label, const char *help);
    // Runs the open dialog with the filter (and "All Files" after it);
    // true with the chosen path when confirmed, else `path` is unchanged.
    bool AskOpenFile(wxString &path, const char *filter);
    // Runs a command line in the console's view.
    void RunCommand(const String &line);
    // The path last chosen for "&Load Types" ("" until then).
    const wxString &LastTypesPath() const { return lastTypesPath_; }
    // The file dialogs, once made.
    wxFileDialog *OpenDialog() const { return openDialog_; }
    wxFileDialog *SaveProjectDialog() const { return saveProjectDialog_; }
    wxFileDialog *SaveDecompiledDialog() const { return saveDecompiledDialog_; }
    // The menus that are built but not on the menu bar.
    wxMenu *DebugMenu() const { return debugMenu_.get(); }
    wxMenu *FileAreaMenu() const { return fileAreaMenu_.get(); }

    Notebook *MainNotebook() const { return mainNotebook_; }
    Notebook *InfoNotebook() const { return infoNotebook_; }
    CmdView *CommandConsole() const { return commandView_; }
    wxAuiManager &DockManager() { return auiManager_; }

    void OnClose(wxCloseEvent &event);
    void OnTimer(wxTimerEvent &event);
    void OnIdle(wxIdleEvent &event);

    // The one handler of the menu ids: the row of the event's id runs its
    // command line, shows its pane or calls its action.
    void OnMenuRow(wxCommandEvent &event);
    // Id 30, connected at run time.
    void OnShowProject(wxCommandEvent &event);

    // The actions of the menu rows that do more than run a line or show a
    // pane.
    void NewProject();       // the open dialog, then "open PATH"
    void OpenProject();      // the open dialog with the project filter, then "load-project PATH"
    void SaveProjectAs();    // the project-save dialog, then "save-project PATH"
    void CloseWithForce();   // the close event goes to OnClose
    void FocusCommandView(); // the console's page to the front, the focus in its line
    void NextPage();         // the centre notebook's next page, the first after the last
    void PreviousPage();     // its previous page, the last before the first
    void ShowOptions();      // the options dialog
    void ChooseTrace();      // the trace dialog, then "trace" or "trace NAME"
    void LoadTypes();        // the open dialog with the type-file filter, then "load-types PATH"
    void SaveDecompiled();   // the decompiled-output dialog, then "decompile PATH"
    void DefineFileArea();   // the file-area dialog, shown and deleted

private:
    // The menus, the menu bar and the run-time connection of id 30.
    void BuildMenus();
    // Runs "COMMAND PATH" (a blank between them).
    void RunWithPath(const char *command, const wxString &path);
    // Applies the saved description of that pane name, if one was read;
    // true when one was applied.
    bool ApplySavedPane(const char *paneName);

    Workspace *workspace_;                  // runs every command line
    MainApp *app_;                          // status cache; may be none
    wxAuiManager auiManager_;               // the docking manager
    Notebook *infoNotebook_ = nullptr;      // bottom pane: the console
    Notebook *mainNotebook_ = nullptr;      // centre pane: view pages
    CmdView *commandView_ = nullptr;        // the console view
    BaseView *messageView_ = nullptr;       // never set
    wxTimer timer_;                         // status refresh, id 1999
    bool closing_ = false;                  // closed: no more queued lines
    std::vector<wxAuiPaneInfo> savedPanes_; // pane descriptions read at start-up
    wxSize laidOutSize_;                    // client size the idle handler last laid out
    wxLongLong lastRepaint_ = 0;            // ms, when RepaintWhileBusy last handled events
    bool closeAfterCommand_ = false;        // the close box was used while repainting only
    wxTimer maximizeTimer_;                 // maximises a window saved maximised once it is shown

    std::unique_ptr<wxMenu> debugMenu_;    // built, never on the menu bar
    std::unique_ptr<wxMenu> fileAreaMenu_; // built, never on the menu bar
    // File dialogs, each made on first use and kept, so that each starts
    // where it was last left.
    wxFileDialog *openDialog_ = nullptr;
    wxFileDialog *saveProjectDialog_ = nullptr;
    wxFileDialog *saveDecompiledDialog_ = nullptr;
    wxString lastTypesPath_; // path chosen for "&Load Types"

    wxDECLARE_EVENT_TABLE();
};
