// Doubling "@" in names and escaping HTML metacharacters.
#include "foundation/HypertextText.h"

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
    for (size_t i = 0; i < length && name[i]; ++i) {
        if (name[i] == '@')
            out += '@';
        out += name[i];
    }
}

void AppendHypertextName(String &out, const char *name)
{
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
