// PlaceName: the text of a named storage place, held in one pointer.
#pragma once

#include <cstddef>

// An owned, NUL-terminated copy of a name, or no buffer at all (reads as
// ""). A Location carries one in every record, and a procedure keeps
// hundreds of thousands of Locations while only a few are named: one
// pointer instead of a growable text keeps the record small.
class PlaceName {
public:
    PlaceName() = default;
    // A fresh copy of the other's text (no buffer when it has none).
    PlaceName(const PlaceName &other);
    PlaceName &operator=(const PlaceName &other);
    ~PlaceName() { Clear(); }

    // Frees the old buffer and keeps a copy of `text` (a null text is
    // taken as "").
    PlaceName &Assign(const char *text);
    PlaceName &operator=(const char *text) { return Assign(text); }
    // Releases the buffer.
    void Clear();

    // The text; "" when there is no buffer. Never null.
    const char *Text() const { return text_ ? text_ : ""; }
    // The buffer itself, or null when there is none.
    const char *Buffer() const { return text_; }
    bool HasBuffer() const { return text_ != nullptr; }
    bool IsEmpty() const { return !text_ || !*text_; }
    int Length() const;

    // Byte-wise comparison of the texts (no buffer compares as "").
    bool operator==(const char *text) const;
    bool operator!=(const char *text) const { return !(*this == text); }

private:
    char *text_ = nullptr; // owned
};
