// CharClass: the character classes every text reader of the engine shares
// (command arguments, project lines, instruction texts).
#pragma once

// A blank of a command or instruction text: a space or a tab. Line ends
// are not blanks.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first character at or after `p` that is not a blank.
inline const char *SkipBlanks(const char *p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}
inline char *SkipBlanks(char *p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

// A decimal digit, "0" to "9".
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"), else -1.
inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
