// NumberText: integers written as text without going through printf, for
// the printers that write many small numbers.
#pragma once

#include <cstdint>

// Each writes its digits at `at` (no NUL) and answers the end. The text is
// printf's: "%" PRIu64, "%" PRId64 (a "-" before the digits of a negative
// value) and "%" PRIx64 (lower-case digits, no leading zeros).
inline char *WriteDecimal(char *at, uint64_t value)
{
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

inline char *WriteSigned(char *at, int64_t value)
{
    if (value < 0) {
        *at++ = '-';
        return WriteDecimal(at, 0 - static_cast<uint64_t>(value));
    }
    return WriteDecimal(at, static_cast<uint64_t>(value));
}

inline char *WriteHex(char *at, uint64_t value)
{
    char digits[16];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value);
    while (count > 0)
        *at++ = digits[--count];
    return at;
}
