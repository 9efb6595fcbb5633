// The markup and comment scanners of the hypertext window.
#include "gui/HyperTextMarkup.h"

namespace {

// Reads one link part from `p` up to the "@" that ends it ("@@" is one
// "@"), each character given to `take`. Returns the position after that
// "@", or null when the text ends first (after the part read so far).
template <typename Take> const char *ReadLinkPart(const char *p, Take take)
{
    while (*p) {
        if (p[0] == '@') {
            if (p[1] != '@')
                return p + 1;
            ++p;
        }
        take(*p++);
    }
    return nullptr;
}

} // namespace

void AppendMarkup(const char *text, long first, std::string &out, std::vector<HyperLink> &links)
{
    const char *p = text ? text : "";
    long position = first;
    while (*p) {
        if (p[0] != '@') {
            out += *p++;
            ++position;
            continue;
        }
        if (p[1] == '@') {
            out += '@';
            p += 2;
            ++position;
            continue;
        }
        std::string command;
        const char *visible = ReadLinkPart(p + 1, [&command](char c) { command += c; });
        if (!visible)
            return; // the command is not closed: nothing more is shown
        HyperLink link;
        link.start = position;
        link.command.Assign(command.c_str());
        const char *after = ReadLinkPart(visible, [&](char c) {
            out += c;
            ++position;
            ++link.length;
        });
        links.push_back(link);
        if (!after)
            return;
        p = after;
    }
}

void ColourSyntax(const std::string &text, long base, std::vector<ColouredRun> &runs)
{
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < size && text[j] != c)
                j += text[j] == '\\' ? 2 : 1;
            if (j >= size)
                return; // not closed
            i = j + 1;
            continue;
        }
        if (c == '/' && i + 1 < size && text[i + 1] == '/') {
            size_t end = text.find('\n', i + 2);
            if (end == std::string::npos)
                end = size;
            ColouredRun run;
            run.start = base + static_cast<long>(i);
            run.length = static_cast<int>(end - i);
            runs.push_back(run);
            i = end + 1;
            continue;
        }
        ++i;
    }
}
