// PeDumpText: line helpers shared by the PE dumps: printf-style lines cut
// at the longest line, the timestamp text, and text from the file made
// safe for the view it goes to.
#pragma once

#include <cstdint>

#include "foundation/String.h"

class PageSink;

// Characters of the longest line the PE dumps write; longer ones are cut.
constexpr int kPeDumpLineLength = 511;

// printf into a String of at most kPeDumpLineLength characters.
String PeFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Writes the line, cut to kPeDumpLineLength characters.
void PeWriteLine(PageSink *view, const char *text);
// Writes a printf-formatted line.
void PePrintLine(PageSink *view, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The local date and time of a timestamp (seconds since 1970) in the
// 24-character form "Thu Jan  1 00:00:00 1970"; "?" when it has none.
String PeDate(uint32_t timestamp);
// Text from the file for a place outside links, whose '@' are already
// doubled: escaped for HTML when the view is an HTML view.
String PeFileText(PageSink *view, const char *text);
// The text with every '@' doubled.
String PeDoubleAt(const char *text);
