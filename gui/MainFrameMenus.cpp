// The main window's menus, its event table and the menu commands: one row
// per menu id with its item's label and help text and what it does. Nearly
// every row runs one command line through the console's view; a few show
// a pane, ask for a path first, open a dialog or act on the notebooks.
#include "gui/MainFrame.h"

#include <initializer_list>
#include <string>

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/menu.h>

#include "gui/GenericFileAreaDialog.h"
#include "gui/Notebook.h"
#include "gui/OptionsDialog.h"
#include "gui/TraceDialog.h"
#include "gui/WxText.h"
#include "shell/BaseView.h"
#include "shell/Project.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"

namespace {

// The "All Files" choice of every file dialog. GTK matches "*.*" only
// against names that hold a dot, which would hide the executables without
// an extension that "&New Project..." is for, so the pattern is "*".
const char kAllFiles[] = "All Files (*.*)|*";
const char kProjectFilter[] = "Project files (*.zpj)|*.zpj";
const char kTypeFileFilter[] = "Type definition files (*.ojd)|*.ojd";

// Runs a file dialog; true with the chosen path when confirmed. The path
// is read first: moving the toolkit's chooser to another folder drops a
// location typed into it. The dialog then starts in the chosen file's
// folder next time (the chooser stays in the folder it showed when a
// whole path was typed).
bool RunFileDialog(wxFileDialog *dialog, wxString &path)
{
    if (dialog->ShowModal() != wxID_OK)
        return false;
    path = dialog->GetPath();
    const wxString folder = wxPathOnly(path);
    if (!folder.empty())
        dialog->SetDirectory(folder);
    return true;
}

} // namespace

// Every menu id runs through MainFrame::OnMenuRow, which looks its row up:
// the ids 1 to 40 (the run-time connection of id 30 comes first, and id 23
// has no row).
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU_RANGE(MainFrame::kIdNewProject, MainFrame::kIdStop, MainFrame::OnMenuRow)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_TIMER(MainFrame::kTimerId, MainFrame::OnTimer)
    EVT_IDLE(MainFrame::OnIdle)
wxEND_EVENT_TABLE()

