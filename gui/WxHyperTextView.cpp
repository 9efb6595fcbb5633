// The hypertext view and its window.
#include "gui/WxHyperTextView.h"

#include <algorithm>
#include <cstring>

#include "gui/MainApp.h"
#include "gui/PopupCommandMenu.h"
#include "gui/TextStyles.h"
#include "gui/WxText.h"
#include "shell/QuarnApp.h"
#include "shell/Workspace.h"

// --- WxHyperTextView ---

WxHyperTextView::WxHyperTextView(const char *name, wxWindow *parent) : HyperTextView(name ? name : "")
{
    textWindow_ = new HyperTextWindow(this, parent);
    window_ = textWindow_;
}

WxHyperTextView::~WxHyperTextView()
{
    // The window belongs to the toolkit; it only forgets this view. The
    // view keeps its window until the base has removed the page.
    if (textWindow_)
        textWindow_->view_ = nullptr;
    textWindow_ = nullptr;
}

WxHyperTextView &WxHyperTextView::Assign(const char *text)
{
    if (textWindow_)
        textWindow_->SetMarkup(text);
    return *this;
}

WxHyperTextView &WxHyperTextView::Append(const char *text)
{
    if (textWindow_)
        textWindow_->WriteMarkup(text);
    return *this;
}

void WxHyperTextView::Refresh()
{
    if (textWindow_) {
        textWindow_->WriteMarkup("");
        textWindow_->EndUpdate();
    }
    OnViewRefreshed();
}

void WxHyperTextView::SetWorkspace(Workspace *workspace)
{
    HyperTextView::SetWorkspace(workspace);
    if (textWindow_)
        textWindow_->SetWorkspace(workspace);
}

void WxHyperTextView::Begin()
{
    if (!textWindow_)
        return;
    textWindow_->BeginUpdate();
    textWindow_->Clear();
}

void WxHyperTextView::Write(const char *text)
{
    if (textWindow_)
        textWindow_->WriteMarkup(text);
}

void WxHyperTextView::WriteLine(const char *text)
{
    if (!textWindow_)
        return;
    textWindow_->WriteMarkup(text);
    textWindow_->WriteMarkup("\n");
}

void WxHyperTextView::Log(const char *) {}

void WxHyperTextView::WriteStyledLine(const char *text, const unsigned char *attributes)
{
    if (textWindow_)
        textWindow_->WriteStyledLine(text, attributes);
}

void WxHyperTextView::ReplaceLine(int line, const char *text, const unsigned char *attributes)
{
    if (textWindow_)
        textWindow_->ReplaceLine(line, text, attributes);
}

void WxHyperTextView::SetLineAttribute(int line, int attribute)
{
    if (textWindow_)
        textWindow_->SetLineAttribute(line, attribute);
}

void WxHyperTextView::ScrollToLine(int line)
{
    if (textWindow_)
        textWindow_->ScrollToLine(line);
}

void WxHyperTextView::WriteString(const String &text) { Write(text.Text()); }

void WxHyperTextView::GetContextMenu(int line, int column, String &result)
{
    if (menuOwner_)
        menuOwner_->GetContextMenu(line, column, result);
    else
        HyperTextView::GetContextMenu(line, column, result);
}

bool WxHyperTextView::RunMenuItem(void *context, int line, int item)
{
    return menuOwner_ ? menuOwner_->RunMenuItem(context, line, item) : HyperTextView::RunMenuItem(context, line, item);
}

// --- HyperTextWindow ---

wxBEGIN_EVENT_TABLE(HyperTextWindow, wxTextCtrl)
    EVT_KEY_DOWN(HyperTextWindow::OnKeyDown)
    EVT_CHAR(HyperTextWindow::OnChar)
    EVT_SIZE(HyperTextWindow::OnSize)
    EVT_TEXT(wxID_ANY, HyperTextWindow::OnText)
    EVT_TEXT_URL(wxID_ANY, HyperTextWindow::OnTextUrl)
    EVT_TEXT_MAXLEN(wxID_ANY, HyperTextWindow::OnTextMaxLen)
    EVT_MOUSE_EVENTS(HyperTextWindow::OnMouseEvent)
    EVT_CONTEXT_MENU(HyperTextWindow::OnContextMenu)
    EVT_MENU_RANGE(kFirstMenuItemId, kLastMenuItemId, HyperTextWindow::OnMenuCommand)
