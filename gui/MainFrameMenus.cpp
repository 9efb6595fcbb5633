// The main window's menus, its event table and the menu handlers. Nearly
// every item runs one command line through the console's view; a few ask
// for a path first, open a dialog or act on the panes and notebooks.
#include "gui/MainFrame.h"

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

wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(MainFrame::kIdToolOpenFile, MainFrame::OnToolOpenFile)
    EVT_MENU(MainFrame::kIdToolOpenProject, MainFrame::OnToolOpenProject)
    EVT_MENU(MainFrame::kIdToolSaveProject, MainFrame::OnToolSaveProject)
    EVT_MENU(MainFrame::kIdToolSaveProjectAs, MainFrame::OnToolSaveProjectAs)
    EVT_MENU(MainFrame::kIdToolCloseProject, MainFrame::OnToolCloseProject)
    EVT_MENU(MainFrame::kIdNewProject, MainFrame::OnNewProject)
    EVT_MENU(MainFrame::kIdOpenProject, MainFrame::OnOpenProject)
    EVT_MENU(MainFrame::kIdReloadProject, MainFrame::OnReloadProject)
    EVT_MENU(MainFrame::kIdSaveProject, MainFrame::OnSaveProject)
    EVT_MENU(MainFrame::kIdSaveProjectAs, MainFrame::OnSaveProjectAs)
    EVT_MENU(MainFrame::kIdCloseProject, MainFrame::OnCloseProject)
    EVT_MENU(MainFrame::kIdLoadBatchList, MainFrame::OnLoadBatchList)
    EVT_MENU(MainFrame::kIdExit, MainFrame::OnExit)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_MENU(MainFrame::kIdShowMemory, MainFrame::OnShowMemory)
    EVT_MENU(MainFrame::kIdShowRegisters, MainFrame::OnShowRegisters)
    EVT_MENU(MainFrame::kIdShowStack, MainFrame::OnShowStack)
    EVT_MENU(MainFrame::kIdShowBreakpoints, MainFrame::OnShowBreakpoints)
    EVT_MENU(MainFrame::kIdShowVariables, MainFrame::OnShowVariables)
    EVT_MENU(MainFrame::kIdFocusCommandView, MainFrame::OnFocusCommandView)
    EVT_MENU(MainFrame::kIdShowCommand, MainFrame::OnShowCommand)
    EVT_MENU(MainFrame::kIdOptions, MainFrame::OnOptions)
    EVT_MENU(MainFrame::kIdNextPage, MainFrame::OnNextPage)
    EVT_MENU(MainFrame::kIdPreviousPage, MainFrame::OnPreviousPage)
    EVT_MENU(MainFrame::kIdStepInto, MainFrame::OnStepInto)
    EVT_MENU(MainFrame::kIdStepOver, MainFrame::OnStepOver)
    EVT_MENU(MainFrame::kIdStepInstruction, MainFrame::OnStepInstruction)
    EVT_MENU(MainFrame::kIdStepOverInstruction, MainFrame::OnStepOverInstruction)
    EVT_MENU(MainFrame::kIdContinue, MainFrame::OnContinue)
    EVT_MENU(MainFrame::kIdStop, MainFrame::OnStop)
    EVT_MENU(MainFrame::kIdDefineFileArea, MainFrame::OnDefineFileArea)
    EVT_MENU(MainFrame::kIdTargetMap, MainFrame::OnTargetMap)
    EVT_MENU(MainFrame::kIdFileMap, MainFrame::OnFileMap)
    EVT_MENU(MainFrame::kIdSymbols, MainFrame::OnSymbols)
    EVT_MENU(MainFrame::kIdCallTree, MainFrame::OnCallTree)
    EVT_MENU(MainFrame::kIdTypeTree, MainFrame::OnTypeTree)
    EVT_MENU(MainFrame::kIdTrace, MainFrame::OnTrace)
    EVT_MENU(MainFrame::kIdLoadTypes, MainFrame::OnLoadTypes)
    EVT_MENU(MainFrame::kIdSaveToFile, MainFrame::OnSaveToFile)
    EVT_TIMER(MainFrame::kTimerId, MainFrame::OnTimer)
    EVT_IDLE(MainFrame::OnIdle)
wxEND_EVENT_TABLE()

void MainFrame::AppendMenuItem(wxMenu *menu, int id, const char *label, const char *help)
{
    menu->Append(id, ToWx(label), ToWx(help), wxITEM_NORMAL);
}

