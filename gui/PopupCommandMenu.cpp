// The context menu built from a view's menu text.
#include "gui/PopupCommandMenu.h"

#include <wx/menu.h>
#include <wx/window.h>

#include "gui/WxText.h"

std::vector<CommandMenuItem> ParseCommandMenu(const char *menuText)
{
    std::vector<CommandMenuItem> items;
    CommandMenuItem current;
    bool inHelp = false;
    for (const char *p = menuText ? menuText : ""; *p; ++p) {
        if (*p == '\t') {
            // A further TAB on the same line starts the help text again.
            inHelp = true;
            current.help.clear();
        } else if (*p == '\n') {
            items.push_back(current);
            current = CommandMenuItem();
            inHelp = false;
        } else {
            (inHelp ? current.help : current.label) += *p;
        }
    }
    return items;
}

void PopupCommandMenu(wxWindow *window, const wxPoint &screenPosition, const String &menuText)
{
    if (!window || menuText.IsEmpty())
        return;
    const std::vector<CommandMenuItem> items = ParseCommandMenu(menuText.Text());
    wxMenu menu;
    for (size_t i = 0; i < items.size(); ++i) {
        // The toolkit takes an empty label for a stock item and asserts
        // when the identifier is none: an empty line shows one blank.
        const std::string &label = items[i].label.empty() ? std::string(" ") : items[i].label;
        menu.Append(kFirstMenuItemId + static_cast<int>(i), ToWx(label.c_str()), ToWx(items[i].help.c_str()),
                    wxITEM_NORMAL);
    }
    const wxPoint at = screenPosition == wxDefaultPosition ? wxDefaultPosition
                                                           : window->ScreenToClient(screenPosition);
    window->PopupMenu(&menu, at);
}
