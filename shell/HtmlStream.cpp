// A writer of HTML page pieces.
#include "shell/HtmlStream.h"

// The title is written twice, in the head and as the first heading, and exactly as given, so any
// markup in it is kept.
void HtmlStream::BeginPage(const char *title)
{
    Write("<head><title>\n");
    Write(title);
    Write("</title></head>\n");
    Write("<body bgcolor=\"#ffffff\" text=\"#000000\">\n");
    Write("<h1>");
    Write(title);
    Write("</h1><hr>\n");
}

void HtmlStream::EndPage() { Write("</body></html>\n"); }

void HtmlStream::Heading(const char *text)
{
    Write("<h1>");
    Write(text);
    Write("</h1>");
}

void HtmlStream::Rule() { Write("<hr>"); }
void HtmlStream::BeginCenter() { Write("<center><br>\n"); }
void HtmlStream::EndCenter() { Write("</center><br>"); }
void HtmlStream::BeginQuote() { Write("<blockquote>\n"); }
void HtmlStream::EndQuote() { Write("</blockquote>\n"); }

// A null text is written as empty. Every piece goes through the stream's << operator, which
// reaches the subclass's sink.
void HtmlStream::Write(const char *text) { *this << (text ? text : ""); }

void HtmlStream::WriteLine(const char *text)
{
    Write(text);
    Write("<br>");
}

void HtmlStream::TableHeader(const char *const *cells)
{
    Write("<center><table cellspacing=6>\n");
    Write("<tr valign=top bgcolor=\"#00ffcc\">\n");
    // A null list writes a header row with no cells.
    for (; cells && *cells; ++cells) {
        Write("<td valign=top>");
        Write(*cells);
        Write("</td>\n");
    }
    Write("</tr>\n");
}

void HtmlStream::TableRow(const char *const *cells)
{
    Write("<tr valign=top>\n");
    for (; cells && *cells; ++cells) {
        Write("<td valign=top>");
        // Only a zero-length text is taken as empty, since the test reads just its first
        // character; a null entry ends the row.
        Write(**cells ? *cells : "&nbsp;");
        Write("</td>\n");
    }
    Write("</tr>\n\n");
}

void HtmlStream::EndTable() { Write("</table>\n"); }
