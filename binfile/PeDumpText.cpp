// Line helpers shared by the PE dumps.
#include "binfile/PeDumpText.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "foundation/HypertextText.h"
#include "foundation/PageSink.h"

// vsnprintf cuts the result to kPeDumpLineLength characters and always terminates it.
String PeFormat(const char *format, ...)
{
    char buffer[kPeDumpLineLength + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return String(buffer);
}

void PeWriteLine(PageSink *view, const char *text)
{
    String line(text);
    // Longer text is cut to the same limit that PePrintLine and PeFormat apply.
    if (line.Length() > kPeDumpLineLength)
        line.Truncate(kPeDumpLineLength);
    view->WriteLine(line.Text());
}

void PePrintLine(PageSink *view, const char *format, ...)
{
    char buffer[kPeDumpLineLength + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    view->WriteLine(buffer);
}

String PeDate(uint32_t timestamp)
{
    // Converts in the local time zone; %e pads single-digit days with a space. A failed conversion
    // or empty result gives "?".
    time_t seconds = static_cast<time_t>(timestamp);
    struct tm local;
    char text[64];
    if (!localtime_r(&seconds, &local) || strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local) == 0)
        return String("?");
    return String(text);
}

String PeFileText(PageSink *view, const char *text)
{
    // Plain views get the text unchanged; only HTML views get it escaped.
    if (!view->IsHtml())
        return String(text);
    String escaped;
    AppendHtmlEscaped(escaped, text);
    return escaped;
}

String PeDoubleAt(const char *text)
{
    String out;
    AppendHypertextName(out, text);
    return out;
}
