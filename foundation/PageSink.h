// PageSink: what a producer of whole pages (the file dumps) writes to. A
// text view is one; over any other text sink, StreamPageSink writes the
// same text one line after another.
#pragma once

class TStream;

// Pages of text that may hold hypertext markup, with side messages.
class PageSink {
public:
    virtual ~PageSink() = default;

    // Starts a new page.
    virtual void Begin() = 0;
    // Finishes the page.
    virtual void End() = 0;
    // Writes the text and a line end.
    virtual void WriteLine(const char *text) = 0;
    // Writes text that may hold hypertext markup.
    virtual void Write(const char *text) = 0;
    // A side message that is not part of the page.
    virtual void Log(const char *text) = 0;
    // Adds text as it is, without the markup pass.
    virtual void AppendRaw(const char *text) = 0;
    // Whether the page is HTML, so text from files must be escaped for it.
    virtual bool IsHtml() const { return false; }
};

// A page sink over a plain text sink: pages have no frame, lines and side
// messages end in "\n", raw text and hypertext go through unchanged.
class StreamPageSink : public PageSink {
public:
    explicit StreamPageSink(TStream &out) : out_(out) {}

    void Begin() override {}
    void End() override {}
    void WriteLine(const char *text) override;
    void Write(const char *text) override;
    void Log(const char *text) override;
    void AppendRaw(const char *text) override;

private:
    TStream &out_;
};

// The page sink of `output`: itself when it is one (a text view), else
// `fallback`, which the caller makes over `output`.
PageSink &PageSinkOf(TStream &output, StreamPageSink &fallback);
