// What the program chooses from its command line, and the text styles it
// makes at start-up.
#include <vector>

#include <gtest/gtest.h>

#include "gui/StartOptions.h"
#include "gui/TextStyles.h"

namespace {

TEST(StartOptions, LineServerOnlyForAnSOption)
{
    // Each case lists the arguments after the program name and whether WantsLineServer should turn
    // the line server on; any argument beginning "-s", in any position and even after "-c", turns
    // it on, while a bare "s" or "-" does not.
    struct Case {
        std::vector<const char *> arguments;
        bool server;
    } cases[] = {
        {{}, false},
        {{"prog.exe", "out.c"}, false},
        {{"-s"}, true},
        {{"prog.exe", "-x", "-s"}, true},
        {{"-server"}, true},
        {{"-c", "-s"}, true},
        {{"-c", "s"}, false},
        {{"-c", "s", "-s"}, true},
        {{"-c"}, false},
        {{"-c", "-x", "-s"}, true},
        {{"-q", "-", "s"}, false},
    };
    for (const Case &c : cases) {
        // argv[0] is the program name, as a real command line has it, so the cases' arguments
        // start at index 1.
        std::vector<char *> argv{const_cast<char *>("ZavQuarn")};
        for (const char *a : c.arguments)
            argv.push_back(const_cast<char *>(a));
        argv.push_back(nullptr);
        std::string shown;
        for (const char *a : c.arguments)
            shown += std::string(a) + " ";
        // argc leaves out the closing null pointer, so {"-s"} gives argc 2.
        EXPECT_EQ(c.server, WantsLineServer(static_cast<int>(argv.size()) - 1, argv.data())) << shown;
    }
}

TEST(TextStyles, FontsAndTable)
{
    // Calling InitTextStyles again must keep the fonts it made before, so the same address comes
    // back.
    InitTextStyles(); // the second time: start-up made them already
    const wxFont *font = &GetTextFont();
    InitTextStyles();
    EXPECT_EQ(font, &GetTextFont()) << "no new fonts";
    EXPECT_EQ(wxFONTFAMILY_TELETYPE, font->GetFamily());
    EXPECT_EQ(wxFONTWEIGHT_BOLD, font->GetWeight());
    EXPECT_EQ(10, font->GetPointSize());

    EXPECT_EQ(wxColour(0, 128, 0), GetTextStyle(8).GetTextColour());
    EXPECT_EQ(wxFONTSTYLE_ITALIC, GetTextStyle(8).GetFont().GetStyle());
    EXPECT_EQ(wxFONTWEIGHT_BOLD, GetTextStyle(6).GetFont().GetWeight());
    EXPECT_EQ(wxFONTWEIGHT_NORMAL, GetTextStyle(9).GetFont().GetWeight());
    EXPECT_EQ(wxColour(128, 128, 0), GetTextStyle(9).GetTextColour());
    EXPECT_EQ(*wxWHITE, GetTextStyle(10).GetBackgroundColour());
    // Indices above 10 or below zero all fall back to the one entry at index 0.
    for (int index : {11, 15, 200, -1})
        EXPECT_EQ(&GetTextStyle(0), &GetTextStyle(index)) << index;
    EXPECT_NE(&GetTextStyle(0), &GetTextStyle(10));

    EXPECT_EQ(wxColour(0, 0, 255), GetAttributeColour(7));
    EXPECT_EQ(wxColour(255, 255, 255), GetAttributeColour(15));
    // Index 16 gives the same colour as index 0.
    EXPECT_EQ(GetAttributeColour(0), GetAttributeColour(16));
}

} // namespace
