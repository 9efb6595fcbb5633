// HtmlView: the view of HTML pages; hypertext written to it is turned
// into HTML and handed to its raw sink (Assign and Append).
#pragma once

#include "shell/TextView.h"

// HTML pages. Assign and Append are the raw HTML sink, which a host
// overrides to deliver the page; Write runs the hypertext-to-HTML pass.
class HtmlView : public TextView {
public:
    explicit HtmlView(const char *name) : TextView(name) {}

    // Raw sink: starts over; switches pre mode off. Keeps nothing here.
    HtmlView &Assign(const char *text) override;
    // Raw sink: more HTML. Keeps nothing here.
    HtmlView &Append(const char *text) override;

    // Starts a page: "<html><body><pre>\n", then pre mode on.
    void Begin() override;
    // Ends the page: "</pre></body></html>\n".
    void End() override;
    // The text, then "\n" in pre mode, else "<br>\n".
    void WriteLine(const char *text) override;
    // Converts the hypertext to HTML and appends the result.
    void Write(const char *text) override;
    void Log(const char *text) override;
    // Text from files written here must be escaped for HTML.
    bool IsHtml() const override { return true; }

    bool InPreMode() const { return preMode_; }

private:
    bool preMode_ = false; // on between Begin and the next Assign
};