namespace {

// What one menu id does, and its item when it has one.
struct MenuRow {
    int id;
    const char *label;           // the item's label; null for an id without an item
    const char *help;            // the item's help text
    const char *command;         // the command line it runs, or null
    const char *view;            // with `pane`: the view ShowPane shows, or null
    const char *pane;            //   and the pane that holds it
    void (MainFrame::*action)(); // otherwise: what it does
};

using F = MainFrame;
const MenuRow kMenuRows[] = {
    // "&File"
    {F::kIdNewProject, "&New Project...", "Start a new project", nullptr, nullptr, nullptr, &F::NewProject},
    {F::kIdOpenProject, "&Open Project...", "Open an existing project", nullptr, nullptr, nullptr, &F::OpenProject},
    {F::kIdReloadProject, "&Reload Project\tCtrl+R", "Reload current project losing all unsaved data", nullptr, nullptr,
     nullptr, nullptr},
    {F::kIdSaveProject, "&Save Project\tCtrl-S", "Save current project", nullptr, nullptr, nullptr, &F::SaveProjectAs},
    {F::kIdSaveProjectAs, "Save Project &As...", "Save current project", nullptr, nullptr, nullptr, &F::SaveProjectAs},
    {F::kIdCloseProject, "&Close Project", "Close current project", "close", nullptr, nullptr, nullptr},
    {F::kIdLoadBatchList, "Load &Batch List", "Builds multiple projects", nullptr, nullptr, nullptr, nullptr},
    {F::kIdExit, "E&xit", "Exit", nullptr, nullptr, nullptr, &F::CloseWithForce},
    // "&View"
    {F::kIdTargetMap, "&Target Map", "Show the extracted target map", "targetmap", nullptr, nullptr, nullptr},
    {F::kIdFileMap, "&File Map", "Show the file layout", "filemap", nullptr, nullptr, nullptr},
    {F::kIdSymbols, "&Symbols", "Show the extracted symbol table", "showsyms", nullptr, nullptr, nullptr},
    {F::kIdCallTree, "&Call Tree", "Show the computed call tree", "calltree", nullptr, nullptr, nullptr},
    {F::kIdTypeTree, "T&ype Tree", "Show the computed type tree", "type-tree", nullptr, nullptr, nullptr},
    {F::kIdShowProject, "Project\tCtrl+0", "Show the project view", nullptr, "Project", "Project", nullptr},
    {F::kIdShowCommand, "Command\tCtrl+1", "Show the command view", nullptr, "cmd:CommandView", "InfoNotebook",
     nullptr},
    {F::kIdOptions, "Options", "Change options", nullptr, nullptr, nullptr, &F::ShowOptions},
    // "De&compile"
    {F::kIdTrace, "T&race", "Enable/disable diagnostic trace", nullptr, nullptr, nullptr, &F::ChooseTrace},
    {F::kIdLoadTypes, "&Load Types", "Load types from an external file", nullptr, nullptr, nullptr, &F::LoadTypes},
    {F::kIdSaveToFile, "Save to &File", "Decompile entire program to a file", nullptr, nullptr, nullptr,
     &F::SaveDecompiled},
    // The debugger menu, built and never shown. The engine has no command
    // "gdb": its lines answer ": command not found."
    {F::kIdStepInto, "&Step into\tF11", "Step to the next statement", "gdb step", nullptr, nullptr, nullptr},
    {F::kIdStepOver, "Step &over\tF10", "Step to the next statement skipping function calls", "gdb next", nullptr,
     nullptr, nullptr},
    {F::kIdContinue, "&Continue\tF5", "Continue execution", "gdb cont", nullptr, nullptr, nullptr},
    {F::kIdStop, "&Stop\tCtrl+C", "Stop execution", "gdb \x03", nullptr, nullptr, nullptr},
    {F::kIdStepInstruction, "Step &instruction\tShift+F11", "Step to the next instruction", "gdb stepi", nullptr,
     nullptr, nullptr},
    {F::kIdStepOverInstruction, "Step over instruction\tShift+F10",
     "Step to the next instruction skipping function calls", "gdb nexti", nullptr, nullptr, nullptr},
    // The one-item menu, built and never shown; its item is made apart
    // (its help text is translated).
    {F::kIdDefineFileArea, nullptr, nullptr, nullptr, nullptr, nullptr, &F::DefineFileArea},
    // Ids without a menu item.
    {F::kIdToolOpenFile, nullptr, nullptr, nullptr, nullptr, nullptr, &F::NewProject},
    {F::kIdToolOpenProject, nullptr, nullptr, nullptr, nullptr, nullptr, &F::OpenProject},
    {F::kIdToolSaveProject, nullptr, nullptr, nullptr, nullptr, nullptr, &F::SaveProjectAs},
    {F::kIdToolSaveProjectAs, nullptr, nullptr, nullptr, nullptr, nullptr, &F::SaveProjectAs},
    {F::kIdToolCloseProject, nullptr, nullptr, "close", nullptr, nullptr, nullptr},
    {F::kIdShowMemory, nullptr, nullptr, nullptr, "html:memory", "html:memory", nullptr},
    {F::kIdShowRegisters, nullptr, nullptr, nullptr, "html:registers", "html:registers", nullptr},
    {F::kIdShowStack, nullptr, nullptr, nullptr, "html:stack", "html:stack", nullptr},
    {F::kIdShowBreakpoints, nullptr, nullptr, nullptr, "html:breaks", "html:breaks", nullptr},
    {F::kIdShowVariables, nullptr, nullptr, nullptr, "html:variables", "html:variables", nullptr},
    {F::kIdFocusCommandView, nullptr, nullptr, nullptr, nullptr, nullptr, &F::FocusCommandView},
    {F::kIdNextPage, nullptr, nullptr, nullptr, nullptr, nullptr, &F::NextPage},
    {F::kIdPreviousPage, nullptr, nullptr, nullptr, nullptr, nullptr, &F::PreviousPage},
};

const MenuRow *FindMenuRow(int id)
{
    for (const MenuRow &row : kMenuRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// A separator in a menu's list of ids.
constexpr int kSeparator = 0;

// Appends the items of the ids, in order, to the menu.
void AppendItems(wxMenu *menu, std::initializer_list<int> ids)
{
    for (int id : ids) {
        if (id == kSeparator) {
            menu->AppendSeparator();
            continue;
        }
        if (const MenuRow *row = FindMenuRow(id))
            MainFrame::AppendMenuItem(menu, id, row->label, row->help);
    }
}

} // namespace

void MainFrame::AppendMenuItem(wxMenu *menu, int id, const char *label, const char *help)
{
    menu->Append(id, ToWx(label), ToWx(help), wxITEM_NORMAL);
}

void MainFrame::BuildMenus()
{
    wxMenu *file = new wxMenu;
    AppendItems(file, {kIdNewProject, kIdOpenProject, kIdReloadProject, kIdSaveProject, kIdSaveProjectAs,
                       kIdCloseProject, kSeparator, kIdLoadBatchList, kSeparator, kIdExit});

    wxMenu *view = new wxMenu;
    AppendItems(view, {kIdTargetMap, kIdFileMap, kIdSymbols, kIdCallTree, kIdTypeTree, kIdShowProject,
                       kIdShowCommand, kIdOptions});
    // Id 30 alone is connected here rather than in the event table.
    Bind(wxEVT_MENU, &MainFrame::OnShowProject, this, kIdShowProject);

    debugMenu_.reset(new wxMenu);
    AppendItems(debugMenu_.get(), {kIdStepInto, kIdStepOver, kIdContinue, kIdStop, kIdStepInstruction,
                                   kIdStepOverInstruction});

    fileAreaMenu_.reset(new wxMenu);
    fileAreaMenu_->Append(kIdDefineFileArea, wxString::FromAscii("Define File Area..."),
                          wxGetTranslation(wxString::FromAscii("Define an area of the binary file as being text,data,info")),
                          wxITEM_NORMAL);

    wxMenu *decompile = new wxMenu;
    AppendItems(decompile, {kIdTrace, kIdLoadTypes, kIdSaveToFile});

    wxMenuBar *bar = new wxMenuBar;
    bar->Append(file, wxString::FromAscii("&File"));
    bar->Append(decompile, wxString::FromAscii("De&compile"));
    bar->Append(view, wxString::FromAscii("&View"));
    SetMenuBar(bar);
}

void MainFrame::OnMenuRow(wxCommandEvent &event)
{
    const MenuRow *row = FindMenuRow(event.GetId());
    if (!row)
        return;
    if (row->command)
        RunCommand(String(row->command));
    else if (row->view)
        ShowPane(row->view, row->pane);
    else if (row->action)
        (this->*row->action)();
}

void MainFrame::OnShowProject(wxCommandEvent &event)
{
    if (event.GetId() == kIdShowProject)
        ShowPane("Project", "Project");
}

// --- Running command lines ---

void MainFrame::RunCommand(const String &line)
{
    if (!closing_)
        workspace_->ExecuteInCommandView(line);
}

void MainFrame::RunWithPath(const char *command, const wxString &path)
{
    // Built by appending, so a path of any length reaches the command
    // whole.
    String line(command);
    line.Append(" ");
    line.Append(PathFromWx(path).c_str());
    RunCommand(line);
}

bool MainFrame::AskOpenFile(wxString &path, const char *filter)
{
    if (!openDialog_)
        openDialog_ = new wxFileDialog(this, wxString::FromAscii("Open a file"), wxEmptyString, wxEmptyString,
                                       wxString::FromAscii(kAllFiles),
                                       wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR, wxDefaultPosition,
                                       wxDefaultSize, wxString::FromAscii("filedlg"));
    std::string wildcard = filter ? filter : "";
    if (!wildcard.empty())
        wildcard += '|';
    wildcard += kAllFiles;
    openDialog_->SetWildcard(ToWx(wildcard.c_str()));
    openDialog_->SetFilterIndex(0);
    wxString chosen;
    if (!RunFileDialog(openDialog_, chosen))
        return false;
    path = chosen;
    return true;
}

// --- The actions of the rows ---

void MainFrame::NewProject()
{
    wxString path;
    if (AskOpenFile(path, ""))
        RunWithPath("open", path);
}

void MainFrame::OpenProject()
{
    wxString path;
    if (AskOpenFile(path, kProjectFilter))
        RunWithPath("load-project", path);
}

void MainFrame::SaveProjectAs()
{
    if (!saveProjectDialog_)
        saveProjectDialog_ = new wxFileDialog(
            this, wxString::FromAscii("Save file"), wxEmptyString, wxEmptyString,
            ToWx((std::string(kProjectFilter) + '|' + kAllFiles).c_str()), wxFD_SAVE | wxFD_CHANGE_DIR,
            wxDefaultPosition, wxDefaultSize, wxString::FromAscii("filedlg"));
    wxString path;
    if (RunFileDialog(saveProjectDialog_, path))
        RunWithPath("save-project", path);
}

void MainFrame::CloseWithForce() { Close(true); }

void MainFrame::FocusCommandView()
{
    BaseView *view = workspace_->views ? workspace_->views->Find("cmd:CommandView") : nullptr;
    if (!view)
        return;
    mainNotebook_->SelectPage(view);
    infoNotebook_->SelectPage(view);
    view->Reset();
}

void MainFrame::NextPage()
{
    const int count = static_cast<int>(mainNotebook_->GetPageCount());
    if (count == 0)
        return;
    const int selected = mainNotebook_->GetSelection();
    mainNotebook_->SetSelection(selected < 0 || selected + 1 >= count ? 0 : selected + 1);
}

void MainFrame::PreviousPage()
{
    const int count = static_cast<int>(mainNotebook_->GetPageCount());
    if (count == 0)
        return;
    const int selected = mainNotebook_->GetSelection();
    mainNotebook_->SetSelection(selected <= 0 || selected >= count ? count - 1 : selected - 1);
}

void MainFrame::ShowOptions()
{
    // The dialog sets the optimisation level itself.
    OptionsDialog dialog(this, "Options");
    dialog.ShowModal();
}

void MainFrame::ChooseTrace()
{
    int result;
    {
        TraceDialog dialog(this, "Trace");
        result = dialog.Run();
    }
    if (result == 0) {
        RunCommand(String("trace"));
    } else if (result == 1) {
        String line("trace ");
        line.Append(gTraceFile.Text());
        RunCommand(line);
    }
}

void MainFrame::LoadTypes()
{
    if (AskOpenFile(lastTypesPath_, kTypeFileFilter))
        RunWithPath("load-types", lastTypesPath_);
}

void MainFrame::SaveDecompiled()
{
    if (!saveDecompiledDialog_)
        saveDecompiledDialog_ = new wxFileDialog(
            this, wxString::FromAscii("Save Decompiled File"), wxEmptyString, wxEmptyString,
            ToWx((std::string("Decompiled Output (*.zav)|*.zav|") + kAllFiles).c_str()),
            wxFD_SAVE | wxFD_CHANGE_DIR, wxDefaultPosition, wxDefaultSize, wxString::FromAscii("filedlg"));
    wxString path;
    if (RunFileDialog(saveDecompiledDialog_, path))
        RunWithPath("decompile", path);
}

void MainFrame::DefineFileArea()
{
    // Nothing is read back: showing the dialog changes nothing.
    FileAreaDialogHolder holder;
    GenericFileAreaDialog::Build(holder, this);
    GenericFileAreaDialog::ShowModal(holder);
    GenericFileAreaDialog::DeleteOwned(holder);
}
