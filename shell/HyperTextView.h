// HyperTextView: the view of hypertext pages whose links are command
// lines, with page and line navigation commands and a context menu.
#pragma once

#include "foundation/String.h"
#include "shell/TextView.h"

// Hypertext pages. The markup is kept as it is; the host interprets it.
class HyperTextView : public TextView {
public:
    explicit HyperTextView(const char *name) : TextView(name) {}

    HyperTextView &Assign(const char *text) override;
    HyperTextView &Append(const char *text) override;
    // Text goes to Write, not to Append.
    HyperTextView &operator<<(const char *text) override;
    HyperTextView &operator<<(char c) override;

    void Refresh() override;
    void Begin() override;
    void Write(const char *text) override;
    void Log(const char *text) override;
    // Write of the text, then Write of "\n".
    void WriteLine(const char *text) override;

    // The command lines that redraw the page and move by a page or a line,
    // and the context-menu text; each setter keeps a copy.
    virtual void SetPageCommand(const char *text);
    virtual void SetPageDownCommand(const char *text);
    virtual void SetPageUpCommand(const char *text);
    virtual void SetLineDownCommand(const char *text);
    virtual void SetLineUpCommand(const char *text);
    virtual void SetContextMenu(const char *text);
    // The context-menu text, or empty; line and column are not used here.
    virtual void GetContextMenu(int line, int column, String &result);
    // Calls the menu callback (no context, line, item, no row data); false
    // when there is no callback.
    virtual bool RunMenuItem(void *context, int line, int item);
    virtual const char *GetPageCommand();
    virtual const char *GetPageDownCommand();
    virtual const char *GetPageUpCommand();
    virtual const char *GetLineDownCommand();
    virtual const char *GetLineUpCommand();
    // A line with one attribute number per character.
    virtual void WriteStyledLine(const char *text, const unsigned char *attributes);
    virtual void ReplaceLine(int line, const char *text, const unsigned char *attributes);
    virtual void SetLineAttribute(int line, int attribute);
    virtual void ScrollToLine(int line);
    // The number of lines the host can show; commands use it as page length.
    virtual void SetVisibleLines(int count);
    virtual int GetVisibleLines();
    // Write of the String's text.
    virtual void WriteString(const String &text);
    // An empty page without page, paging or menu commands.
    void ClearContent() override;

    // Set together with the context menu by the command that fills the view.
    void SetMenuCallback(ViewMenuCallback callback) { menuCallback_ = callback; }

protected:
    ViewMenuCallback menuCallback_ = nullptr;
    String pageCommand_;     // redraws the current page
    String pageDownCommand_; // one page down
    String pageUpCommand_;   // one page up
    String lineDownCommand_; // one line down
    String lineUpCommand_;   // one line up
    String contextMenu_;     // one "label\thelp\n" line per item
    int visibleLines_ = 0;   // lines the host can show
};
