/*
 * Sends page output to the TextView behind the stream when ViewCast finds one, and otherwise
 * writes the text straight to the stream with operator<<. Begin and End reach only a TextView, so
 * a plain stream gets no page markers.
 */
#include "shell/PageOutput.h"

#include "foundation/TStream.h"
#include "shell/TextView.h"
#include "shell/ViewCast.h"

void BeginPage(TStream *out)
{
    if (TextView *view = ViewCast<TextView>(out))
        view->Begin();
}

void EndPage(TStream *out)
{
    if (TextView *view = ViewCast<TextView>(out))
        view->End();
}

void WriteText(TStream *out, const char *text)
{
    if (TextView *view = ViewCast<TextView>(out))
        view->Write(text);
    else
        *out << text;
}

void WriteLineText(TStream *out, const char *text)
{
    if (TextView *view = ViewCast<TextView>(out)) {
        view->WriteLine(text);
    } else {
        *out << text;
        *out << "\n";
    }
}

bool FailWithLine(TStream *out, const char *line)
{
    BeginPage(out);
    WriteLineText(out, line);
    return false;
}
