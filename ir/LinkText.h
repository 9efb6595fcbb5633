// LinkText: appending text read from files to hypertext, where "@" starts
// and ends links and "@@" stands for one "@".
#pragma once

#include <cstddef>
#include <string>

// The address text without its "0x".
inline const char *WithoutHexPrefix(const char *text)
{
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text + 2 : text;
}

// Appends the first `length` bytes of `text` (up to its NUL) with every
// "@" doubled, so that no name can start, end or break a link.
inline void AppendLinkSafe(std::string &out, const char *text, size_t length = std::string::npos)
{
    if (!text)
        return;
    for (size_t i = 0; i < length && text[i]; ++i) {
        if (text[i] == '@')
            out += '@';
        out += text[i];
    }
}
