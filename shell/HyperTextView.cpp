// The view of hypertext pages: keeps only its navigation commands, its
// context menu and its page length; the text itself is for the host.
#include "shell/HyperTextView.h"

HyperTextView &HyperTextView::Assign(const char *) { return *this; }

HyperTextView &HyperTextView::Append(const char *) { return *this; }

// Streamed text goes to Write, which hosts override, so << and Write reach the same place; null is
// written as empty.
HyperTextView &HyperTextView::operator<<(const char *text)
{
    Write(text ? text : "");
    return *this;
}

// A single char is wrapped as a one-character string for Write.
HyperTextView &HyperTextView::operator<<(char c)
{
    const char text[2] = {c, '\0'};
    Write(text);
    return *this;
}

void HyperTextView::Refresh() {}

void HyperTextView::Begin() {}

void HyperTextView::Write(const char *) {}

void HyperTextView::Log(const char *) {}

void HyperTextView::WriteLine(const char *text)
{
    Write(text ? text : "");
    Write("\n");
}

// Each setter copies the text, so the caller's buffer may be short-lived. For example, hd passes
// the Text() of a String that ends with its statement.
void HyperTextView::SetPageCommand(const char *text) { pageCommand_.Assign(text); }
void HyperTextView::SetPageDownCommand(const char *text) { pageDownCommand_.Assign(text); }
void HyperTextView::SetPageUpCommand(const char *text) { pageUpCommand_.Assign(text); }
void HyperTextView::SetLineDownCommand(const char *text) { lineDownCommand_.Assign(text); }
void HyperTextView::SetLineUpCommand(const char *text) { lineUpCommand_.Assign(text); }
void HyperTextView::SetContextMenu(const char *text) { contextMenu_.Assign(text); }

void HyperTextView::GetContextMenu(int, int, String &result)
{
    // A menu string without a buffer leaves result cleared instead of copying its text.
    if (contextMenu_.HasBuffer())
        result.Assign(contextMenu_.Text());
    else
        result.Clear();
}

// Returns true once the callback has been called, whatever the callback did.
bool HyperTextView::RunMenuItem(void *, int line, int item)
{
    if (!menuCallback_)
        return false;
    menuCallback_(nullptr, line, item, nullptr);
    return true;
}

const char *HyperTextView::GetPageCommand() { return pageCommand_.Text(); }
const char *HyperTextView::GetPageDownCommand() { return pageDownCommand_.Text(); }
const char *HyperTextView::GetPageUpCommand() { return pageUpCommand_.Text(); }
const char *HyperTextView::GetLineDownCommand() { return lineDownCommand_.Text(); }
const char *HyperTextView::GetLineUpCommand() { return lineUpCommand_.Text(); }

// These line operations do nothing here; a host's view overrides them.
void HyperTextView::WriteStyledLine(const char *, const unsigned char *) {}
void HyperTextView::ReplaceLine(int, const char *, const unsigned char *) {}
void HyperTextView::SetLineAttribute(int, int) {}
void HyperTextView::ScrollToLine(int) {}

// Only stored here. hd reads it through GetVisibleLines as its page length, and 0 means an empty
// page unless "-l" is given.
void HyperTextView::SetVisibleLines(int count) { visibleLines_ = count; }
int HyperTextView::GetVisibleLines() { return visibleLines_; }

void HyperTextView::WriteString(const String &text) { Write(text.Text()); }

void HyperTextView::ClearContent()
{
    // The base content is cleared first, then the navigation and menu state.
    TextView::ClearContent();
    // Through the setters, so that a host's toolbar forgets them too.
    SetPageCommand("");
    SetPageDownCommand("");
    SetPageUpCommand("");
    SetLineDownCommand("");
    SetLineUpCommand("");
    SetContextMenu("");
    // The callback is dropped together with the menu it served.
    menuCallback_ = nullptr;
}