wxEND_EVENT_TABLE()

HyperTextWindow::HyperTextWindow(WxHyperTextView *view, wxWindow *parent)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL, wxDefaultValidator,
                 wxString::FromAscii("text")),
      view_(view), sliceTimer_(this, 1), rerunTimer_(this, 2)
{
    Bind(wxEVT_TIMER, &HyperTextWindow::OnSliceTimer, this, sliceTimer_.GetId());
    Bind(wxEVT_TIMER, [this](wxTimerEvent &) { RerunPageCommand(); }, rerunTimer_.GetId());
    const wxFont &font = GetTextFont();
    const wxColour white(255, 255, 255);
    linkStyle_ = wxTextAttr(wxColour(0, 0, 255), white, font);
    commentStyle_ = wxTextAttr(wxColour(160, 160, 160), white, font);
    for (int i = 0; i < kAttributeStyles; ++i) {
        palette_[i] = GetAttributeColour(i);
        attributeStyles_[i] = wxTextAttr(palette_[i], white);
    }
    MeasureFont(font);
    SetBaseStyles(wxColour(0, 0, 0), white);
}

HyperTextWindow::~HyperTextWindow()
{
    sliceTimer_.Stop();
    rerunTimer_.Stop();
    if (updating_)
        Thaw();
    updating_ = false;
    if (view_)
        view_->WindowGone();
    view_ = nullptr;
}

Workspace *HyperTextWindow::Runner() const { return workspace_ ? workspace_ : &gWorkspace; }

void HyperTextWindow::BeginUpdate()
{
    // Freezing detaches the text from the screen; doing it once for all
    // the writes of a command keeps a long page linear to write.
    if (updating_)
        return;
    updating_ = true;
    Freeze();
    CallAfter(&HyperTextWindow::EndUpdate);
}

void HyperTextWindow::EndUpdate()
{
    if (!updating_)
        return;
    updating_ = false;
    if (windowed_ && sliceDirty_)
        RenderSlice(showStart_ ? 0 : sliceFirst_);
    Thaw();
    // A page written anew shows its start: appending scrolls the control
    // along to its end (down a long list, right along a long last line).
    if (showStart_) {
        showStart_ = false;
        SetInsertionPoint(0);
        ShowPosition(0);
    }
}

void HyperTextWindow::ApplyBaseColours()
{
    if (GetBackgroundColour() != backgroundColour_)
        SetBackgroundColour(backgroundColour_);
    if (GetForegroundColour() != textColour_)
        SetForegroundColour(textColour_);
}

void HyperTextWindow::SetBaseStyles(const wxColour &text, const wxColour &background)
{
    textColour_ = text;
    backgroundColour_ = background;
}

void HyperTextWindow::MeasureFont(const wxFont &font)
{
    font_ = &font;
    SetFont(font);
    wxCoord width = 0, height = 0;
    GetTextExtent(wxString::FromAscii("Mg"), &width, &height, nullptr, nullptr, &font);
    // Clicks and resizes divide by these.
    lineHeight_ = std::max(1, static_cast<int>(height));
    charWidth_ = std::max(1, static_cast<int>(width / 2));
}

void HyperTextWindow::Clear()
{
    wxTextCtrl::Clear();
    showStart_ = true;
    links_.clear();
    runs_.clear();
    controlLines_ = 1;
    if (windowed_) {
        windowed_ = false;
        sliceDirty_ = false;
        sliceTimer_.Stop();
        // The memory of a long page goes with it.
        std::string().swap(pageText_);
        std::vector<size_t>().swap(lineStarts_);
        std::vector<HyperLink>().swap(pageLinks_);
        std::vector<ColouredRun>().swap(pageRuns_);
        sliceFirst_ = 0;
        sliceStart_ = sliceEnd_ = 0;
    }
    if (font_ && GetFont() != *font_)
        SetFont(*font_);
}

