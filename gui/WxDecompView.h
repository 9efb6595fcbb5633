// WxDecompView: the window-backed decompiled-code view, and DecompWindow,
// its window: a toolbar row (an Address box and the links "Previous",
// "Next", "<<", ">>" and "Disassemble") above a hypertext area.
#pragma once

#include <string>
#include <vector>

#include "gui/ToolbarView.h"
#include "gui/ToolbarWindow.h"
#include "shell/DecompView.h"

class DecompWindow;
class wxComboBox;
class wxHyperlinkEvent;

// The view part every decompiled-code window serves.
using DecompToolbarView = ToolbarView<DecompView, DecompWindow>;

class WxDecompView : public DecompToolbarView {
public:
    using DecompToolbarView::DecompToolbarView;
};

class DecompWindow : public ToolbarWindow {
public:
    enum {
        kAddressBoxId = kFirstControlId,
        kPreviousId,
        kNextId,
        kBackId,
        kForwardId,
        kDisassembleId,
    };

    DecompWindow(DecompToolbarView *view, wxWindow *parent);

    wxComboBox *AddressBox() const { return addressBox_; }

    void OnAddressSelected(wxCommandEvent &event);
    void OnAddressText(wxCommandEvent &event);
    void OnAddressEnter(wxCommandEvent &event);
    void OnBack(wxHyperlinkEvent &event);
    void OnForward(wxHyperlinkEvent &event);
    void OnPrevious(wxHyperlinkEvent &event);
    void OnNext(wxHyperlinkEvent &event);
    void OnDisassemble(wxHyperlinkEvent &event);

private:
    void OnViewGone() override { view_ = nullptr; }
    // Runs the command when it is not empty.
    static void RunIfAny(const char *command);

    DecompToolbarView *view_ = nullptr; // not owned; none once gone
    wxComboBox *addressBox_ = nullptr;
    // The command history of "<<" and ">>"; nothing adds to it yet.
    std::vector<std::string> history_;
    size_t historyIndex_ = 0;

    wxDECLARE_EVENT_TABLE();
};
