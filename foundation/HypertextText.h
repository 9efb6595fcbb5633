// Making text from files safe to write into view text: "@" doubled for
// hypertext (where "@" starts, splits and ends links) and the HTML
// metacharacters written as entities for HTML views.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/String.h"

// Appends `name` to `out` with every "@" doubled, so that a name read from
// a file can never start, end or break a link.
void AppendHypertextName(String &out, const char *name);
// The same for the first `length` bytes of `name` (up to its NUL), into a
// std::string.
void AppendHypertextName(std::string &out, const char *name, size_t length = std::string::npos);

// Appends `text` to `out` with & < > and the double quote written as HTML
// entities, for file-derived text written into HTML views.
void AppendHtmlEscaped(String &out, const char *text);

// Appends one character to `out`, as its entity when it is & < > or the
// double quote.
void AppendHtmlEscapedChar(std::string &out, char c);