void HyperTextWindow::AppendMarkup(const char *text, long first, std::string &out)
{
    ::AppendMarkup(text, first, out, windowed_ ? pageLinks_ : links_);
}

void HyperTextWindow::ColourSyntax(const std::string &text, long base) { ::ColourSyntax(text, base, runs_); }

void HyperTextWindow::StyleLinks(size_t from)
{
    const long last = GetLastPosition();
    for (size_t i = from; i < links_.size(); ++i) {
        HyperLink &link = links_[i];
        long column = 0, line = 0;
        if (PositionToXY(link.start, &column, &line)) {
            link.column = static_cast<int>(column);
            link.line = static_cast<int>(line);
        }
        if (link.length > 0 && link.start + link.length <= last)
            SetStyle(link.start, link.start + link.length, linkStyle_);
    }
}

void HyperTextWindow::SetMarkup(const char *text)
{
    BeginUpdate();
    ApplyBaseColours();
    Clear();
    std::string visible;
    AppendMarkup(text, 0, visible);
    ColourSyntax(visible, 0);
    const long lines = 1 + static_cast<long>(std::count(visible.begin(), visible.end(), '\n'));
    if (TooLong(lines, visible.size())) {
        // Far too long for the control: it shows a slice. The control is
        // empty, the lists hold the page's links and comments.
        BeginWindowed();
        pageText_.swap(visible);
        IndexLines(0);
        RenderSlice(0);
        SetInsertionPoint(0);
        ShowPosition(0);
        return;
    }
    controlLines_ = lines;
    // Appending is much faster than setting the value of a long text.
    if (!visible.empty())
        AppendText(ToWx(visible.c_str()));
    StyleLinks(0);
    const long last = GetLastPosition();
    for (const ColouredRun &run : runs_)
        if (run.length > 0 && run.start + run.length <= last)
            SetStyle(run.start, run.start + run.length, commentStyle_);
    SetInsertionPoint(0);
    ShowPosition(0);
}

void HyperTextWindow::WriteMarkup(const char *text)
{
    ApplyBaseColours();
    if (!text || !*text)
        return;
    BeginUpdate();
    if (windowed_) {
        const size_t from = pageText_.size();
        AppendMarkup(text, static_cast<long>(from), pageText_);
        IndexLines(from);
        return;
    }
    // New text goes at the end, wherever a click has put the caret.
    const long first = GetLastPosition();
    const size_t from = links_.size();
    std::string visible;
    AppendMarkup(text, first, visible);
    const long lines = static_cast<long>(std::count(visible.begin(), visible.end(), '\n'));
    if (TooLong(controlLines_ + lines, static_cast<size_t>(first) + visible.size())) {
        // The page has grown too long for the control: from now on it is
        // windowed, what the control holds first.
        BeginWindowed();
        pageText_ += visible;
        IndexLines(0);
        return;
    }
    controlLines_ += lines;
    if (!visible.empty())
        AppendText(ToWx(visible.c_str()));
    StyleLinks(from);
}


// --- The windowed page ---

void HyperTextWindow::BeginWindowed()
{
    pageText_ = FromWx(GetValue());
    pageLinks_.swap(links_);
    pageRuns_.swap(runs_);
    links_.clear();
    runs_.clear();
    lineStarts_.clear();
    windowed_ = true;
    sliceDirty_ = true;
    sliceFirst_ = 0;
    sliceStart_ = sliceEnd_ = 0;
    sliceTimer_.Start(250);
}

void HyperTextWindow::IndexLines(size_t from)
{
    if (lineStarts_.empty())
        lineStarts_.push_back(0);
    for (size_t i = pageText_.find('\n', from); i != std::string::npos; i = pageText_.find('\n', i + 1))
        lineStarts_.push_back(i + 1);
    sliceDirty_ = true;
}

size_t HyperTextWindow::PageLineStart(long line) const
{
    if (lineStarts_.empty() || line <= 0)
        return 0;
    return lineStarts_[std::min(static_cast<size_t>(line), lineStarts_.size() - 1)];
}

long HyperTextWindow::PageLineCount() const
{
    return windowed_ ? static_cast<long>(lineStarts_.size()) : GetNumberOfLines();
}

