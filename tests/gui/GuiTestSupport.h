// Helpers of the in-process GUI tests: running the toolkit's events for a
// while, and reaching the running application's windows.
#pragma once

#include <functional>

class MainApp;
class MainFrame;

// Runs an event loop (timers, idle events, input) for `ms` milliseconds.
void RunEventLoopFor(int ms);
// Runs the event loop until `done` answers true or `ms` milliseconds have
// passed; the last answer.
bool RunEventLoopUntil(const std::function<bool()> &done, int ms = 3000);
MainApp &App();
MainFrame &Frame();
