// The main window's layout in the settings file's section "MainFrame":
// whether it was maximised, its position and size, and the docking
// manager's one-line description of every pane. The descriptions read at
// start-up are applied to the docked views added under the same names.
#include "gui/MainFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/IniFile.h"
#include "gui/WxText.h"

namespace {

// Largest window side taken from the settings file; a damaged value
// beyond it keeps the current side rather than asking for a window the
// display cannot hold.
constexpr int32_t kMaxSide = 16384;

// The keys of a pane description that the docking manager reads. It
// stops the program (a failed assertion) on any other key, so a damaged
// description keeps only these.
const char *const kPaneKeys[] = {"name",  "caption", "state", "dir",  "layer", "row",    "pos",    "prop",   "bestw",
                                 "besth", "minw",    "minh",  "maxw", "maxh",  "floatx", "floaty", "floatw", "floath"};

bool IsPaneKey(const wxString &key)
{
    wxString k = key;
    k.MakeLower();
    k.Trim(true);
    k.Trim(false);
    for (const char *known : kPaneKeys)
        if (k == wxString::FromAscii(known))
            return true;
    return false;
}

// The description without parts whose key the docking manager does not
// know. Parts are separated by ";" ("\;" is a ";" inside a value).
wxString KnownPaneParts(const wxString &text)
{
    wxString kept;
    size_t start = 0;
    while (start <= text.length()) {
        size_t end = start;
        while (end < text.length() && !(text[end] == ';' && (end == 0 || text[end - 1] != '\\')))
            ++end;
        const wxString part = text.substr(start, end - start);
        if (part.Find('=') != wxNOT_FOUND && IsPaneKey(part.BeforeFirst('='))) {
            if (!kept.empty())
                kept += ';';
            kept += part;
        }
        start = end + 1;
    }
    return kept;
}

} // namespace

void MainFrame::LoadLayout(IniFile &settings)
{
    if (!settings.FindSection("MainFrame"))
        return;
    int32_t maximized = 0;
    const bool maximize = settings.GetInt("isMaximized", maximized) && maximized != 0;

    int32_t x = -1, y = -1, w = -1, h = -1;
    bool any = settings.GetInt("x", x);
    any = settings.GetInt("y", y) || any;
    any = settings.GetInt("w", w) || any;
    any = settings.GetInt("h", h) || any;
    // A window saved maximised has the maximised place and size in the
    // file; restored, it takes the built-in size rather than those.
    if (any && !maximize) {
        // -1 keeps the current coordinate or side.
        Move(x, y, wxSIZE_USE_EXISTING);
        if (w < 1 || w > kMaxSide)
            w = -1;
        if (h < 1 || h > kMaxSide)
            h = -1;
        SetSize(-1, -1, w, h, wxSIZE_USE_EXISTING);
    }

    int32_t paneCount = 0;
    if (settings.GetInt("paneCount", paneCount)) {
        savedPanes_.clear();
        // A damaged count cannot make more records than the section has
        // lines.
        const int32_t lines = std::max<int32_t>(0, settings.RangeEnd() - settings.RangeBegin());
        const int32_t count = std::min(paneCount, lines);
        if (count > 0)
            savedPanes_.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "pane%d", static_cast<int>(i));
            String text("");
            settings.GetString(key, text);
            wxAuiPaneInfo pane;
            auiManager_.LoadPaneInfo(KnownPaneParts(ToWx(text)), pane);
            // Only the manager itself may mark a pane as being dragged.
            pane.SetFlag(wxAuiPaneInfo::actionPane, false);
            if (pane.dock_direction < wxAUI_DOCK_NONE || pane.dock_direction > wxAUI_DOCK_CENTER)
                pane.dock_direction = wxAUI_DOCK_BOTTOM;
            savedPanes_.push_back(pane);
        }
    }

    SendSizeEvent();
    if (!maximize) {
        Maximize(false);
        return;
    }
    // Maximised once it is on the screen at its own size: a window the
    // window manager maps (or has just mapped) maximised keeps no size of
    // its own to go back to, and is restored to a bare menu bar.
    if (IsShown()) {
        Maximize(true);
        return;
    }
    maximizeTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent &) { Maximize(true); });
    maximizeTimer_.StartOnce(500);
}

void MainFrame::SaveLayout(IniFile &settings)
{
    settings.WriteSection("MainFrame");
    settings.WriteInt("isMaximized", IsMaximized() ? 1 : 0);
    const wxPoint position = GetPosition();
    const wxSize size = GetSize();
    settings.WriteInt("x", position.x);
    settings.WriteInt("y", position.y);
    settings.WriteInt("w", size.x);
    settings.WriteInt("h", size.y);
    wxAuiPaneInfoArray &panes = auiManager_.GetAllPanes();
    settings.WriteInt("paneCount", static_cast<int32_t>(panes.GetCount()));
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "pane%d", static_cast<int>(i));
        settings.WriteString(key, String(FromWx(auiManager_.SavePaneInfo(panes.Item(i))).c_str()));
    }
}

bool MainFrame::ApplySavedPane(const char *paneName)
{
    const std::string name = paneName ? paneName : "";
    for (wxAuiPaneInfo &saved : savedPanes_) {
        if (FromWx(saved.name) != name)
            continue;
        wxAuiPaneInfo &live = auiManager_.GetPane(ToWx(name.c_str()));
        if (!live.IsOk())
            return false;
        auiManager_.LoadPaneInfo(auiManager_.SavePaneInfo(saved), live);
        return true;
    }
    return false;
}