void MainFrame::BuildMenus()
{
    wxMenu *file = new wxMenu;
    AppendMenuItem(file, kIdNewProject, "&New Project...", "Start a new project");
    AppendMenuItem(file, kIdOpenProject, "&Open Project...", "Open an existing project");
    AppendMenuItem(file, kIdReloadProject, "&Reload Project\tCtrl+R", "Reload current project losing all unsaved data");
    AppendMenuItem(file, kIdSaveProject, "&Save Project\tCtrl-S", "Save current project");
    AppendMenuItem(file, kIdSaveProjectAs, "Save Project &As...", "Save current project");
    AppendMenuItem(file, kIdCloseProject, "&Close Project", "Close current project");
    file->AppendSeparator();
    AppendMenuItem(file, kIdLoadBatchList, "Load &Batch List", "Builds multiple projects");
    file->AppendSeparator();
    AppendMenuItem(file, kIdExit, "E&xit", "Exit");

    wxMenu *view = new wxMenu;
    AppendMenuItem(view, kIdTargetMap, "&Target Map", "Show the extracted target map");
    AppendMenuItem(view, kIdFileMap, "&File Map", "Show the file layout");
    AppendMenuItem(view, kIdSymbols, "&Symbols", "Show the extracted symbol table");
    AppendMenuItem(view, kIdCallTree, "&Call Tree", "Show the computed call tree");
    AppendMenuItem(view, kIdTypeTree, "T&ype Tree", "Show the computed type tree");
    AppendMenuItem(view, kIdShowProject, "Project\tCtrl+0", "Show the project view");
    AppendMenuItem(view, kIdShowCommand, "Command\tCtrl+1", "Show the command view");
    AppendMenuItem(view, kIdOptions, "Options", "Change options");
    // Id 30 alone is connected here rather than in the event table.
    Bind(wxEVT_MENU, &MainFrame::OnShowProject, this, kIdShowProject);

    debugMenu_.reset(new wxMenu);
    AppendMenuItem(debugMenu_.get(), kIdStepInto, "&Step into\tF11", "Step to the next statement");
    AppendMenuItem(debugMenu_.get(), kIdStepOver, "Step &over\tF10",
                   "Step to the next statement skipping function calls");
    AppendMenuItem(debugMenu_.get(), kIdContinue, "&Continue\tF5", "Continue execution");
    AppendMenuItem(debugMenu_.get(), kIdStop, "&Stop\tCtrl+C", "Stop execution");
    AppendMenuItem(debugMenu_.get(), kIdStepInstruction, "Step &instruction\tShift+F11",
                   "Step to the next instruction");
    AppendMenuItem(debugMenu_.get(), kIdStepOverInstruction, "Step over instruction\tShift+F10",
                   "Step to the next instruction skipping function calls");

    fileAreaMenu_.reset(new wxMenu);
    fileAreaMenu_->Append(kIdDefineFileArea, wxString::FromAscii("Define File Area..."),
                          wxGetTranslation(wxString::FromAscii("Define an area of the binary file as being text,data,info")),
                          wxITEM_NORMAL);

    wxMenu *decompile = new wxMenu;
    AppendMenuItem(decompile, kIdTrace, "T&race", "Enable/disable diagnostic trace");
    AppendMenuItem(decompile, kIdLoadTypes, "&Load Types", "Load types from an external file");
    AppendMenuItem(decompile, kIdSaveToFile, "Save to &File", "Decompile entire program to a file");

    wxMenuBar *bar = new wxMenuBar;
    bar->Append(file, wxString::FromAscii("&File"));
    bar->Append(decompile, wxString::FromAscii("De&compile"));
    bar->Append(view, wxString::FromAscii("&View"));
    SetMenuBar(bar);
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

// --- "&File" ---

void MainFrame::OnNewProject(wxCommandEvent &)
{
    wxString path;
    if (AskOpenFile(path, ""))
        RunWithPath("open", path);
}

void MainFrame::OnOpenProject(wxCommandEvent &)
{
    wxString path;
    if (AskOpenFile(path, kProjectFilter))
        RunWithPath("load-project", path);
}

void MainFrame::OnReloadProject(wxCommandEvent &) {}

void MainFrame::OnSaveProject(wxCommandEvent &) { SaveProjectAs(); }

void MainFrame::OnSaveProjectAs(wxCommandEvent &) { SaveProjectAs(); }

void MainFrame::OnCloseProject(wxCommandEvent &) { RunCommand(String("close")); }

void MainFrame::OnLoadBatchList(wxCommandEvent &) {}

void MainFrame::OnExit(wxCommandEvent &) { Close(true); }

// --- Ids without a menu item ---

void MainFrame::OnToolOpenFile(wxCommandEvent &event) { OnNewProject(event); }

void MainFrame::OnToolOpenProject(wxCommandEvent &event) { OnOpenProject(event); }

void MainFrame::OnToolSaveProject(wxCommandEvent &) { SaveProjectAs(); }

void MainFrame::OnToolSaveProjectAs(wxCommandEvent &) { SaveProjectAs(); }

void MainFrame::OnToolCloseProject(wxCommandEvent &) { RunCommand(String("close")); }

void MainFrame::OnShowMemory(wxCommandEvent &) { ShowPane("html:memory", "html:memory"); }

void MainFrame::OnShowRegisters(wxCommandEvent &) { ShowPane("html:registers", "html:registers"); }

void MainFrame::OnShowStack(wxCommandEvent &) { ShowPane("html:stack", "html:stack"); }

void MainFrame::OnShowBreakpoints(wxCommandEvent &) { ShowPane("html:breaks", "html:breaks"); }

void MainFrame::OnShowVariables(wxCommandEvent &) { ShowPane("html:variables", "html:variables"); }

void MainFrame::OnFocusCommandView(wxCommandEvent &)
{
    BaseView *view = workspace_->views ? workspace_->views->Find("cmd:CommandView") : nullptr;
    if (!view)
        return;
    mainNotebook_->SelectPage(view);
    infoNotebook_->SelectPage(view);
    view->Reset();
}

void MainFrame::OnNextPage(wxCommandEvent &)
{
    const int count = static_cast<int>(mainNotebook_->GetPageCount());
    if (count == 0)
        return;
    const int selected = mainNotebook_->GetSelection();
    mainNotebook_->SetSelection(selected < 0 || selected + 1 >= count ? 0 : selected + 1);
}

void MainFrame::OnPreviousPage(wxCommandEvent &)
{
    const int count = static_cast<int>(mainNotebook_->GetPageCount());
    if (count == 0)
        return;
    const int selected = mainNotebook_->GetSelection();
    mainNotebook_->SetSelection(selected <= 0 || selected >= count ? count - 1 : selected - 1);
}

// --- "&View" ---

void MainFrame::OnTargetMap(wxCommandEvent &) { RunCommand(String("targetmap")); }

void MainFrame::OnFileMap(wxCommandEvent &) { RunCommand(String("filemap")); }

void MainFrame::OnSymbols(wxCommandEvent &) { RunCommand(String("showsyms")); }

void MainFrame::OnCallTree(wxCommandEvent &) { RunCommand(String("calltree")); }

void MainFrame::OnTypeTree(wxCommandEvent &) { RunCommand(String("type-tree")); }

void MainFrame::OnShowProject(wxCommandEvent &event)
{
    if (event.GetId() == kIdShowProject)
        ShowPane("Project", "Project");
}

void MainFrame::OnShowCommand(wxCommandEvent &) { ShowPane("cmd:CommandView", "InfoNotebook"); }

void MainFrame::OnOptions(wxCommandEvent &)
{
    // The dialog sets the optimisation level itself.
    OptionsDialog dialog(this, "Options");
    dialog.ShowModal();
}

// --- "De&compile" ---

void MainFrame::OnTrace(wxCommandEvent &)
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

void MainFrame::OnLoadTypes(wxCommandEvent &)
{
    if (AskOpenFile(lastTypesPath_, kTypeFileFilter))
        RunWithPath("load-types", lastTypesPath_);
}

void MainFrame::OnSaveToFile(wxCommandEvent &)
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

// --- The menus never shown ---

void MainFrame::OnStepInto(wxCommandEvent &) { RunCommand(String("gdb step")); }

void MainFrame::OnStepOver(wxCommandEvent &) { RunCommand(String("gdb next")); }

void MainFrame::OnStepInstruction(wxCommandEvent &) { RunCommand(String("gdb stepi")); }

void MainFrame::OnStepOverInstruction(wxCommandEvent &) { RunCommand(String("gdb nexti")); }

void MainFrame::OnContinue(wxCommandEvent &) { RunCommand(String("gdb cont")); }

void MainFrame::OnStop(wxCommandEvent &) { RunCommand(String("gdb \x03")); }

void MainFrame::OnDefineFileArea(wxCommandEvent &)
{
    // Nothing is read back: showing the dialog changes nothing.
    FileAreaDialogHolder holder;
    GenericFileAreaDialog::Build(holder, this);
    GenericFileAreaDialog::ShowModal(holder);
    GenericFileAreaDialog::DeleteOwned(holder);
}
