// WxHexDumpView: the window-backed hex-dump view, and HexDumpWindow, its
// window: a toolbar row (Address, Offset, Word Size, Endianity) that shows
// where the page starts and asks for another dump, above a hypertext area.
#pragma once

#include "gui/ToolbarView.h"
#include "gui/ToolbarWindow.h"
#include "shell/HexDumpView.h"

class HexDumpWindow;
class wxComboBox;

// The view part every hex-dump window serves.
using HexDumpToolbarView = ToolbarView<HexDumpView, HexDumpWindow>;

class WxHexDumpView : public HexDumpToolbarView {
public:
    using HexDumpToolbarView::HexDumpToolbarView;
};

class HexDumpWindow : public ToolbarWindow {
public:
    enum {
        kAddressBoxId = kFirstControlId,
        kOffsetBoxId,
        kWordSizeBoxId,
        kByteOrderBoxId,
    };

    HexDumpWindow(HexDumpToolbarView *view, wxWindow *parent);

    // Shows the parsed page position in the toolbar.
    void UpdateToolbar() override;
    // The command line Enter in the box `id` runs; "" for the Word Size
    // and Endianity boxes. Takes the chosen word size and byte order
    // into the view's page state.
    std::string EntryCommand(int id);

    wxComboBox *AddressBox() const { return addressBox_; }
    wxComboBox *OffsetBox() const { return offsetBox_; }
    wxComboBox *WordSizeBox() const { return wordSizeBox_; }
    wxComboBox *ByteOrderBox() const { return byteOrderBox_; }

    void OnFieldSelected(wxCommandEvent &event);
    void OnFieldText(wxCommandEvent &event);
    void OnFieldEnter(wxCommandEvent &event);

private:
    void OnViewGone() override { view_ = nullptr; }

    HexDumpToolbarView *view_ = nullptr; // not owned; none once gone
    wxComboBox *addressBox_ = nullptr;
    wxComboBox *offsetBox_ = nullptr;
    wxComboBox *wordSizeBox_ = nullptr;  // read-only: 8- to 64-bit
    wxComboBox *byteOrderBox_ = nullptr; // read-only: LSB-first, MSB-first

    wxDECLARE_EVENT_TABLE();
};
