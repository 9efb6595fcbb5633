// WxHyperTextView: the window-backed hypertext view, and HyperTextWindow,
// its window, a read-only text control that shows view text with its
// links in blue and "//" comments in grey. A left click on a link queues
// the link's command line; the paging keys and resizing run the view's
// page commands; a right click offers the view's context menu. The view
// also serves as the text area inside the toolbar windows.
#pragma once

#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "gui/HyperTextMarkup.h"
#include "shell/HyperTextView.h"

class HyperTextWindow;
class Workspace;
class wxFont;
class wxWindow;

// The engine's HyperTextView shown in a HyperTextWindow. The page, paging
// and menu commands are the base's. The window belongs to the toolkit:
// once it is destroyed, the view shows nothing.
class WxHyperTextView : public HyperTextView {
public:
    // `name` is "" for the inner view of a toolbar window.
    WxHyperTextView(const char *name, wxWindow *parent);
    ~WxHyperTextView() override;

    // Replaces the whole text, comments coloured.
    WxHyperTextView &Assign(const char *text) override;
    // Appends the text (links styled, comments not).
    WxHyperTextView &Append(const char *text) override;

    // Shows what the command wrote: ends the window's update.
    void Refresh() override;
    // Remembers the workspace here and in the window, whose links and
    // paging keys then run through it.
    void SetWorkspace(Workspace *workspace) override;
    // Empties the window.
    void Begin() override;
    // Both append at the end of the text (WriteLine: the text, then a
    // line end); what they show appears at the end of the command.
    void Write(const char *text) override;
    void WriteLine(const char *text) override;
    void Log(const char *text) override;

    void WriteStyledLine(const char *text, const unsigned char *attributes) override;
    void ReplaceLine(int line, const char *text, const unsigned char *attributes) override;
    void SetLineAttribute(int line, int attribute) override;
    void ScrollToLine(int line) override;
    void WriteString(const String &text) override;

    // The context menu and its items: the menu owner's when one is set
    // (the outer view of a toolbar window, which the engine gives the
    // menu), else this view's.
    void GetContextMenu(int line, int column, String &result) override;
    bool RunMenuItem(void *context, int line, int item) override;
    void SetMenuOwner(HyperTextView *owner) { menuOwner_ = owner; }

    HyperTextWindow *Window() const { return textWindow_; }

private:
    friend class HyperTextWindow;
    // Told by the window that it is being destroyed.
    void WindowGone() { textWindow_ = nullptr; window_ = nullptr; }

    HyperTextWindow *textWindow_ = nullptr;
    HyperTextView *menuOwner_ = nullptr; // not owned; none for a page of its own
};

// The text control of a hypertext view. A page too long for the toolkit's
// text buffer (a call tree of tens of megabytes) is kept here whole and
// the control holds only a slice of its lines around what is on screen;
// the slice moves as the user scrolls (the "windowed" page).
class HyperTextWindow : public wxTextCtrl {
public:
    // Number of attribute styles (attribute numbers 0 to 15).
    static constexpr int kAttributeStyles = 16;
    // A page with more lines or bytes than these is windowed.
    static constexpr long kMaxControlLines = 60000;
    static constexpr size_t kMaxControlBytes = size_t(6) << 20;
    // The slice a windowed page puts into the control: at most so many
    // lines and bytes (a longer single line is cut in the slice).
    static constexpr long kSliceLines = 4000;
    static constexpr size_t kSliceBytes = size_t(1) << 20;

    HyperTextWindow(WxHyperTextView *view, wxWindow *parent);
    ~HyperTextWindow() override;

    // Replaces the whole text: links in the link style, then comments in
    // the comment style (a link inside a comment shows grey). The page
    // shows its start, the caret there.
    void SetMarkup(const char *text);
    // Appends the text at the end, whatever the caret; its links get the
    // link style, comments are not coloured.
    void WriteMarkup(const char *text);
    // The markup scanner: appends the visible characters to `out` and the
    // new links to the window's link list; `first` is the position the
    // first visible character will have.
    void AppendMarkup(const char *text, long first, std::string &out);
    // The comment scanner: appends the runs of the visible text, whose
    // first character is at `base`, to the coloured-run list.
    void ColourSyntax(const std::string &text, long base);
    // Keeps the font, sets it on the control and measures "Mg" in it.
    void MeasureFont(const wxFont &font);
    // The colours every text operation sets before it writes.
    void SetBaseStyles(const wxColour &text, const wxColour &background);
    // Empties the text and both lists; the hypertext font again. The
    // page written next shows its start once the update ends.
    void Clear() override;

    // Lines with one attribute number per character; a number past 15 has
    // no style (the text keeps the style it had). Lines past the last do
    // nothing.
    void WriteStyledLine(const char *text, const unsigned char *attributes);
    void ReplaceLine(int line, const char *text, const unsigned char *attributes);
    void SetLineAttribute(int line, int attribute);
    void ApplyAttributes(long first, const char *text, const unsigned char *attributes);
    void ScrollToLine(int line);

    // Ends the update that the writes of one command keep open: the
    // control is frozen from the first write until this runs, from the
    // view's Refresh or at the next idle time. A page begun anew in the
    // update is then shown from its start.
    void EndUpdate();
    bool Updating() const { return updating_; }

