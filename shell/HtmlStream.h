// HtmlStream: a writer of HTML page pieces. Keeps nothing itself; a
// subclass gives it a sink by overriding Append.
#pragma once

#include "foundation/TStream.h"

// Writes HTML pieces through Write, which reaches Append.
class HtmlStream : public TStream {
public:
    virtual void BeginPage(const char *title);
    virtual void EndPage();
    virtual void Heading(const char *text);
    virtual void Rule();
    virtual void BeginCenter();
    virtual void EndCenter();
    virtual void BeginQuote();
    virtual void EndQuote();
    virtual void Write(const char *text);
    virtual void WriteLine(const char *text);
    // `cells` is a list of texts ended by none.
    virtual void TableHeader(const char *const *cells);
    // An empty cell is written as "&nbsp;".
    virtual void TableRow(const char *const *cells);
    virtual void EndTable();
};
