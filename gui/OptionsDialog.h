// OptionsDialog: the modal dialog that chooses the optimisation level of
// later decompilations from its ten named levels.
#pragma once

#include <wx/dialog.h>

class wxRadioBox;
class wxRadioButton;

class OptionsDialog : public wxDialog {
public:
    // The level box at the current level (the first choice when the level
    // lies outside 0 to 9), "&OK" and "&Cancel", centred on the screen.
    OptionsDialog(wxWindow *parent, const char *title);

    // Runs the dialog. OK: the chosen level, which becomes the engine's
    // optimisation level; otherwise -1 and the level is unchanged.
    int ShowModal() override;
    // A radio button labelled `label`, a child of the dialog.
    wxRadioButton *AddRadioButton(wxWindow *ignored, const char *label);

    wxRadioBox *LevelBox() const { return levelBox_; }

private:
    wxRadioBox *levelBox_ = nullptr; // " Analysis Level "
};
