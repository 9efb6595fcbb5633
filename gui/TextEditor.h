// The "text" view type: TextEditorView, a text view without a window that
// drops what is written into it, and TextEditor, a rich-text editor window
// that the program carries but does not open.
#pragma once

#include <wx/richtext/richtextctrl.h>

#include "shell/TextView.h"

// A text view with no window: the main frame adds no page for it, and
// whatever is written into it is dropped.
class TextEditorView : public TextView {
public:
    explicit TextEditorView(const char *name) : TextView(name) {}

    // Both write the text (one character long for the character form).
    TextEditorView &operator<<(const char *text) override;
    TextEditorView &operator<<(char c) override;
    // Writes the String's text ("" when it holds none).
    virtual void WriteString(const String &text);
};

// A multi-line rich-text editor in the look of the other text windows.
class TextEditor : public wxRichTextCtrl {
public:
    explicit TextEditor(wxWindow *parent);

    // Makes the font the editor font and the control's font, and measures
    // "MM" with it: the line height and half the width.
    void MeasureFont(const wxFont &font);
    // Keeps the editor's text and background colours.
    void SetBaseStyles(const wxColour &text, const wxColour &background);

    int CharWidth() const { return charWidth_; }
    int LineHeight() const { return lineHeight_; }
    const wxColour &TextColour() const { return textColour_; }
    const wxColour &BackgroundColour() const { return backgroundColour_; }
    const wxTextAttr &Style(int index) const { return styles_[index & 15]; }

    // The font shared by every editor: 10 points, teletype, bold.
    static const wxFont &EditorFont();

private:
    void OnKeyDown(wxKeyEvent &event);
    void OnChar(wxKeyEvent &event);
    void OnSize(wxSizeEvent &event);
    void OnText(wxCommandEvent &event);
    void OnTextUrl(wxTextUrlEvent &event);
    void OnTextMaxLen(wxCommandEvent &event);
    void OnMouseEvent(wxMouseEvent &event);
    void OnContextMenu(wxContextMenuEvent &event);
    void OnMenuCommand(wxCommandEvent &event);
    void OnSetFocus(wxFocusEvent &event);
    void OnKillFocus(wxFocusEvent &event);

    int charWidth_ = 0;         // pixels per character of the editor font
    int lineHeight_ = 0;        // pixels per line
    wxColour textColour_;       // base text colour
    wxColour backgroundColour_; // base background colour
    wxTextAttr linkStyle_;      // blue on white
    wxColour colours_[16];      // the attribute palette
    wxTextAttr styles_[16];     // palette colour i on white

    wxDECLARE_EVENT_TABLE();
};
