// ParseNumber: the number reader of every command argument.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads a signed 64-bit number from `text`: blanks and tabs are skipped, a
// "-" negates, a "0x" prefix (lower-case x) or base 16 reads hexadecimal,
// any other base decimal. Digits accumulate with 64-bit wrapping until the
// first non-digit, where `*end` (when given) is left. No digits give 0.
int64_t ParseNumber(const char *text, const char **end, int base);
int64_t ParseNumber(const char *text, char **end, int base);
inline int64_t ParseNumber(const char *text, std::nullptr_t, int base)
{
    return ParseNumber(text, static_cast<const char **>(nullptr), base);
}
inline int64_t ParseNumber(const char *text, int base)
{
    return ParseNumber(text, static_cast<const char **>(nullptr), base);
}
