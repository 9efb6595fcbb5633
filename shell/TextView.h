// TextView: the view of pages of text.
#pragma once

#include "shell/BaseView.h"

// Pages of text that may hold hypertext markup. Keeps nothing itself.
class TextView : public BaseView {
public:
    explicit TextView(const char *name) : BaseView(name) {}

    TextView &Assign(const char *text) override;
    TextView &Append(const char *text) override;

    // Starts a new page.
    virtual void Begin();
    // Finishes the page.
    virtual void End();
    // Writes the text and a line end.
    virtual void WriteLine(const char *text);
    // Writes text that may hold hypertext markup.
    virtual void Write(const char *text);
    // A side message that is not part of the page.
    virtual void Log(const char *text);
};
