// The bit patterns taken as floating-point values: which integer constants
// are read as the floating-point value they encode.
#include <gtest/gtest.h>

#include <cstdint>

#include "decompiler/FloatConstants.h"

namespace {

TEST(FloatConstants, BitPatternsOfValuesAProgramWrites)
{
    const struct {
        uint64_t bits;
        int size;
        bool plausible;
        double value;
    } cases[] = {
        {0x3ff0000000000000ull, 8, true, 1.0},
        {0x40c1c64000000000ull, 8, true, 9100.5},
        {0x3fe0000000000000ull, 8, true, 0.5},
        {0xc000000000000000ull, 8, true, -2.0},
        {0x3fb999999999999aull, 8, true, 0.1},
        {0, 8, true, 0.0},
        {0x3f800000, 4, true, 1.0},
        {0x3dcccccd, 4, true, 0.1f},
        {0xc0490fdb, 4, false, 0},  // -pi as a float: 8 digits
        // Integers and addresses: denormal, or needing all digits.
        {1, 8, false, 4.9406564584124654e-324},
        {0x400110, 8, false, 2.0732e-317},
        {0x7ff0000000000000ull, 8, false, 0},
        {0x0000000100000001ull, 8, false, 0},
        {0x12345678, 4, false, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PlausibleFloatBits(c.bits, c.size), c.plausible) << std::hex << c.bits;
        if (c.plausible)
            EXPECT_EQ(FloatFromBits(c.bits, c.size), c.value) << std::hex << c.bits;
    }
}

} // namespace
