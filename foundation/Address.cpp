// Printing of target addresses.
#include "foundation/Address.h"

#include <cstdio>

#include "foundation/String.h"

const Address gZeroAddress;
const Address gNoAddress;

void Address::ToString(String &out) const
{
    char text[24];
    if (value_ < (uint64_t(1) << 32))
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value_));
    else
        std::snprintf(text, sizeof text, "0x%08lX%08lX", static_cast<unsigned long>(value_ >> 32),
                      static_cast<unsigned long>(value_ & 0xFFFFFFFFu));
    out.Assign(text);
}
