// The options dialog: the analysis level.
#include "gui/OptionsDialog.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

#include "decompiler/DecompileSettings.h"
#include "gui/WxText.h"

namespace {

// A level's place in this list is the value stored in gOptLevel. Levels 6 and 7 are marked "n/a"
// but can still be selected.
const char *const kLevelNames[] = {
    "0 - microcode",
    "1 - call results",
    "2 - frame detection",
    "3 - data flow analysis",
    "4 - parameter propagation",
    "5 - statement structuring",
    "6 - n/a",
    "7 - n/a",
    "8 - type analysis",
    "9 - unused expression removal",
};
constexpr int kLevels = sizeof kLevelNames / sizeof kLevelNames[0];

} // namespace

OptionsDialog::OptionsDialog(wxWindow *parent, const char *title)
    : wxDialog(parent, 0, ToWx(title), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               wxString::FromAscii("dialog"))
{
    wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);

    wxString choices[kLevels];
    for (int i = 0; i < kLevels; ++i)
        choices[i] = wxString::FromAscii(kLevelNames[i]);
    wxBoxSizer *levelRow = new wxBoxSizer(wxHORIZONTAL);
    // There are kLevels rows with wxRA_SPECIFY_ROWS, so the ten choices form one column.
    levelBox_ = new wxRadioBox(this, wxID_ANY, wxString::FromAscii(" Analysis Level "), wxDefaultPosition,
                               wxDefaultSize, kLevels, choices, kLevels, wxRA_SPECIFY_ROWS, wxDefaultValidator,
                               wxString::FromAscii("radioBox"));
    levelRow->Add(levelBox_, 40, wxEXPAND | wxLEFT | wxRIGHT, 3);
    // A gOptLevel outside 0 to 9 leaves the radio box's initial choice, the first.
    if (gOptLevel >= 0 && gOptLevel < kLevels)
        levelBox_->SetSelection(gOptLevel);

    wxBoxSizer *buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // The OK and Cancel ids let wxDialog end the modal loop with those return codes.
    buttonRow->Add(new wxButton(this, wxID_OK, wxString::FromAscii("&OK"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxString::FromAscii("button")),
                   0, wxALL, 4);
    buttonRow->Add(new wxButton(this, wxID_CANCEL, wxString::FromAscii("&Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxString::FromAscii("button")),
                   0, wxALL, 4);

    // (Right alignment has no effect on an expanding row.)
    top->Add(levelRow, 0, wxEXPAND | wxALL, 6);
    top->Add(buttonRow, 0, wxEXPAND | wxALL, 6);
    SetSizer(top);
    // The dialog is sized to fit its contents, and the size hints stop it shrinking below that
    // size.
    top->Fit(this);
    top->SetSizeHints(this);
    Centre(wxBOTH);
}

// Returns -1 after Cancel or when no valid level is selected. After OK it stores the level and
// returns it: picking "3 - data flow analysis" sets gOptLevel to 3 and returns 3.
int OptionsDialog::ShowModal()
{
    if (wxDialog::ShowModal() != wxID_OK)
        return -1;
    const int level = levelBox_->GetSelection();
    if (level < 0 || level >= kLevels)
        return -1;
    gOptLevel = level;
    return level;
}

// The parent argument is ignored: the button is always a child of this dialog.
wxRadioButton *OptionsDialog::AddRadioButton(wxWindow *, const char *label)
{
    return new wxRadioButton(this, wxID_ANY, ToWx(label), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                             wxString::FromAscii("radioButton"));
}
