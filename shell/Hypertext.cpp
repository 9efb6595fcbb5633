// Hypertext-to-HTML conversion and escaping of names.
#include "shell/Hypertext.h"

#include <string>

namespace {

// Copies escaped characters from `p` up to the "@" that ends a link part
// ("@@" is a literal "@"); returns the position after that "@", or the end
// of the text.
const char *CopyLinkPart(const char *p, std::string &out)
{
    while (*p) {
        if (p[0] == '@') {
            if (p[1] == '@') {
                out += '@';
                p += 2;
                continue;
            }
            return p + 1;
        }
        AppendHtmlEscapedChar(out, *p++);
    }
    return p;
}

} // namespace

void HypertextToHtml(const char *text, String &html)
{
    std::string out;
    const char *p = text ? text : "";
    while (*p) {
        if (p[0] == '@' && p[1] == '@') {
            out += '@';
            p += 2;
        } else if (p[0] == '@') {
            out += "<a href=\"";
            p = CopyLinkPart(p + 1, out);
            out += "\">";
            p = CopyLinkPart(p, out); // nothing when the text ended
            out += "</a>";
        } else {
            out += *p++;
        }
    }
    html.Assign(out.c_str());
}
