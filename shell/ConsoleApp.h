// ConsoleApp: the console application object of zavcmd.
#pragma once

#include "shell/QuarnApp.h"

// Status texts go to standard output; views are the engine's own view
// classes, which keep no text.
class ConsoleApp : public QuarnApp {
public:
    // The arguments are ignored.
    ConsoleApp(int count, char **vector);

    bool Run() override;
    BaseView *OpenView(const char *type, const char *name) override;
    BaseView *CreateView(const char *type, const char *name) override;
    // Writes the text and a newline to standard output, whatever the field.
    // The line is flushed at once when standard output is a terminal or the
    // same file as standard error (the two streams then keep their order);
    // otherwise it waits in the stream's buffer like any other output (a
    // large file's analysis shows some hundred thousand lines).
    void SetStatus(int field, const char *text) override;
};
