// The main window's layout in the settings file: for now only the section
// line "MainFrame"; the window state and the pane descriptions are not
// kept yet.
#include "gui/MainFrame.h"

#include "foundation/IniFile.h"

void MainFrame::LoadLayout(IniFile &) {}

void MainFrame::SaveLayout(IniFile &settings) { settings.WriteSection("MainFrame"); }

bool MainFrame::ApplySavedPane(const char *) { return false; }
