// The page sink over a plain text sink.
#include "foundation/PageSink.h"

#include "foundation/TStream.h"

// Log below writes the same: over a plain stream, side messages go inline with the page.
void StreamPageSink::WriteLine(const char *text)
{
    out_.Append(text);
    out_.Append("\n");
}

void StreamPageSink::Write(const char *text) { out_.Append(text); }

void StreamPageSink::Log(const char *text)
{
    out_.Append(text);
    out_.Append("\n");
}

void StreamPageSink::AppendRaw(const char *text) { out_.Append(text); }

PageSink &PageSinkOf(TStream &output, StreamPageSink &fallback)
{
    // Succeeds only when the stream object is a PageSink too.
    PageSink *page = dynamic_cast<PageSink *>(&output);
    return page ? *page : fallback;
}
