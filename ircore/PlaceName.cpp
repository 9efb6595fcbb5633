// PlaceName: copying and comparing the text of a named place.
#include "ircore/PlaceName.h"

#include <climits>
#include <cstring>

#include "foundation/ReportError.h"

PlaceName::PlaceName(const PlaceName &other)
{
    if (other.text_)
        Assign(other.text_);
}

PlaceName &PlaceName::operator=(const PlaceName &other)
{
    if (this == &other)
        return *this;
    if (other.text_)
        Assign(other.text_);
    else
        Clear();
    return *this;
}

PlaceName &PlaceName::Assign(const char *text)
{
    if (!text)
        text = "";
    const size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(INT_MAX)) {
        ReportError("out of memory");
        return *this;
    }
    // Copied before the old buffer goes: `text` may point into it.
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    delete[] text_;
    text_ = copy;
    return *this;
}

void PlaceName::Clear()
{
    delete[] text_;
    text_ = nullptr;
}

int PlaceName::Length() const { return text_ ? static_cast<int>(std::strlen(text_)) : 0; }

bool PlaceName::operator==(const char *text) const { return std::strcmp(Text(), text ? text : "") == 0; }
