// Doubling "@" in names and escaping HTML metacharacters.
#include "foundation/HypertextText.h"

#include <cstring>

void AppendHtmlEscapedChar(std::string &out, char c)
{
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += c; break;
    }
}

void AppendHypertextName(std::string &out, const char *name, size_t length)
{
    if (!name)
        return;
    size_t count = 0;
    // npos means the whole C string; otherwise the count stops at the first NUL, so a length of 10
    // on "ab" gives a count of 2.
    if (length == std::string::npos)
        count = std::strlen(name);
    else
        while (count < length && name[count])
            ++count;
    // The name goes in runs, each up to and with an "@", which is doubled.
    const char *from = name;
    const char *const end = name + count;
    // For example, "a@b" appends "a@" and then another "@", leaving `from` at "b", which the tail
    // append adds to give "a@@b".
    while (const char *at = static_cast<const char *>(std::memchr(from, '@', static_cast<size_t>(end - from)))) {
        out.append(from, static_cast<size_t>(at - from) + 1);
        out += '@';
        from = at + 1;
    }
    out.append(from, static_cast<size_t>(end - from));
}

void AppendHypertextName(String &out, const char *name)
{
    // A name without "@" is appended as it is, skipping the temporary std::string; a null name
    // takes the slow path, where the other overload appends nothing.
    if (name && !std::strchr(name, '@')) {
        out.Append(name);
        return;
    }
    std::string doubled;
    AppendHypertextName(doubled, name);
    out.Append(doubled.c_str());
}

void AppendHtmlEscaped(String &out, const char *text)
{
    std::string escaped;
    // A null text counts as empty and appends nothing.
    for (const char *p = text ? text : ""; *p; ++p)
        AppendHtmlEscapedChar(escaped, *p);
    out.Append(escaped.c_str());
}
