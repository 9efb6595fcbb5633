// The disassembly view and its window.
#include "gui/WxDisasmView.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/toolbar.h>

#include "gui/WxText.h"

// --- WxDisasmView ---

void WxDisasmView::ParseCommandLine(const char *text)
{
    // The parsed state is written into page_, which UpdateToolbar later reads back through Page().
    ParsePageCommand(PageCommandForm::Disasm, text, MainFile(), page_);
}

// --- DisasmWindow ---

wxBEGIN_EVENT_TABLE(DisasmWindow, ToolbarWindow)
    EVT_COMBOBOX(DisasmWindow::kAddressBoxId, DisasmWindow::OnAddressSelected)
    EVT_COMBOBOX(DisasmWindow::kOffsetBoxId, DisasmWindow::OnAddressSelected)
    EVT_TEXT(DisasmWindow::kAddressBoxId, DisasmWindow::OnAddressText)
    EVT_TEXT(DisasmWindow::kOffsetBoxId, DisasmWindow::OnAddressText)
    EVT_TEXT_ENTER(DisasmWindow::kAddressBoxId, DisasmWindow::OnAddressEnter)
    EVT_TEXT_ENTER(DisasmWindow::kOffsetBoxId, DisasmWindow::OnAddressEnter)
    EVT_CHECKBOX(DisasmWindow::kShowOffsetsId, DisasmWindow::OnShowOffsets)
    EVT_CHECKBOX(DisasmWindow::kShowOpcodesId, DisasmWindow::OnShowOpcodes)
    EVT_CHECKBOX(DisasmWindow::kShowSrcLinesId, DisasmWindow::OnShowSrcLines)
wxEND_EVENT_TABLE()

namespace {

// The check box is a child of the toolbar so that AddControl can place it in the row.
wxCheckBox *AddCheckBox(wxToolBar *toolBar, int id, const char *label)
{
    wxCheckBox *box = new wxCheckBox(toolBar, id, wxString::FromAscii(label), wxDefaultPosition, wxSize(120, 30));
    toolBar->AddControl(box);
    return box;
}

} // namespace

DisasmWindow::DisasmWindow(DisasmToolbarView *view, wxWindow *parent)
    : ToolbarWindow(view, view, parent), view_(view)
{
    wxToolBar *toolBar = ToolBar();
    toolBar->AddSeparator();
    AddLabel("Address: ");
    addressBox_ = AddEntryBox(kAddressBoxId, wxSize(120, 30));
    toolBar->AddSeparator();
    AddLabel("   Offset: ");
    offsetBox_ = AddEntryBox(kOffsetBoxId, wxSize(120, 30));
    toolBar->AddSeparator();
    // The boxes start unchecked until UpdateToolbar copies the page state into them.
    showOffsets_ = AddCheckBox(toolBar, kShowOffsetsId, "Show Offsets");
    toolBar->AddSeparator();
    showOpcodes_ = AddCheckBox(toolBar, kShowOpcodesId, "Show Opcodes");
    toolBar->AddSeparator();
    showSrcLines_ = AddCheckBox(toolBar, kShowSrcLinesId, "Show Src Lines");
    // Must follow every AddControl, since it realizes the toolbar before making the text area.
    FinishToolbar();
}

void DisasmWindow::UpdateToolbar()
{
    // After the view is gone the toolbar keeps whatever it last showed.
    if (!view_)
        return;
    const ToolbarPageState &page = view_->Page();
    // Fills the address box or the offset box, whichever the page start has.
    ShowPagePosition(page, addressBox_, offsetBox_);
    showOffsets_->SetValue(page.showOffsets);
    showOpcodes_->SetValue(page.showOpcodes);
    showSrcLines_->SetValue(page.showSrcLines);
}

std::string DisasmWindow::EntryCommand(int id) const
{
    // Each unchecked box adds its flag. With all three unchecked and address "401000" the line is
    // "dis -no  -nb  -ns  401000"; with all checked it is "dis" followed by four blanks, then
    // "401000".
    const std::string noOffsets = showOffsets_->GetValue() ? "" : "-no ";
    const std::string noOpcodes = showOpcodes_->GetValue() ? "" : "-nb ";
    const std::string noSrcLines = showSrcLines_->GetValue() ? "" : "-ns ";
    const std::string options = "dis " + noOffsets + " " + noOpcodes + " " + noSrcLines + " ";
    // Enter in the address box passes the text as typed. Enter in the offset box puts "-o " before
    // its text.
    if (id == kAddressBoxId)
        return options + FromWx(addressBox_->GetValue());
    if (id == kOffsetBoxId)
        return options + "-o " + FromWx(offsetBox_->GetValue());
    return std::string();
}

void DisasmWindow::OnAddressSelected(wxCommandEvent &) {}

void DisasmWindow::OnAddressText(wxCommandEvent &) {}

// The line comes from the check boxes as they are now, not from the view's page state.
void DisasmWindow::OnAddressEnter(wxCommandEvent &event)
{
    const int id = event.GetId();
    const std::string line = EntryCommand(id);
    if (line.empty())
        return;
    // EntryCommand is non-empty only for the two entry boxes, so any id other than the address box
    // here is the offset box.
    wxComboBox *box = id == kAddressBoxId ? addressBox_ : offsetBox_;
    RememberEntry(box, box->GetValue());
    // Runs last; the command may rewrite or close this window.
    RunCommand(line.c_str());
}

void DisasmWindow::OnShowOffsets(wxCommandEvent &event)
{
    // Only the page state changes here. Nothing is rerun; the new setting takes effect on the next
    // Enter, which reads the check box itself.
    if (view_)
        view_->Page().showOffsets = event.IsChecked();
}

void DisasmWindow::OnShowOpcodes(wxCommandEvent &event)
{
    if (view_)
        view_->Page().showOpcodes = event.IsChecked();
}

void DisasmWindow::OnShowSrcLines(wxCommandEvent &event)
{
    if (view_)
        view_->Page().showSrcLines = event.IsChecked();
}
