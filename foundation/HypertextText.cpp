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
    // The name goes in runs up to each "@", which goes in doubled.
    size_t start = 0, i = 0;
    for (; i < length && name[i]; ++i) {
        if (name[i] != '@')
            continue;
        out.append(name + start, i - start);
        out += "@@";
        start = i + 1;
    }
    out.append(name + start, i - start);
}

void AppendHypertextName(String &out, const char *name)
{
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
    for (const char *p = text ? text : ""; *p; ++p)
        AppendHtmlEscapedChar(escaped, *p);
    out.Append(escaped.c_str());
}
