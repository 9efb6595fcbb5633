// The hypertext markup of view text: "@command@visible text@" is a link
// whose target is a command line, "@@" a literal "@". This file turns it
// into HTML; foundation/HypertextText.h makes names from files safe to
// write into it.
#pragma once

#include <string>

#include "foundation/HypertextText.h" // the escaping of names, for the users of links
#include "foundation/String.h"

// Converts the whole of `text` to HTML into `html` (replacing its text).
// Plain text outside links is copied unchanged (commands write HTML markup
// there); a link becomes <a href="command">visible</a>, with & < > and the
// double quote escaped inside the command line and the visible text so a
// link can never break out of its anchor. "@@" is one literal "@" both
// outside and inside links. A text that ends inside a link closes it.
void HypertextToHtml(const char *text, String &html);

// The text with the hypertext markup removed, as plain text shows it (the
// file of "decompile", the labels of a tree). A link ("@", command, "@",
// visible text, "@") leaves its visible text; "@@" anywhere, inside a link
// too, is one literal "@"; an "@" with no second one on its line stays; an
// "@" whose command runs to the end of the text ends it.
void StripLinkMarkup(const char *text, std::string &out);
