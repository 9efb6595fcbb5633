// The two scanners of the hypertext window, kept apart from any window:
// the markup scanner turns view text with "@command@visible@" links into
// the text shown and its link records; the comment scanner finds the "//"
// comments of the text shown.
#pragma once

#include <string>
#include <vector>

#include "foundation/String.h"

// One link of the shown text, or one coloured run (a comment: its
// command stays empty).
struct HyperLink {
    int line = 0;     // line (from 0) of the first visible character, once shown
    int column = 0;   // column of that character, once shown
    long start = 0;   // position of that character in the whole shown text
    int length = 0;   // visible characters (may be 0)
    String command;   // the command line; empty for a coloured run
};
typedef HyperLink ColouredRun;

// Scans `text` (none reads as ""): appends its visible characters to
// `out` and one record per complete link to `links`; the first visible
// character has position `first`. "@@" is one "@", also inside both parts
// of a link (names from files are written with "@" doubled there). A
// text that ends inside a link's command drops the link and everything
// after its opening "@"; one that ends inside the visible part keeps the
// link with what was read.
void AppendMarkup(const char *text, long first, std::string &out, std::vector<HyperLink> &links);

// Appends one run per "//" comment of `text` to `runs`: from the "//" up
// to the line end (excluded) or the end of the text; positions count from
// `base`. Quoted strings (double quote or apostrophe, a backslash escaping
// the next character) hide "//" and are not coloured; one that is not
// closed ends the scan.
void ColourSyntax(const std::string &text, long base, std::vector<ColouredRun> &runs);
