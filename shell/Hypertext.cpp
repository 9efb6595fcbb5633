// Hypertext-to-HTML conversion and escaping of names.
#include "shell/Hypertext.h"

#include <cstring>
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

void StripLinkMarkup(const char *text, std::string &out)
{
    out.clear();
    const char *p = text ? text : "";
    while (*p) {
        if (*p != '@') {
            // The plain text up to the next "@" (or the end) in one piece.
            const char *at = std::strchr(p, '@');
            const size_t run = at ? static_cast<size_t>(at - p) : std::strlen(p);
            out.append(p, run);
            p += run;
            continue;
        }
        if (p[1] == '@') { // a literal "@"
            out += '@';
            p += 2;
            continue;
        }
        // The command part: up to the next lone "@" on this line.
        const char *q = p + 1;
        while (*q && *q != '\n') {
            if (*q == '@' && q[1] == '@')
                q += 2;
            else if (*q == '@')
                break;
            else
                ++q;
        }
        if (*q == '\n') { // no link: an ordinary "@"
            out += '@';
            ++p;
            continue;
        }
        if (!*q) // the text ends inside the command
            return;
        // The visible text, up to its closing "@", a line end or the end.
        p = q + 1;
        while (*p && *p != '\n') {
            if (*p == '@' && p[1] == '@') {
                out += '@';
                p += 2;
            } else if (*p == '@') {
                ++p;
                break;
            } else {
                out += *p++;
            }
        }
    }
}
