// The fixed-pitch fonts, the numbered text styles and the 16-colour
// attribute palette shared by the text windows.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/textctrl.h>

// Number of entries of the style table and of the palette.
constexpr int kTextStyleCount = 16;
constexpr int kAttributeColourCount = 16;

// Makes each missing font (10 points, teletype: bold, normal, italic) and
// fills style entries 0 to 10. Safe to call again: no new fonts.
void InitTextStyles();
// Entry `index` (0 to 15) := text colour, background colour and font.
void SetTextStyle(int index, const wxColour &text, const wxColour &background, const wxFont &font);
// The hypertext font (the bold one); InitTextStyles must have run.
const wxFont &GetTextFont();
// Entry `index`, or entry 0 for an index outside 0 to 10.
const wxTextAttr &GetTextStyle(int index);
// The text colour of attribute number `index` (entry 0 outside 0 to 15);
// every attribute's background is white.
wxColour GetAttributeColour(int index);
