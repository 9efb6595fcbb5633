// The number reader of command arguments.
#include "foundation/ParseNumber.h"

#include "foundation/CharClass.h"

namespace {

int DigitValue(char c, bool hex)
{
    // Outside hex, any value of 10 or more ends the number as a non-digit would.
    const int digit = HexDigit(c);
    return hex || digit < 10 ? digit : -1;
}

} // namespace

int64_t ParseNumber(const char *text, const char **end, int base)
{
    // A null text reads as 0 and leaves *end null.
    if (!text) {
        if (end)
            *end = text;
        return 0;
    }
    const char *p = SkipBlanks(text);
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    bool hex = base == 16;
    // Only the lower-case "0x" is taken as a prefix, whatever `base` is.
    if (p[0] == '0' && p[1] == 'x') {
        hex = true;
        p += 2;
    }
    uint64_t radix = hex ? 16 : 10;
    uint64_t value = 0;
    for (int digit; (digit = DigitValue(*p, hex)) >= 0; ++p)
        value = value * radix + static_cast<uint64_t>(digit);
    if (end)
        *end = p;
    // Negating in unsigned arithmetic wraps: "-5" gives 2^64-5, which casts back to -5.
    if (negative)
        value = 0 - value;
    return static_cast<int64_t>(value);
}

int64_t ParseNumber(const char *text, char **end, int base)
{
    const char *stop = nullptr;
    int64_t value = ParseNumber(text, &stop, base);
    if (end)
        *end = const_cast<char *>(stop);
    return value;
}