long HyperTextWindow::SliceLineCount() const
{
    if (!windowed_)
        return GetNumberOfLines();
    // The lines that start inside the slice.
    const auto first = lineStarts_.begin() + std::min(static_cast<size_t>(sliceFirst_), lineStarts_.size());
    const auto end = std::lower_bound(first, lineStarts_.end(), sliceEnd_);
    return std::max(1L, static_cast<long>(end - first));
}

void HyperTextWindow::RenderSlice(long firstLine)
{
    const long pageLines = static_cast<long>(lineStarts_.size());
    sliceFirst_ = std::max(0L, std::min(firstLine, pageLines - 1));
    sliceStart_ = PageLineStart(sliceFirst_);
    const long lastLine = std::min(pageLines, sliceFirst_ + kSliceLines);
    sliceEnd_ = lastLine < pageLines ? lineStarts_[lastLine] : pageText_.size();
    if (sliceEnd_ - sliceStart_ > kSliceBytes) {
        // Whole lines up to the byte bound; a first line past it is cut.
        const auto first = lineStarts_.begin() + sliceFirst_ + 1;
        const auto past = std::upper_bound(first, lineStarts_.begin() + lastLine, sliceStart_ + kSliceBytes);
        sliceEnd_ = past != first ? *(past - 1) : sliceStart_ + kSliceBytes;
    }
    sliceDirty_ = false;
    lastTop_ = -1;
    shownLine_ = -1;

    wxTextCtrl::Clear();
    links_.clear();
    runs_.clear();
    AppendText(ToWx(pageText_.substr(sliceStart_, sliceEnd_ - sliceStart_).c_str()));
    // The links and comments of the slice, in its positions.
    auto inSlice = [this](const std::vector<HyperLink> &all, std::vector<HyperLink> &out) {
        auto it = std::lower_bound(all.begin(), all.end(), static_cast<long>(sliceStart_),
                                   [](const HyperLink &link, long start) { return link.start < start; });
        for (; it != all.end() && it->start < static_cast<long>(sliceEnd_); ++it) {
            HyperLink link;
            link.start = it->start - static_cast<long>(sliceStart_);
            link.length = static_cast<int>(std::min<long>(it->length, static_cast<long>(sliceEnd_) - it->start));
            link.command = it->command;
            out.push_back(std::move(link));
        }
    };
    inSlice(pageLinks_, links_);
    inSlice(pageRuns_, runs_);
    StyleLinks(0);
    const long last = GetLastPosition();
    for (const ColouredRun &run : runs_)
        if (run.length > 0 && run.start + run.length <= last)
            SetStyle(run.start, run.start + run.length, commentStyle_);
}

long HyperTextWindow::SliceFirstFor(long line) const
{
    // The slice reaches back half its lines (or bytes) before the line.
    long first = line;
    while (first > 0 && line - first < kSliceLines / 2 && lineStarts_[line] - lineStarts_[first - 1] <= kSliceBytes / 2)
        --first;
    return first;
}

void HyperTextWindow::ShowPageLine(long line)
{
    if (!windowed_ || lineStarts_.empty())
        return;
    line = std::max(0L, std::min(line, static_cast<long>(lineStarts_.size()) - 1));
    const long first = SliceFirstFor(line);
    if (first != sliceFirst_ || sliceDirty_)
        RenderSlice(first);
    const long position = std::min(static_cast<long>(PageLineStart(line) - sliceStart_), GetLastPosition());
    SetInsertionPoint(position);
    ShowPosition(position);
    shownLine_ = line - sliceFirst_;
    shownTicks_ = 0;
}

void HyperTextWindow::FollowScrolling()
{
    if (!windowed_ || updating_ || lineStarts_.empty())
        return;
    long column = 0, top = 0;
    if (HitTest(wxPoint(1, 1), &column, &top) == wxTE_HT_UNKNOWN)
        return;
    const long visible = std::max(1, GetClientSize().GetHeight() / lineHeight_);
    const long sliceLines = SliceLineCount();
    const long pageLines = static_cast<long>(lineStarts_.size());
    const bool nearTop = sliceFirst_ > 0 && top < visible;
    const bool nearBottom = sliceFirst_ + sliceLines < pageLines && top + 2 * visible > sliceLines;
    // A slice that cannot move (lines longer than its bytes) leaves the
    // window where the user put it.
    if ((nearTop || nearBottom) && SliceFirstFor(std::min(sliceFirst_ + top, pageLines - 1)) != sliceFirst_)
        ShowPageLine(sliceFirst_ + top);
}

