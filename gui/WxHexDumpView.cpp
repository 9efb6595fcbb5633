// The hex-dump view and its window.
#include "gui/WxHexDumpView.h"

#include <string>

#include <wx/combobox.h>
#include <wx/toolbar.h>

#include "gui/WxText.h"


wxBEGIN_EVENT_TABLE(HexDumpWindow, ToolbarWindow)
    EVT_COMBOBOX(HexDumpWindow::kAddressBoxId, HexDumpWindow::OnFieldSelected)
    EVT_TEXT(HexDumpWindow::kAddressBoxId, HexDumpWindow::OnFieldText)
    EVT_TEXT_ENTER(HexDumpWindow::kAddressBoxId, HexDumpWindow::OnFieldEnter)
    EVT_COMBOBOX(HexDumpWindow::kOffsetBoxId, HexDumpWindow::OnFieldSelected)
    EVT_TEXT(HexDumpWindow::kOffsetBoxId, HexDumpWindow::OnFieldText)
    EVT_TEXT_ENTER(HexDumpWindow::kOffsetBoxId, HexDumpWindow::OnFieldEnter)
    EVT_COMBOBOX(HexDumpWindow::kByteOrderBoxId, HexDumpWindow::OnFieldSelected)
    EVT_TEXT(HexDumpWindow::kByteOrderBoxId, HexDumpWindow::OnFieldText)
    EVT_TEXT_ENTER(HexDumpWindow::kByteOrderBoxId, HexDumpWindow::OnFieldEnter)
    EVT_COMBOBOX(HexDumpWindow::kWordSizeBoxId, HexDumpWindow::OnFieldSelected)
    EVT_TEXT(HexDumpWindow::kWordSizeBoxId, HexDumpWindow::OnFieldText)
    EVT_TEXT_ENTER(HexDumpWindow::kWordSizeBoxId, HexDumpWindow::OnFieldEnter)
wxEND_EVENT_TABLE()

namespace {

// The order matters: UpdateToolbar and EntryCommand map index 0..3 to word sizes 1, 2, 4 and 8
// bytes, and index 0/1 to little-/big-endian.
const char *const kWordSizes[] = {"8-bit", "16-bit", "32-bit", "64-bit"};
const char *const kByteOrders[] = {"LSB-first (little-endian)", "MSB-first (big-endian)"};

// wxCB_READONLY limits the box to the listed entries, so only a selection, never free text,
// reaches EntryCommand.
wxComboBox *AddChoiceBox(wxToolBar *toolBar, int id, const wxSize &size, const char *const *entries, int count)
{
    wxArrayString choices;
    for (int i = 0; i < count; ++i)
        choices.Add(wxString::FromAscii(entries[i]));
    wxComboBox *box = new wxComboBox(toolBar, id, wxEmptyString, wxDefaultPosition, size, choices, wxCB_READONLY,
                                     wxDefaultValidator, wxString::FromAscii("comboBox"));
    toolBar->AddControl(box);
    return box;
}

} // namespace

HexDumpWindow::HexDumpWindow(HexDumpToolbarView *view, wxWindow *parent)
    : ToolbarWindow(view, view, parent), view_(view)
{
    wxToolBar *toolBar = ToolBar();
    AddLabel("Address: ");
    addressBox_ = AddEntryBox(kAddressBoxId, wxSize(120, 30));
    AddLabel("   Offset: ");
    offsetBox_ = AddEntryBox(kOffsetBoxId, wxSize(120, 30));
    AddLabel("   Word Size: ");
    // The counts passed here must match the array lengths: 4 word sizes and 2 byte orders.
    wordSizeBox_ = AddChoiceBox(toolBar, kWordSizeBoxId, wxSize(70, 30), kWordSizes, 4);
    AddLabel("   Endianity: ");
    byteOrderBox_ = AddChoiceBox(toolBar, kByteOrderBoxId, wxSize(140, 30), kByteOrders, 2);
    FinishToolbar();
}

void HexDumpWindow::UpdateToolbar()
{
    if (!view_)
        return;
    const ToolbarPageState &page = view_->Page();
    ShowPagePosition(page, addressBox_, offsetBox_);
    // A page word size outside 1, 2, 4 and 8 leaves the box's selection as it was.
    switch (page.wordSize) {
    case 1: wordSizeBox_->SetSelection(0); break;
    case 2: wordSizeBox_->SetSelection(1); break;
    case 4: wordSizeBox_->SetSelection(2); break;
    case 8: wordSizeBox_->SetSelection(3); break;
    default: break;
    }
    // Any nonzero bigEndian selects MSB-first.
    byteOrderBox_->SetSelection(page.bigEndian ? 1 : 0);
}

std::string HexDumpWindow::EntryCommand(int id)
{
    // With no view there is no page state to update, so no command is built.
    if (!view_)
        return std::string();
    ToolbarPageState &page = view_->Page();
    // The choices are written into the page state before the id is checked. Enter in either choice
    // box therefore still updates the state, even though it runs nothing.
    page.bigEndian = byteOrderBox_->GetSelection() == 0 ? 0 : 1;
    const int sizes[] = {1, 2, 4, 8};
    const int chosen = wordSizeBox_->GetSelection();
    // GetSelection returns -1 while nothing is chosen; the page then keeps its previous word size.
    if (chosen >= 0 && chosen < 4)
        page.wordSize = sizes[chosen];
    std::string line;
    if (id == kAddressBoxId)
        line = "hd -a " + FromWx(addressBox_->GetValue());
    else if (id == kOffsetBoxId)
        line = "hd -o " + FromWx(offsetBox_->GetValue());
    else
        return std::string();
    // Before any page with no size chosen there is no word size to ask
    // for: "hd" then takes its own.
    if (page.wordSize > 0)
        line += " -x " + std::to_string(page.wordSize);
    // Byte order is always sent. With no byte order chosen, the selection is not 0, so bigEndian
    // becomes 1 and " -e B" is sent.
    line += page.bigEndian == 1 ? " -e B" : " -e L";
    return line;
}

void HexDumpWindow::OnFieldSelected(wxCommandEvent &) {}

void HexDumpWindow::OnFieldText(wxCommandEvent &) {}

void HexDumpWindow::OnFieldEnter(wxCommandEvent &event)
{
    const int id = event.GetId();
    const std::string line = EntryCommand(id);
    // The choice boxes yield an empty line, so only the two entry boxes are remembered and run.
    if (line.empty())
        return;
    wxComboBox *box = id == kAddressBoxId ? addressBox_ : offsetBox_;
    RememberEntry(box, box->GetValue());
    // Runs last, after remembering the text; the command may rewrite or close this window.
    RunCommand(line.c_str());
}
