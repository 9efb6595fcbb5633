// The text sink interface: every piece of text the engine produces is
// assigned or appended to a TStream, which decides where the text goes.
#pragma once

// Abstract text sink. Subclasses override Assign and Append; the operator
// forms (text and one character) always route through them. A plain TStream
// discards everything written to it.
class TStream {
public:
    TStream() = default;
    TStream(const TStream &) = default;
    TStream &operator=(const TStream &) = default;
    virtual ~TStream() {}

    // Replace the sink's text with `text` (never null).
    virtual TStream &Assign(const char *text);
    // Add `text` (never null) at the end of the sink's text.
    virtual TStream &Append(const char *text);

    // Same as Assign(text).
    virtual TStream &operator=(const char *text);
    // Same as Append(text).
    virtual TStream &operator<<(const char *text);
    // Assign the one-character text made of `c`.
    virtual TStream &operator=(char c);
    // Append the one-character text made of `c`.
    virtual TStream &operator<<(char c);

    // Append printf-style formatted text (any length) through Append.
    TStream &Printf(const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
};