    // The link whose visible text holds that character position, or none.
    const HyperLink *LinkAt(long position) const;

    // Whether the page is windowed, and where its slice starts (a page
    // line) and how many lines it has; 0 and the control's for a page
    // that is not.
    bool Windowed() const { return windowed_; }
    long SliceFirstLine() const { return windowed_ ? sliceFirst_ : 0; }
    long SliceLineCount() const;
    // The lines of the whole page.
    long PageLineCount() const;
    // Moves the slice so that it holds the page line, about in its middle,
    // and shows that line, the caret on it. Nothing for a page that is
    // not windowed.
    void ShowPageLine(long line);
    // Moves the slice when the window shows lines near one of its ends
    // and the page goes on past that end; run on a timer while windowed.
    void FollowScrolling();

    const std::vector<HyperLink> &Links() const { return links_; }
    const std::vector<ColouredRun> &ColouredRuns() const { return runs_; }
    int LineHeight() const { return lineHeight_; }
    int CharWidth() const { return charWidth_; }
    int ContextMenuLine() const { return contextMenuLine_; }
    const wxTextAttr &LinkStyle() const { return linkStyle_; }
    const wxTextAttr &CommentStyle() const { return commentStyle_; }
    const wxTextAttr &AttributeStyle(int index) const { return attributeStyles_[index]; }
    // The workspace of links, keys and resizes: the view's, or the global
    // one when the view was given none.
    Workspace *Runner() const;
    void SetWorkspace(Workspace *workspace) { workspace_ = workspace; }

    void OnKeyDown(wxKeyEvent &event);
    void OnChar(wxKeyEvent &event);
    void OnSize(wxSizeEvent &event);
    void OnText(wxCommandEvent &event);
    void OnTextUrl(wxTextUrlEvent &event);
    void OnTextMaxLen(wxCommandEvent &event);
    void OnMouseEvent(wxMouseEvent &event);
    void OnContextMenu(wxContextMenuEvent &event);
    void OnMenuCommand(wxCommandEvent &event);

private:
    friend class WxHyperTextView;
    // Freezes the control for the rest of this command's writes, once.
    void BeginUpdate();
    // Gives the links from index `from` on their line and column and the
    // link style.
    void StyleLinks(size_t from);
    // Sets the control's colours from the two fields when they differ.
    void ApplyBaseColours();
    // Runs the view's page command, once, after the size events of a
    // resize have passed.
    void RerunPageCommand();
    // Whether the control, holding `lines` lines and `bytes` characters,
    // would hold too much.
    static bool TooLong(long lines, size_t bytes) { return lines > kMaxControlLines || bytes > kMaxControlBytes; }
    // Takes the control's text and lists as the start of a windowed page.
    void BeginWindowed();
    // Appends shown text (and its links, already in pageLinks_) to the
    // windowed page's line index.
    void IndexLines(size_t from);
    // Puts the slice that starts at the page line into the control, with
    // its links and comment colours.
    void RenderSlice(long firstLine);
    // The page line's position in the whole page text.
    size_t PageLineStart(long line) const;
    // The first line of a slice around the page line.
    long SliceFirstFor(long line) const;
    void OnSliceTimer(wxTimerEvent &event);

    wxColour backgroundColour_{255, 255, 255};
    wxColour textColour_{0, 0, 0};
    wxTextAttr linkStyle_;    // blue on white, the hypertext font
    wxTextAttr commentStyle_; // grey on white, the hypertext font
    const wxFont *font_ = nullptr; // the shared hypertext font; not owned
    int lineHeight_ = 1;           // pixels
    int charWidth_ = 1;            // pixels
    wxColour palette_[kAttributeStyles];
    wxTextAttr attributeStyles_[kAttributeStyles]; // palette colour on white
    int contextMenuLine_ = 0;          // the line under the last context menu
    WxHyperTextView *view_ = nullptr;  // none once the view is gone
    Workspace *workspace_ = nullptr;   // the view's; none until given
    std::vector<HyperLink> links_;     // in order of appearance
    std::vector<ColouredRun> runs_;    // comments, in order
    bool updating_ = false;            // frozen until EndUpdate
    bool showStart_ = false;           // emptied: EndUpdate shows the start
    bool rerunPending_ = false;        // a page-command rerun is queued
    long controlLines_ = 1;            // lines in the control, for a page that is not windowed

    // The windowed page.
    bool windowed_ = false;
    bool sliceDirty_ = false;          // the page grew since the slice was put in
    std::string pageText_;             // the whole shown text
    std::vector<size_t> lineStarts_;   // where each page line starts in pageText_
    std::vector<HyperLink> pageLinks_; // positions in pageText_
    std::vector<ColouredRun> pageRuns_;
    long sliceFirst_ = 0;              // the page line the slice starts with
    long lastTop_ = -1;                // the slice line at the top at the last tick
    long shownLine_ = -1;              // the slice line ShowPageLine scrolled to, until it is on screen
    int shownTicks_ = 0;               // ticks spent waiting for it
    size_t sliceStart_ = 0, sliceEnd_ = 0; // the slice in pageText_
    wxTimer sliceTimer_;               // follows the scrolling while windowed
    wxTimer rerunTimer_;               // a page-command rerun put off while a command runs

    wxDECLARE_EVENT_TABLE();
};
