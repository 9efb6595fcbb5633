// The growable text value.
#include "foundation/String.h"

#include <algorithm>

#include <climits>
#include <cstring>
#include <utility>

#include "foundation/ReportError.h"

String::String(const char *text)
{
    if (text)
        Assign(text);
}

// A bufferless `other` leaves this String bufferless too, so the copy reads as "" without holding
// an empty heap buffer.
String::String(const String &other) : TStream()
{
    if (other.text_)
        Assign(other.text_);
}

// Takes over the other's buffer without copying; `other` is left bufferless and reads as "".
String::String(String &&other) noexcept
    : TStream(), text_(other.text_), length_(other.length_), capacity_(other.capacity_)
{
    other.text_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
}

String &String::operator=(const String &other)
{
    // Returns early on self-assignment, leaving the buffer as it is.
    if (this == &other)
        return *this;
    // Mirrors the copy constructor: a bufferless source makes this String bufferless rather than
    // giving it an empty buffer.
    if (other.text_)
        Assign(other.text_);
    else
        Clear();
    return *this;
}

String &String::operator=(String &&other) noexcept
{
    if (this != &other) {
        // Frees this String's own buffer before taking the other's; `other` ends with no buffer.
        delete[] text_;
        text_ = other.text_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        other.text_ = nullptr;
        other.length_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

String::~String() { Clear(); }

void String::Clear()
{
    delete[] text_;
    text_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

String &String::Assign(const char *text)
{
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    // The cap keeps `length_` within int and leaves room for a later Append's 50 spare bytes plus
    // the NUL without int overflow.
    if (n > static_cast<size_t>(INT_MAX - 1 - kGrowth)) {
        ReportError("out of memory");
        return *this;
    }
    // Copy before releasing the old buffer: `text` may point into it.
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    delete[] text_;
    text_ = copy;
    length_ = static_cast<int>(n);
    capacity_ = static_cast<int>(n);
    return *this;
}

String &String::Append(const char *text)
{
    if (!text)
        text = "";
    // With no buffer yet, the first append is an exact-size Assign, so capacity equals length
    // until the next append.
    if (!text_)
        return Assign(text);
    size_t add = std::strlen(text);
    // Caps `add` so that `need` plus kGrowth plus the NUL still fits in an int.
    if (add > static_cast<size_t>(INT_MAX - 1 - kGrowth - length_)) {
        ReportError("out of memory");
        return *this;
    }
    int need = length_ + static_cast<int>(add);
    if (need <= capacity_) {
        // Fits in place: memmove also copes when `text` lies inside this buffer.
        std::memmove(text_ + length_, text, add);
        text_[need] = '\0';
        length_ = need;
        return *this;
    }
    // 50 bytes of spare room; a long text (a procedure's listing, a
    // page) gets half its length, so that building it line by line
    // copies it a bounded number of times rather than once per 50 bytes.
    const int spare = std::max(kGrowth, std::min(need / 2, INT_MAX - 1 - need));
    // With need 30 the spare is 50, so the buffer is 81 bytes and capacity 80; with need 1000 the
    // spare is 500 and capacity 1500.
    char *grown = new char[static_cast<size_t>(need) + static_cast<size_t>(spare) + 1];
    // Both copies are made before the old buffer is freed, so a `text` pointing into it is still
    // readable.
    std::memcpy(grown, text_, static_cast<size_t>(length_));
    std::memcpy(grown + length_, text, add);
    grown[need] = '\0';
    delete[] text_;
    text_ = grown;
    length_ = need;
    capacity_ = need + spare;
    return *this;
}

String &String::operator<<(const char *text)
{
    // Unlike Append, a null text is skipped entirely, so a bufferless String stays bufferless
    // instead of getting an empty buffer.
    if (text)
        Append(text);
    return *this;
}

String &String::operator=(char c)
{
    // The base forms a one-character text and calls Assign virtually, which lands in
    // String::Assign.
    TStream::operator=(c);
    return *this;
}

String &String::operator<<(char c)
{
    TStream::operator<<(c);
    return *this;
}

void String::Truncate(int length)
{
    // A negative length, or one not shorter than the text, changes nothing; the buffer and
    // capacity are kept for later appends.
    if (text_ && length >= 0 && length < length_) {
        text_[length] = '\0';
        length_ = length;
    }
}

bool String::operator==(const char *text) const
{
    // Both sides map null to "", so a bufferless String equals nullptr and "" alike.
    return std::strcmp(Text(), text ? text : "") == 0;
}
