// Helpers of the in-process GUI tests: running the toolkit's events for a
// while, and reaching the running application's windows.
#pragma once

#include <functional>
#include <vector>

class MainApp;
class MainFrame;
class wxDialog;

// Runs an event loop (timers, idle events, input) for `ms` milliseconds.
void RunEventLoopFor(int ms);
// Runs the event loop until `done` answers true or `ms` milliseconds have
// passed; the last answer.
bool RunEventLoopUntil(const std::function<bool()> &done, int ms = 3000);
MainApp &App();
MainFrame &Frame();

#include <string>

#include <wx/gdicmn.h>

class wxWindow;

// The command "test-record", which keeps the argument text of each line
// it runs (no view of its own).
struct RecordedLines {
    std::vector<std::string> lines;
};
RecordedLines &TestRecord();
// Everything the command console has shown so far.
std::string ConsoleText();
// Moves the real pointer to the client position of the window and clicks
// there with the button (wxMOUSE_BTN_LEFT, wxMOUSE_BTN_RIGHT), twice for
// a double click, then lets the toolkit handle the input.
void ClickAt(wxWindow *window, const wxPoint &client, int button, bool twice = false);
// Runs `action` on the next modal dialog that is shown (looked for every
// 20 ms); the action ends the dialog. For handlers that run one.
void OnNextModal(const std::function<void(wxDialog *)> &action);
// Forgets the action given to OnNextModal if it has not run yet.
void CancelNextModal();
// True once the action given to OnNextModal has run.
bool ModalActionRan();
// Sends the menu command `id` to the main frame, as the menu bar does.
void SendMenu(int id);
