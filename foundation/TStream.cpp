// Default behaviour of the text sink interface: discard the text.
#include "foundation/TStream.h"

#include <cstdarg>
#include <cstdio>

// The base sink ignores the text and returns itself.
TStream &TStream::Assign(const char *) { return *this; }

TStream &TStream::Append(const char *) { return *this; }

TStream &TStream::operator=(const char *text) { return Assign(text); }

TStream &TStream::operator<<(const char *text) { return Append(text); }

TStream &TStream::operator=(char c)
{
    // A NUL character `c` gives the empty text.
    const char text[2] = {c, '\0'};
    return Assign(text);
}

TStream &TStream::operator<<(char c)
{
    const char text[2] = {c, '\0'};
    return Append(text);
}

TStream &TStream::Printf(const char *format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length without the NUL, so any n below 256 fitted; a negative n
    // appends nothing.
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return *this;
    if (static_cast<size_t>(n) < sizeof small)
        return Append(small);
    char *big = new char[static_cast<size_t>(n) + 1];
    // The argument list is restarted because the first vsnprintf used it up.
    va_start(args, format);
    std::vsnprintf(big, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    Append(big);
    delete[] big;
    return *this;
}
