// LinkText: pieces of link text for hypertext, where "@" starts and ends
// links and "@@" stands for one "@" (names from files are doubled with
// AppendHypertextName).
#pragma once

#include "foundation/HypertextText.h"

// The address text without its "0x".
inline const char *WithoutHexPrefix(const char *text)
{
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text + 2 : text;
}
