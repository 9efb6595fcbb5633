// Typed constant values: integers, reals, texts and addresses.
#include "foundation/TypedValue.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The low `bits` bits of `value`; 64 or more leave it, 0 or less give 0.
int64_t MaskBits(int64_t value, int bits)
{
    if (bits >= 64)
        return value;
    if (bits <= 0)
        return 0;
    // The mask is built in unsigned arithmetic; with bits 8 the mask is 0xFF and -1 becomes 255.
    return static_cast<int64_t>(static_cast<uint64_t>(value) & ((uint64_t(1) << bits) - 1));
}

// The real truncated toward zero. Values past the 64-bit signed range keep
// their low 64 bits up to 2^64; NaN and anything further give the
// processors' "integer indefinite" value instead of undefined behaviour.
int64_t Truncate(double real)
{
    // NaN has no integer value and gives INT64_MIN.
    if (std::isnan(real))
        return INT64_MIN;
    // Inside the open signed range the cast is defined; -2^63 itself falls through to INT64_MIN,
    // which is the same value.
    if (real > -9223372036854775808.0 && real < 9223372036854775808.0)
        return static_cast<int64_t>(real);
    // From 2^63 up to 2^64 the value goes through uint64_t, keeping its bit pattern; 2^63 gives
    // INT64_MIN.
    if (real >= 9223372036854775808.0 && real < 18446744073709551616.0)
        return static_cast<int64_t>(static_cast<uint64_t>(real));
    return INT64_MIN;
}

// Base 0 lets the prefix choose the base; text with no digits gives 0, and strtoll clamps
// out-of-range values.
int64_t ParseInteger(const char *text) { return static_cast<int64_t>(std::strtoll(text, nullptr, 0)); }

} // namespace

TypedValue &TypedValue::operator=(const TypedValue &other)
{
    if (this == &other)
        return *this;
    kind_ = other.kind_;
    attribute_ = other.attribute_;
    integer_ = other.integer_;
    real_ = other.real_;
    address_ = other.address_;
    // For non-text kinds this value keeps its own text slot untouched.
    if (kind_ == kText) {
        if (other.text_.HasBuffer())
            text_.Assign(other.text_.Text());
        else
            text_.Clear();
    }
    return *this;
}

void TypedValue::SetInteger(int64_t value)
{
    kind_ = kInteger;
    integer_ = value;
}

void TypedValue::SetReal(double value)
{
    kind_ = kReal;
    real_ = value;
}

void TypedValue::SetText(const char *text)
{
    kind_ = kText;
    text_.Assign(text);
}

void TypedValue::SetAddress(const Address &address)
{
    kind_ = kAddress;
    address_ = address;
}

void TypedValue::Parse(const String &text)
{
    switch (kind_) {
    case kInteger:
        integer_ = ParseInteger(text.Text());
        break;
    case kAddress:
        // The parse is signed and the result reinterpreted as unsigned, so "-1" gives an all-ones
        // address.
        address_ = Address(static_cast<uint64_t>(ParseInteger(text.Text())));
        break;
    case kReal:
        real_ = std::strtod(text.Text(), nullptr);
        break;
    case kText:
        text_.Assign(text.Text());
        break;
    default:
        // An unknown kind leaves every slot unchanged.
        break;
    }
}

void TypedValue::ToString(String &out) const
{
    char buffer[512];
    switch (kind_) {
    case kInteger:
        std::snprintf(buffer, sizeof buffer, "%" PRId64, integer_);
        out.Assign(buffer);
        break;
    case kReal:
        std::snprintf(buffer, sizeof buffer, "%e", real_);
        out.Assign(buffer);
        break;
    case kText:
        if (text_.HasBuffer())
            out.Assign(text_.Text());
        else
            out.Clear();
        break;
    case kAddress:
        address_.ToString(out);
        break;
    // An unknown kind leaves `out` untouched.
    default:
        break;
    }
}

void TypedValue::Convert(int32_t kind, int bits)
{
    char buffer[512];
    switch (kind_) {
    case kInteger:
        if (kind == kReal) {
            // The unsigned reading makes -1 become 18446744073709551615.0; the kind stays integer.
            real_ = static_cast<double>(static_cast<uint64_t>(integer_));
        } else if (kind == kText) {
            std::snprintf(buffer, sizeof buffer, "%" PRId64, integer_);
            text_.Assign(buffer);
        } else if (kind == kInteger) {
            integer_ = MaskBits(integer_, bits);
        }
        break;
    case kReal:
        if (kind == kInteger) {
            // With a real of 300.7 and 8 bits, truncation gives 300 and masking gives 44.
            integer_ = MaskBits(Truncate(real_), bits);
        } else if (kind == kText) {
            std::snprintf(buffer, sizeof buffer, "%e", real_);
            text_.Assign(buffer);
        }
        break;
    case kText:
        // This is the only case that changes the kind; converting to address or text sets the kind
        // but parses nothing, so the address slot keeps its old value.
        kind_ = kind;
        if (kind == kInteger)
            integer_ = MaskBits(ParseInteger(text_.Text()), bits);
        else if (kind == kReal)
            real_ = std::strtod(text_.Text(), nullptr);
        break;
    default:
        break;
    }
}
