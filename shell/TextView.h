// TextView: the view of pages of text.
#pragma once

#include "foundation/PageSink.h"
#include "shell/BaseView.h"

// Pages of text that may hold hypertext markup. Keeps nothing itself. As a
// page sink it is what the file dumps write their pages to.
class TextView : public BaseView, public PageSink {
public:
    explicit TextView(const char *name) : BaseView(name) {}

    TextView &Assign(const char *text) override;
    TextView &Append(const char *text) override;

    // Starts a new page.
    void Begin() override;
    // Finishes the page.
    void End() override;
    // Writes the text and a line end.
    void WriteLine(const char *text) override;
    // Writes text that may hold hypertext markup.
    void Write(const char *text) override;
    // A side message that is not part of the page.
    void Log(const char *text) override;
    // Same as Append.
    void AppendRaw(const char *text) override;
    // An empty page: Begin, then End.
    void ClearContent() override;
};
