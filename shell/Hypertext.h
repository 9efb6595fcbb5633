// The hypertext markup of view text: "@command@visible text@" is a link
// whose target is a command line, "@@" a literal "@". This file turns it
// into HTML and makes names from files safe to write into it.
#pragma once

#include "foundation/String.h"

// Converts the whole of `text` to HTML into `html` (replacing its text).
// Plain text outside links is copied unchanged (commands write HTML markup
// there); a link becomes <a href="command">visible</a>, with & < > and the
// double quote escaped inside the command line and the visible text so a
// link can never break out of its anchor. "@@" is one literal "@" both
// outside and inside links. A text that ends inside a link closes it.
void HypertextToHtml(const char *text, String &html);

// Appends `name` to `out` with every "@" doubled, so that a name read from
// a file can never start, end or break a link.
void AppendHypertextName(String &out, const char *name);

// Appends `text` to `out` with & < > and the double quote written as HTML
// entities, for file-derived text written into HTML views.
void AppendHtmlEscaped(String &out, const char *text);
