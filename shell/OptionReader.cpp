// The option reader of the commands.
#include "shell/OptionReader.h"

#include <cstdlib>
#include <cstring>

#include "foundation/CharClass.h"
#include "foundation/ParseNumber.h"

void OptionReader::Advance(size_t count)
{
    while (count-- > 0 && *p_)
        ++p_;
}

void OptionReader::SkipBlanks() { p_ = ::SkipBlanks(p_); }

char OptionReader::TakeOption(const char *letters)
{
    // p_[1] is read only when p_[0] is "-", so a lone "-" at the end never reads past the
    // terminator.
    const char letter = p_[0] == '-' ? p_[1] : '\0';
    // The '\0' test must come first: strchr would otherwise find the terminator of `letters` and
    // accept a lone "-".
    if (letter == '\0' || !std::strchr(letters, letter))
        return '\0';
    p_ += 2;
    return letter;
}

bool OptionReader::TakeFlag(char letter)
{
    // Short-circuiting keeps p_[2] unread unless p_[1] is the letter; "-vbl" fails TakeFlag('v')
    // because "b" follows.
    if (p_[0] != '-' || p_[1] != letter || letter == '\0' || (p_[2] != '\0' && !IsBlank(p_[2])))
        return false;
    p_ = ::SkipBlanks(p_ + 2);
    return true;
}

int64_t OptionReader::Number(int base) { return ParseNumber(p_, &p_, base); }

int64_t OptionReader::CNumber()
{
    char *stop = nullptr;
    const long long value = std::strtoll(p_, &stop, 0);
    // Without digits strtoll sets stop to p_ itself, so the cursor stays where it was.
    if (stop)
        p_ = stop;
    return value;
}

std::string OptionReader::Word()
{
    const char *start = p_;
    // At a blank the loop ends at once: the answer is empty and the cursor does not move.
    while (*p_ && !IsBlank(*p_))
        ++p_;
    return std::string(start, p_);
}
