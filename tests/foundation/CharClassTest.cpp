// The shared character classes of the text readers.
#include <gtest/gtest.h>

#include "foundation/CharClass.h"

// Checks the text readers' character helpers: only space and tab are blanks, SkipBlanks returns a
// pointer into the same text past them, and HexDigit maps either letter case to 10–15 and anything
// else to -1.
TEST(CharClass, BlanksAreSpacesAndTabsOnly)
{
    EXPECT_TRUE(IsBlank(' '));
    EXPECT_TRUE(IsBlank('\t'));
    for (char c : {'\n', '\r', '\v', '\f', '\0', 'a'})
        EXPECT_FALSE(IsBlank(c)) << int(c);
    EXPECT_STREQ(SkipBlanks(" \t x y"), "x y");
    EXPECT_STREQ(SkipBlanks("\nx"), "\nx");
    EXPECT_STREQ(SkipBlanks(" \t"), "");
    char text[] = "  -z";
    char *rest = SkipBlanks(text);
    EXPECT_EQ(rest, text + 2);
}

TEST(CharClass, DigitValues)
{
    const struct {
        char c;
        int value;
    } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                 {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {'\0', -1}, {'x', -1}};
    for (const auto &k : cases) {
        EXPECT_EQ(HexDigit(k.c), k.value) << k.c;
        // IsDigit agrees with HexDigit's decimal range, so 'a' is a hex digit but not a digit.
        EXPECT_EQ(IsDigit(k.c), k.value >= 0 && k.value < 10) << k.c;
    }
}
