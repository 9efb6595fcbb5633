// Engine text and toolkit text: the engine's texts are byte strings that
// need not be UTF-8, so they cross to the toolkit one byte per character
// and back, keeping byte and character positions equal.
#pragma once

#include <string>

#include <wx/string.h>

#include "foundation/String.h"

// One character per byte of the engine text (a null text gives "").
inline wxString ToWx(const char *text)
{
    return wxString::From8BitData(text ? text : "");
}

inline wxString ToWx(const String &text) { return ToWx(text.Text()); }

// One byte per character. A character that one byte cannot hold (typed
// into an input line) becomes '?' rather than emptying the whole text.
inline std::string FromWx(const wxString &text)
{
    wxString narrow;
    narrow.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        narrow += c.GetValue() <= 0xFF ? c : wxUniChar('?');
    }
    const wxCharBuffer bytes = narrow.To8BitData();
    return std::string(bytes.data() ? bytes.data() : "", bytes.length());
}

// A path from the toolkit (a file dialog's choice) as the bytes that name
// the file in the file system; one byte per character when the file
// system's encoding cannot hold it.
inline std::string PathFromWx(const wxString &path)
{
    const wxCharBuffer bytes = path.mb_str(wxConvFile);
    if (path.empty() || !bytes.data() || bytes.length() == 0)
        return FromWx(path);
    return std::string(bytes.data(), bytes.length());
}
