// Address value: printing in both forms and offset arithmetic.
#include "foundation/Address.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/String.h"

TEST(Address, ToStringForms)
{
    // Values up to 0xFFFFFFFF print as eight uppercase hex digits after "0x", and larger values
    // print as sixteen.
    struct Case {
        uint64_t value;
        const char *text;
    } cases[] = {
        {0, "0x00000000"},
        {0x1F, "0x0000001F"},
        {0xABCDEF, "0x00ABCDEF"},
        {0xFFFFFFFFull, "0xFFFFFFFF"},
        {0x100000000ull + 31, "0x000000010000001F"},
        {0xFFFFFFFFFFFFFFFFull, "0xFFFFFFFFFFFFFFFF"},
    };
    for (const Case &c : cases) {
        // Starting from "old text" shows that ToString replaces the string's contents rather than
        // appending to them.
        String s("old text");
        Address(c.value).ToString(s);
        EXPECT_STREQ(s.Text(), c.text) << std::hex << c.value;
        String t;
        Address::ToString(c.value, t);
        EXPECT_STREQ(t.Text(), c.text);
        char text[Address::kTextBytes];
        // Format returns the number of characters written, for example 10 for "0x0000001F".
        EXPECT_EQ(Address(c.value).Format(text), static_cast<int>(strlen(c.text)));
        EXPECT_STREQ(text, c.text);
    }
}

TEST(Address, OffsetsWrap)
{
    EXPECT_EQ(Address(Address(0x1000), -0x10).Value(), 0xFF0u);
    // Arithmetic wraps modulo 2^64: 0 minus 1 gives all ones, and all ones plus 2 gives 1.
    EXPECT_EQ(Address(Address(0), -1).Value(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ((Address(0xFFFFFFFFFFFFFFFFull) + 2).Value(), 1u);
    EXPECT_EQ(Address(0x2000) - Address(0x1000), 0x1000);
    EXPECT_TRUE(Address().IsZero());
    // Both gZeroAddress and gNoAddress must count as zero.
    EXPECT_TRUE(gZeroAddress.IsZero() && gNoAddress.IsZero());
}