void HyperTextWindow::OnSliceTimer(wxTimerEvent &)
{
    // The toolkit scrolls a text it has just been given later, when it
    // has laid it out: only a top line that stayed put for a tick is the
    // user's scrolling.
    long column = 0, top = -1;
    if (windowed_ && !updating_)
        HitTest(wxPoint(1, 1), &column, &top);
    const bool settled = top >= 0 && top == lastTop_;
    lastTop_ = top;
    if (shownLine_ >= 0) {
        // The line ShowPageLine showed is not on screen yet: the window
        // still waits for that scroll (for two seconds at most).
        const long visible = std::max(1, GetClientSize().GetHeight() / lineHeight_);
        if (top >= 0 && top <= shownLine_ && shownLine_ < top + visible)
            shownLine_ = -1;
        else if (++shownTicks_ > 8)
            shownLine_ = -1;
        return;
    }
    if (settled)
        FollowScrolling();
}

const HyperLink *HyperTextWindow::LinkAt(long position) const
{
    for (const HyperLink &link : links_)
        if (link.start <= position && position < link.start + link.length)
            return &link;
    return nullptr;
}

void HyperTextWindow::ApplyAttributes(long first, const char *text, const unsigned char *attributes)
{
    if (!text || !attributes || first < 0)
        return;
    const long count = static_cast<long>(std::strlen(text));
    const long last = GetLastPosition();
    long i = 0;
    while (i < count) {
        long end = i + 1;
        while (end < count && attributes[end] == attributes[i])
            ++end;
        const unsigned attribute = attributes[i];
        if (attribute < kAttributeStyles && first + end <= last)
            SetStyle(first + i, first + end, attributeStyles_[attribute]);
        i = end;
    }
}

void HyperTextWindow::WriteStyledLine(const char *text, const unsigned char *attributes)
{
    ApplyBaseColours();
    if (!text || !*text)
        return;
    BeginUpdate();
    if (windowed_) {
        // A windowed page keeps its text without attributes.
        const size_t from = pageText_.size();
        pageText_ += text;
        IndexLines(from);
        return;
    }
    const long first = GetLastPosition();
    AppendText(ToWx(text));
    controlLines_ += static_cast<long>(std::count(text, text + std::strlen(text), '\n'));
    ApplyAttributes(first, text, attributes);
}

void HyperTextWindow::ReplaceLine(int pageLine, const char *text, const unsigned char *attributes)
{
    // On a windowed page, only a line of the slice, until the slice moves.
    const long line = pageLine - SliceFirstLine();
    if (line < 0 || line >= GetNumberOfLines())
        return;
    const long start = XYToPosition(0, line);
    const int length = GetLineLength(line);
    if (start < 0 || length < 0)
        return;
    BeginUpdate();
    ApplyBaseColours();
    const long caret = GetInsertionPoint();
    Replace(start, start + length, ToWx(text));
    if (attributes)
        ApplyAttributes(start, text, attributes);
    const long at = std::min(caret, GetLastPosition());
    SetInsertionPoint(at);
    ShowPosition(at);
}

void HyperTextWindow::SetLineAttribute(int pageLine, int attribute)
{
    const long line = pageLine - SliceFirstLine();
    if (attribute < 0 || attribute >= kAttributeStyles || line < 0 || line >= GetNumberOfLines())
        return;
    const long start = XYToPosition(0, line);
    const int length = GetLineLength(line);
    if (start < 0 || length <= 0)
        return;
    SetStyle(start, start + length, attributeStyles_[attribute]);
}

void HyperTextWindow::ScrollToLine(int line)
{
    if (windowed_) {
        ShowPageLine(line);
        return;
    }
    if (line < 0 || line >= GetNumberOfLines())
        return;
    const long position = XYToPosition(0, line);
    if (position < 0)
        return;
    SetInsertionPoint(position);
    ShowPosition(position);
}

