// String: the engine's growable text value, the simplest text sink.
#pragma once

#include "foundation/TStream.h"

// A growable text that keeps what is written to it. A String without a
// buffer reads as "". Appending beyond the capacity grows the capacity to
// the needed length plus 50 bytes; Assign makes an exact-size copy.
class String : public TStream {
public:
    // Extra room taken whenever Append has to grow the buffer.
    static constexpr int kGrowth = 50;

    // No buffer, length 0, capacity 0.
    String() {}
    // An exact-size copy of `text`; a null text gives no buffer.
    String(const char *text);
    // A fresh copy of the other's text (no buffer when it has none).
    String(const String &other);
    String(String &&other) noexcept;
    String &operator=(const String &other);
    String &operator=(String &&other) noexcept;
    ~String() override;

    // Frees the old buffer and keeps an exact-size copy of `text`.
    String &Assign(const char *text) override;
    // Appends `text`, growing to the needed length plus 50 when full.
    String &Append(const char *text) override;
    String &operator=(const char *text) override { return Assign(text); }
    // A null text is ignored.
    String &operator<<(const char *text) override;
    String &operator=(char c) override;
    String &operator<<(char c) override;

    // The text; "" when there is no buffer. Never null.
    const char *Text() const { return text_ ? text_ : ""; }
    // The buffer itself, or null when there is none.
    const char *Buffer() const { return text_; }
    bool HasBuffer() const { return text_ != nullptr; }
    int Length() const { return length_; }
    int Capacity() const { return capacity_; }
    bool IsEmpty() const { return length_ == 0; }

    // Releases the buffer: no buffer, length 0, capacity 0.
    void Clear();
    // Cuts the text to `length` bytes when it is longer (capacity stays).
    void Truncate(int length);

    // Byte-wise comparison of the texts (no buffer compares as "").
    bool operator==(const char *text) const;
    bool operator!=(const char *text) const { return !(*this == text); }
    bool operator==(const String &other) const { return *this == other.Text(); }
    bool operator!=(const String &other) const { return !(*this == other.Text()); }

private:
    char *text_ = nullptr; // owned, NUL-terminated, capacity_ + 1 bytes
    int length_ = 0;       // bytes before the NUL
    int capacity_ = 0;     // text bytes the buffer can hold
};
