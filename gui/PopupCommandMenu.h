// PopupCommandMenu: the context menu built from a view's menu text (one
// "label\thelp\n" line per item) and shown at the mouse; the chosen item
// comes back to the window as the menu command 1000 plus its index.
#pragma once

#include <string>
#include <vector>

#include <wx/gdicmn.h>

#include "foundation/String.h"

class wxWindow;

// Identifier of the first menu item; item i has kFirstMenuItemId + i.
// Windows handle the range up to kLastMenuItemId.
constexpr int kFirstMenuItemId = 1000;
constexpr int kLastMenuItemId = 1100;

// One item of a menu text.
struct CommandMenuItem {
    std::string label; // up to the line's first TAB
    std::string help;  // after the line's last TAB; empty without a TAB
};

// The items of a menu text: one per line ended by "\n", in order (an
// empty line too, so later items keep their line number as index); text
// after the last "\n" makes no item. Labels and help texts may have any
// length.
std::vector<CommandMenuItem> ParseCommandMenu(const char *menuText);

// Shows the menu of the text at `screenPosition` (wxDefaultPosition: at
// the mouse) over `window` and returns when it is closed; the choice
// reaches the window as a menu command event. An empty text shows
// nothing.
void PopupCommandMenu(wxWindow *window, const wxPoint &screenPosition, const String &menuText);
