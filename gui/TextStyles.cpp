// Fonts, style table and attribute palette of the text windows.
#include "gui/TextStyles.h"

namespace {

// Made once by InitTextStyles and kept until the program ends.
wxFont *gBoldFont = nullptr;
// The three fonts live in this file only and nothing here deletes them, so styles can refer to
// them for the whole run.
wxFont *gNormalFont = nullptr;
wxFont *gItalicFont = nullptr;

// Filled entries 0 to 10; 11 to 15 stay empty.
wxTextAttr gTextStyles[kTextStyleCount];

// InitTextStyles fills only entries 0 to 10, and GetTextStyle sends any other index to entry 0,
// although SetTextStyle accepts up to 15.
constexpr int kFilledStyles = 11;

// Red, green, blue of each attribute number.
constexpr int kPalette[kAttributeColourCount][3] = {
    {128, 128, 128}, {255, 255, 255}, {0, 128, 0},   {0, 255, 0},
    {128, 0, 0},     {255, 0, 0},     {0, 0, 128},   {0, 0, 255},
    {128, 0, 128},   {255, 0, 255},   {0, 128, 128}, {0, 255, 255},
    {128, 128, 128}, {255, 255, 255}, {128, 128, 128}, {255, 255, 255},
};

wxFont *MakeFont(wxFontStyle style, wxFontWeight weight)
{
    // Each font is 10-point teletype in the default encoding without underline, so the three fonts
    // differ only in slant and weight.
    return new wxFont(10, wxFONTFAMILY_TELETYPE, style, weight, false, wxEmptyString,
                      wxFONTENCODING_DEFAULT);
}

} // namespace

void InitTextStyles()
{
    // A font is made only while its pointer is null, so a second call reuses all three fonts,
    // while the eleven style entries are written again each time.
    if (!gBoldFont)
        gBoldFont = MakeFont(wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    if (!gNormalFont)
        gNormalFont = MakeFont(wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    if (!gItalicFont)
        gItalicFont = MakeFont(wxFONTSTYLE_ITALIC, wxFONTWEIGHT_NORMAL);

    struct Row {
        unsigned char red, green, blue;
        const wxFont *font;
    };
    const Row rows[kFilledStyles] = {
        {192, 192, 192, gNormalFont}, {0, 192, 192, gNormalFont}, {0, 0, 0, gNormalFont},
        {192, 0, 192, gNormalFont},   {0, 0, 0, gBoldFont},       {192, 0, 192, gBoldFont},
        {255, 128, 128, gBoldFont},   {255, 255, 0, gBoldFont},   {0, 128, 0, gItalicFont},
        {128, 128, 0, gNormalFont},   {192, 192, 192, gNormalFont},
    };
    // Every filled style draws on white: entry 4 is black bold text and entry 8 green italic text.
    const wxColour white(255, 255, 255);
    for (int i = 0; i < kFilledStyles; ++i)
        SetTextStyle(i, wxColour(rows[i].red, rows[i].green, rows[i].blue), white, *rows[i].font);
}

void SetTextStyle(int index, const wxColour &text, const wxColour &background, const wxFont &font)
{
    // An index outside 0 to 15 is ignored without any change.
    if (index < 0 || index >= kTextStyleCount)
        return;
    wxTextAttr &entry = gTextStyles[index];
    entry.SetTextColour(text);
    entry.SetBackgroundColour(background);
    entry.SetFont(font);
    // The flags are ORed in, so attributes already marked on the entry stay marked, and the
    // control applies these colours and the font wherever the entry is used.
    entry.SetFlags(entry.GetFlags() | wxTEXT_ATTR_TEXT_COLOUR | wxTEXT_ATTR_BACKGROUND_COLOUR |
                   wxTEXT_ATTR_FONT);
}

const wxFont &GetTextFont()
{
    // The styles are made on first use, so the bold font exists even when InitTextStyles has not
    // run yet.
    if (!gBoldFont)
        InitTextStyles();
    return *gBoldFont;
}

const wxTextAttr &GetTextStyle(int index)
{
    // GetTextStyle(12) returns entry 0, the grey normal style, not the empty entry 12.
    if (index < 0 || index >= kFilledStyles)
        return gTextStyles[0];
    return gTextStyles[index];
}

wxColour GetAttributeColour(int index)
{
    // An index outside the palette reads row 0, the grey one.
    if (index < 0 || index >= kAttributeColourCount)
        index = 0;
    return wxColour(kPalette[index][0], kPalette[index][1], kPalette[index][2]);
}
