// The command console: its engine view and its window.
#include "gui/CmdView.h"

#include <algorithm>

#include "gui/EditLine.h"
#include "gui/WxText.h"
#include "shell/Workspace.h"

namespace {

// Pixel height of the input line; OnSize gives the output area the rest of the panel. For example,
// a panel 260 high gets an output area 230 high with the input at y 230, the same layout the
// constructors start with.
constexpr int kInputHeight = 30;

} // namespace

const wxFont &GetConsoleFont()
{
    // Kept for the rest of the run.
    static wxFont *font = new wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD,
                                     false, wxEmptyString, wxFONTENCODING_DEFAULT);
    return *font;
}

// --- CmdView ---

CmdView::CmdView(wxWindow *parent) : BaseView("cmd:CommandView")
{
    // The toolkit owns the window as a child of parent. window_, the base view's window, is the
    // same object, and ConsoleGone clears both pointers together.
    console_ = new CommandView(this, parent);
    window_ = console_;
}

// Without this, the window's destructor would call ConsoleGone on a view already freed.
CmdView::~CmdView()
{
    // The window belongs to the toolkit; it only forgets this view.
    if (console_)
        console_->owner_ = nullptr;
    console_ = nullptr;
    window_ = nullptr;
}

CmdView &CmdView::Assign(const char *text) { return Append(text); }

CmdView &CmdView::Append(const char *text)
{
    // Null once ConsoleGone has run, so text written after the window is destroyed is dropped.
    if (console_)
        console_->AppendText(text);
    return *this;
}

void CmdView::Reset()
{
    if (console_)
        console_->SetFocus();
}

// --- CommandView ---

wxBEGIN_EVENT_TABLE(CommandView, wxPanel)
    EVT_CHAR(CommandView::OnChar)
    EVT_TEXT(wxID_ANY, CommandView::OnText)
    EVT_TEXT_MAXLEN(wxID_ANY, CommandView::OnTextMaxLen)
    EVT_SIZE(CommandView::OnSize)
    EVT_MOUSE_EVENTS(CommandView::OnMouseEvent)
    EVT_SET_FOCUS(CommandView::OnSetFocus)
    EVT_KILL_FOCUS(CommandView::OnKillFocus)
wxEND_EVENT_TABLE()

CommandView::CommandView(CmdView *owner, wxWindow *parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              wxString::FromAscii("panel")),
      owner_(owner)
{
    output_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(200, 230),
                             wxTE_MULTILINE | wxTE_RICH, wxDefaultValidator, wxString::FromAscii("text"));
    output_->SetFont(GetConsoleFont());
    output_->SetEditable(false);
    input_ = new EditLine(this, wxID_ANY);
    input_->SetFont(GetConsoleFont());
    input_->SetFocus();
}

CommandView::~CommandView()
{
    if (owner_)
        owner_->ConsoleGone();
    owner_ = nullptr;
}

void CommandView::AppendText(const char *text)
{
    if (!text || !*text)
        return;
    // Moving to the end first keeps new text after earlier output, even when the user clicked
    // elsewhere in it.
    output_->SetInsertionPointEnd();
    output_->WriteText(ToWx(text));
}

bool CommandView::Execute(const String &line)
{
    AppendText(line.Text());
    AppendText("\n");
    // The line is echoed even with no workspace, but then it is not run.
    if (!workspace_)
        return false;
    // owner_ is the caller's stream, so the command's output comes back through CmdView::Append
    // into this output area.
    return workspace_->ExecuteLine(line, owner_);
}

void CommandView::OnChar(wxKeyEvent &event)
{
    const String line(FromWx(input_->GetValue()).c_str());
    // The input is emptied before the line runs; ChangeValue sends no text event.
    input_->ChangeValue(wxEmptyString);
    Execute(line);
    // The next line is typed here too, whatever page the command brought
    // to the front (and with it the focus).
    input_->SetFocus();
    event.Skip();
}

void CommandView::OnSize(wxSizeEvent &event)
{
    const wxSize size = event.GetSize();
    // Clamped at zero: a panel 20 high gets no output area and the input at y 0.
    const int outputHeight = std::max(0, size.GetHeight() - kInputHeight);
    const wxPoint at = output_->GetPosition();
    output_->SetSize(at.x, at.y, size.GetWidth(), outputHeight);
    input_->Move(0, outputHeight);
    input_->SetSize(size.GetWidth(), kInputHeight);
}

bool CommandView::SetFont(const wxFont &font)
{
    // Until both controls exist, the panel keeps the font itself.
    if (!output_ || !input_)
        return wxPanel::SetFont(font);
    output_->SetFont(font);
    input_->SetFont(font);
    return true;
}

void CommandView::SetFocus()
{
    if (input_)
        input_->SetFocus();
}

// These text and mouse events are taken without Skip, so they go no further.
void CommandView::OnText(wxCommandEvent &) {}

void CommandView::OnTextMaxLen(wxCommandEvent &) {}

void CommandView::OnMouseEvent(wxMouseEvent &) {}

void CommandView::OnSetFocus(wxFocusEvent &event) { event.Skip(); }

void CommandView::OnKillFocus(wxFocusEvent &event) { event.Skip(); }
