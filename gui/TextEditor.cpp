// The "text" view type and the rich-text editor window.
#include "gui/TextEditor.h"

#include <wx/dcclient.h>

#include "gui/TextStyles.h"

// --- TextEditorView ---

TextEditorView &TextEditorView::operator<<(const char *text)
{
    // Returning the view lets writes be chained, as in view << "a" << 'b'.
    Write(text);
    return *this;
}

TextEditorView &TextEditorView::operator<<(char c)
{
    // The character becomes a one-character C string so it goes through the same Write as text; a
    // '\0' character writes an empty string.
    const char text[2] = {c, '\0'};
    Write(text);
    return *this;
}

void TextEditorView::WriteString(const String &text) { Write(text.Text()); }

// --- TextEditor ---

wxBEGIN_EVENT_TABLE(TextEditor, wxRichTextCtrl)
    EVT_KEY_DOWN(TextEditor::OnKeyDown)
    EVT_CHAR(TextEditor::OnChar)
    EVT_SIZE(TextEditor::OnSize)
    EVT_TEXT(wxID_ANY, TextEditor::OnText)
    EVT_TEXT_URL(wxID_ANY, TextEditor::OnTextUrl)
    EVT_TEXT_MAXLEN(wxID_ANY, TextEditor::OnTextMaxLen)
    EVT_MOUSE_EVENTS(TextEditor::OnMouseEvent)
    EVT_CONTEXT_MENU(TextEditor::OnContextMenu)
    EVT_MENU_RANGE(1000, 1100, TextEditor::OnMenuCommand)
    EVT_SET_FOCUS(TextEditor::OnSetFocus)
    EVT_KILL_FOCUS(TextEditor::OnKillFocus)
wxEND_EVENT_TABLE()

const wxFont &TextEditor::EditorFont()
{
    // Kept for the rest of the run.
    static wxFont *font = new wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    return *font;
}

TextEditor::TextEditor(wxWindow *parent)
    : wxRichTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxRE_MULTILINE | wxHSCROLL,
                     wxDefaultValidator, wxString::FromAscii("text"))
{
    // Measuring first also makes the editor font the control's font, so the measured sizes match
    // what is drawn.
    MeasureFont(EditorFont());
    // The base colours are black text on a white background.
    SetBaseStyles(wxColour(0, 0, 0), wxColour(255, 255, 255));
    linkStyle_.SetTextColour(wxColour(0, 0, 255));
    linkStyle_.SetBackgroundColour(wxColour(255, 255, 255));
    // Each of the 16 palette colours becomes the text colour of the style with the same index,
    // always on white, so Style(i) draws in attribute i's colour.
    for (int i = 0; i < 16; ++i) {
        colours_[i] = GetAttributeColour(i);
        styles_[i].SetTextColour(colours_[i]);
        styles_[i].SetBackgroundColour(wxColour(255, 255, 255));
    }
}

void TextEditor::MeasureFont(const wxFont &font)
{
    SetFont(font);
    // Text is measured through a client DC of this window, which needs the font set on it, since
    // the DC measures with its own font rather than the window's.
    wxClientDC dc(this);
    dc.SetFont(font);
    // Two wide characters are measured and halved, so an odd total rounds down: an extent of 17
    // pixels for "MM" gives charWidth_ 8.
    const wxSize size = dc.GetTextExtent(wxString::FromAscii("MM"));
    lineHeight_ = size.GetHeight();
    charWidth_ = size.GetWidth() / 2;
}

void TextEditor::SetBaseStyles(const wxColour &text, const wxColour &background)
{
    textColour_ = text;
    backgroundColour_ = background;
}

// Skip passes the key on, so the control's own editing still handles it.
void TextEditor::OnKeyDown(wxKeyEvent &event) { event.Skip(); }

void TextEditor::OnChar(wxKeyEvent &event) { event.Skip(); }

void TextEditor::OnSize(wxSizeEvent &event)
{
    GetClientSize();
    event.Skip();
}

void TextEditor::OnText(wxCommandEvent &) {}

void TextEditor::OnTextUrl(wxTextUrlEvent &) {}

void TextEditor::OnTextMaxLen(wxCommandEvent &) {}

// Skipped mouse events keep the control's own selection and scrolling.
void TextEditor::OnMouseEvent(wxMouseEvent &event) { event.Skip(); }

void TextEditor::OnContextMenu(wxContextMenuEvent &) {}

void TextEditor::OnMenuCommand(wxCommandEvent &) {}

void TextEditor::OnSetFocus(wxFocusEvent &event) { event.Skip(); }

void TextEditor::OnKillFocus(wxFocusEvent &event) { event.Skip(); }
