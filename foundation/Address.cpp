// Printing of target addresses.
#include "foundation/Address.h"

#include "foundation/String.h"

const Address gZeroAddress;
const Address gNoAddress;

int Address::Format(char (&text)[kTextBytes]) const
{
    // Eight digits below 2^32; sixteen from there on, where the high word
    // is not 0 and so fills its eight.
    static const char kDigits[] = "0123456789ABCDEF";
    const int digits = value_ < (uint64_t(1) << 32) ? 8 : 16;
    text[0] = '0';
    text[1] = 'x';
    uint64_t rest = value_;
    for (int i = digits + 1; i >= 2; --i) {
        text[i] = kDigits[rest & 0xF];
        rest >>= 4;
    }
    text[digits + 2] = '\0';
    return digits + 2;
}

void Address::ToString(String &out) const
{
    char text[kTextBytes];
    Format(text);
    out.Assign(text);
}