void HyperTextWindow::OnKeyDown(wxKeyEvent &event)
{
    // The start and the end of a windowed page are past its slice.
    if (windowed_ && event.ControlDown() && (event.GetKeyCode() == WXK_HOME || event.GetKeyCode() == WXK_END)) {
        EndUpdate();
        if (event.GetKeyCode() == WXK_HOME) {
            ShowPageLine(0);
        } else {
            ShowPageLine(PageLineCount() - 1);
            SetInsertionPoint(GetLastPosition());
            ShowPosition(GetLastPosition());
        }
        return;
    }
    const char *command = nullptr;
    if (view_) {
        switch (event.GetKeyCode()) {
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP: command = view_->GetPageUpCommand(); break;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN: command = view_->GetPageDownCommand(); break;
        case WXK_UP: command = view_->GetLineUpCommand(); break;
        case WXK_DOWN: command = view_->GetLineDownCommand(); break;
        default: break;
        }
    }
    if (!command || !*command) {
        event.Skip();
        return;
    }
    // The command usually rewrites this very view: nothing of the window
    // is used after it.
    const String line(command);
    Runner()->ExecuteInCommandView(line);
}

void HyperTextWindow::OnChar(wxKeyEvent &event) { event.Skip(); }

void HyperTextWindow::OnSize(wxSizeEvent &event)
{
    event.Skip();
    if (!view_)
        return;
    view_->SetVisibleLines(event.GetSize().GetHeight() / lineHeight_);
    // The page is drawn again once the toolkit has finished its layout,
    // once for the size events of one resize.
    if (*view_->GetPageCommand() && !rerunPending_) {
        rerunPending_ = true;
        CallAfter(&HyperTextWindow::RerunPageCommand);
    }
}

void HyperTextWindow::RerunPageCommand()
{
    if (RepaintingOnly::Active()) {
        // Resized while a command runs: drawn again after it.
        rerunTimer_.StartOnce(200);
        return;
    }
    rerunPending_ = false;
    if (!view_ || !*view_->GetPageCommand())
        return;
    const String line(view_->GetPageCommand());
    // A hidden page is resized with the window too: it is drawn again
    // where it is.
    PagesStayInPlace inPlace;
    Runner()->ExecuteInCommandView(line);
}

void HyperTextWindow::OnText(wxCommandEvent &) {}

void HyperTextWindow::OnTextUrl(wxTextUrlEvent &) {}

void HyperTextWindow::OnTextMaxLen(wxCommandEvent &) {}

void HyperTextWindow::OnMouseEvent(wxMouseEvent &event)
{
    event.Skip();
    if (!event.LeftDown())
        return;
    // The hit test reads the text on the screen, which a pending update
    // keeps detached.
    EndUpdate();
    long position = 0;
    if (HitTest(event.GetPosition(), &position) != wxTE_HT_ON_TEXT)
        return;
    if (const HyperLink *link = LinkAt(position))
        Runner()->QueueCommand(link->command);
}

void HyperTextWindow::OnContextMenu(wxContextMenuEvent &event)
{
    if (!view_)
        return;
    EndUpdate();
    const wxPoint screen = event.GetPosition();
    long position = 0;
    if (screen == wxDefaultPosition) {
        // From the keyboard: the line of the caret, the menu at the mouse.
        position = GetInsertionPoint();
    } else if (HitTest(ScreenToClient(screen), &position) == wxTE_HT_UNKNOWN) {
        return;
    }
    long column = 0, line = 0;
    if (!PositionToXY(position, &column, &line))
        return;
    // The page's line number, also on a windowed page.
    line += SliceFirstLine();
    String menu;
    view_->GetContextMenu(static_cast<int>(line), static_cast<int>(column), menu);
    contextMenuLine_ = static_cast<int>(line);
    PopupCommandMenu(this, screen, menu);
}

void HyperTextWindow::OnMenuCommand(wxCommandEvent &event)
{
    if (view_)
        view_->RunMenuItem(nullptr, contextMenuLine_, event.GetId() - kFirstMenuItemId);
}
