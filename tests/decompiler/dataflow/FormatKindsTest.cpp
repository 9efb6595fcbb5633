// The kinds of arguments printf-like formats take: a table of formats.
#include <gtest/gtest.h>

#include <string>

#include "decompiler/dataflow/FormatKinds.h"

namespace {

TEST(FormatKindsTest, KindsByConversion)
{
    struct Case {
        const char *format;
        bool parsed;
        const char *kinds;
    };
    const Case cases[] = {
        {"%d %f\n", true, "if"},
        {"%d %f %llu %d %d %f\n", true, "ifwiif"},
        {"%lf %g %e %.3a", true, "ffff"},
        {"%*.*s %qd %jx %ld %zu", true, "iiiwwii"},
        {"100%% %c", true, "i"},
        {"no conversion", false, ""},
        {"%Lf", false, ""},  // a long double: no size this knows
        {"%y", false, ""},   // an unknown letter
        {"%ll", false, ""},  // cut short
    };
    for (const Case &c : cases) {
        std::string kinds;
        EXPECT_EQ(ParseFormatKinds(c.format, kinds), c.parsed) << c.format;
        if (c.parsed)
            EXPECT_EQ(kinds, c.kinds) << c.format;
    }
}

} // namespace
