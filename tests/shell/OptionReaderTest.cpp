// The commands' option reader.
#include <gtest/gtest.h>

#include <string>

#include "shell/OptionReader.h"

// Each case gives the text, whether TakeFlag('z') takes the flag, and what Rest() holds
// afterwards. The flag counts only when it opens the text and is followed by a blank or the end.
// When it is taken, the blanks and tabs after it go too, so "-z \t path" leaves "path".
TEST(OptionReader, FlagsStandAlone)
{
    const struct {
        const char *text;
        bool taken;
        const char *rest;
    } cases[] = {
        {"-z path", true, "path"},     {"-z \t path", true, "path"}, {"-z", true, ""},
        {"-zpath", false, "-zpath"},   {" -z path", false, " -z path"}, {"-n -z", false, "-n -z"},
        {"-", false, "-"},             {"", false, ""},
    };
    for (const auto &k : cases) {
        OptionReader in(k.text);
        EXPECT_EQ(in.TakeFlag('z'), k.taken) << k.text;
        EXPECT_STREQ(in.Rest(), k.rest) << k.text;
    }
    // A null text reads as already at its end, and no flag, not even '\0', is taken from it.
    OptionReader none(nullptr);
    EXPECT_TRUE(none.AtEnd());
    EXPECT_FALSE(none.TakeFlag('\0'));
}

TEST(OptionReader, OptionsWithValues)
{
    OptionReader in("-a 401000 -l 0x10 -x-1 -e big -o 010 -q 5");
    EXPECT_EQ(in.TakeOption("aloxe"), 'a');
    // Number(16) reads bare hex digits with no 0x prefix: "401000" gives 0x401000.
    EXPECT_EQ(in.Number(16), 0x401000);
    in.SkipBlanks();
    EXPECT_EQ(in.TakeOption("aloxe"), 'l');
    EXPECT_EQ(in.CNumber(), 16);
    in.SkipBlanks();
    EXPECT_EQ(in.TakeOption("aloxe"), 'x');
    // The value may follow the letter with no blank between them, and "-1" is read as a signed
    // number.
    EXPECT_EQ(in.CNumber(), -1);
    in.SkipBlanks();
    EXPECT_EQ(in.TakeOption("aloxe"), 'e');
    in.SkipBlanks();
    EXPECT_EQ(in.Word(), "big");
    in.SkipBlanks();
    EXPECT_EQ(in.TakeOption("aloxe"), 'o');
    EXPECT_EQ(in.CNumber(), 8); // C rules: a leading 0 is octal
    in.SkipBlanks();
    // A letter outside the set is left where it is.
    EXPECT_EQ(in.TakeOption("aloxe"), '\0');
    EXPECT_STREQ(in.Rest(), "-q 5");
    EXPECT_EQ(in.TakeOption(""), '\0');
}

TEST(OptionReader, ValuesAtTheEndOfTheText)
{
    OptionReader dash("-");
    EXPECT_EQ(dash.TakeOption("abc"), '\0');
    // Advancing five characters past a one-character text stops at the end instead of running
    // beyond it.
    dash.Advance(5);
    EXPECT_TRUE(dash.AtEnd());

    OptionReader digits("x");
    EXPECT_EQ(digits.CNumber(), 0); // no digits: nothing read
    EXPECT_STREQ(digits.Rest(), "x");
    // Number, like CNumber, leaves the position where it was when no digit is found.
    EXPECT_EQ(digits.Number(10), 0);
    EXPECT_STREQ(digits.Rest(), "x");

    OptionReader huge("99999999999999999999 rest");
    // Twenty nines overflow int64, so CNumber clamps to INT64_MAX but still consumes every digit
    // and stops at the blank.
    EXPECT_EQ(huge.CNumber(), INT64_MAX);
    EXPECT_STREQ(huge.Rest(), " rest");

    OptionReader word("");
    EXPECT_EQ(word.Word(), "");
    EXPECT_TRUE(word.AtEnd());
}
