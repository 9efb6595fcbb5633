// PageOutput: the text-view operations the listing, decompilation and
// procedure commands write their pages with. On a plain stream (no text
// view behind it) the text goes there as it is.
#pragma once

class TStream;

void BeginPage(TStream *out);
void EndPage(TStream *out);
void WriteText(TStream *out, const char *text);
void WriteLineText(TStream *out, const char *text);
// Begins the page, writes the line; false, for a command's failure answer.
bool FailWithLine(TStream *out, const char *line);
