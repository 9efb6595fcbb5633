// WxDisasmView: the window-backed disassembly view, and DisasmWindow, its
// window: a toolbar row (Address, Offset and three check boxes) that shows
// what the listing on screen was made with and asks for another, above a
// hypertext area.
#pragma once

#include <string>

#include "gui/ToolbarView.h"
#include "gui/ToolbarWindow.h"
#include "shell/DisasmView.h"

class DisasmWindow;
class wxCheckBox;
class wxComboBox;

// The view part every disassembly window serves.
using DisasmToolbarView = ToolbarView<DisasmView, DisasmWindow>;

class WxDisasmView : public DisasmToolbarView {
public:
    using DisasmToolbarView::DisasmToolbarView;

    // The disassembly form of the page-command parser.
    void ParseCommandLine(const char *text) override;
};

class DisasmWindow : public ToolbarWindow {
public:
    enum {
        kAddressBoxId = kFirstControlId,
        kOffsetBoxId,
        kShowOffsetsId,
        kShowOpcodesId,
        kShowSrcLinesId,
    };

    DisasmWindow(DisasmToolbarView *view, wxWindow *parent);

    // Shows the parsed page state in the toolbar.
    void UpdateToolbar() override;
    // The command line Enter in the box `id` runs, from the check boxes as
    // they are now; "" for any other id.
    std::string EntryCommand(int id) const;

    wxComboBox *AddressBox() const { return addressBox_; }
    wxComboBox *OffsetBox() const { return offsetBox_; }
    wxCheckBox *ShowOffsetsBox() const { return showOffsets_; }
    wxCheckBox *ShowOpcodesBox() const { return showOpcodes_; }
    wxCheckBox *ShowSrcLinesBox() const { return showSrcLines_; }

    void OnAddressSelected(wxCommandEvent &event);
    void OnAddressText(wxCommandEvent &event);
    void OnAddressEnter(wxCommandEvent &event);
    void OnShowOffsets(wxCommandEvent &event);
    void OnShowOpcodes(wxCommandEvent &event);
    void OnShowSrcLines(wxCommandEvent &event);

private:
    void OnViewGone() override { view_ = nullptr; }

    DisasmToolbarView *view_ = nullptr; // not owned; none once gone
    wxComboBox *addressBox_ = nullptr;
    wxComboBox *offsetBox_ = nullptr;
    wxCheckBox *showOffsets_ = nullptr;
    wxCheckBox *showOpcodes_ = nullptr;
    wxCheckBox *showSrcLines_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
