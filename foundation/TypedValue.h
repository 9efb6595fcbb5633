// TypedValue: a constant that is an integer, a real, a text or an address.
#pragma once

#include <cstdint>

#include "foundation/Address.h"
#include "foundation/String.h"

// A constant of one of four kinds, with a slot for each representation side
// by side: the kind says which one is the value; the others may hold older
// or converted values.
class TypedValue {
public:
    enum Kind : int32_t { kInteger = 0, kReal = 1, kText = 2, kAddress = 3 };

    // Kind integer, every slot 0, empty text.
    TypedValue() {}
    TypedValue(const TypedValue &other) { *this = other; }
    // Copies kind, attribute, integer, real and address; the text only for
    // a text value (a fresh copy; emptied when the other has none).
    TypedValue &operator=(const TypedValue &other);
    ~TypedValue() {}

    int32_t GetKind() const { return kind_; }
    // Sets the kind only (the slots keep their values), e.g. before Parse.
    void SetKind(int32_t kind) { kind_ = kind; }
    int64_t Integer() const { return integer_; }
    double Real() const { return real_; }
    const Address &AddressValue() const { return address_; }
    const String &Text() const { return text_; }
    // Free for the owner's use; only copied by operator=.
    uint32_t Attribute() const { return attribute_; }
    void SetAttribute(uint32_t attribute) { attribute_ = attribute; }

    void SetInteger(int64_t value);
    void SetReal(double value);
    void SetText(const char *text);
    void SetAddress(const Address &address);

    // Reads `text` (no buffer reads as "") by the current kind: integer and
    // address as a signed number with its own base prefix (decimal, "0x"
    // hexadecimal, leading 0 octal), real as a floating-point number, text
    // as a copy.
    void Parse(const String &text);
    // Replaces `out`'s text: integer "%ld", real "%e", the text (out emptied
    // to no buffer when this value has none), address as Address::ToString.
    void ToString(String &out) const;
    // Converts towards `kind` at a width of `bits` bits:
    //  integer -> real: real = the integer taken as unsigned   (kind stays)
    //  integer -> text: text = "%ld" of the integer            (kind stays)
    //  integer -> integer: masked to the low `bits` bits below 64
    //  real -> integer: truncated toward zero, then masked     (kind stays)
    //  real -> text: text = "%e" of the real                   (kind stays)
    //  text -> any: the kind becomes `kind`; to integer the text is parsed
    //    and masked, to real it is parsed as a real
    //  address -> anything: nothing.
    void Convert(int32_t kind, int bits);

private:
    int32_t kind_ = kInteger;
    int64_t integer_ = 0;
    double real_ = 0;
    Address address_;
    String text_;
    uint32_t attribute_ = 0; // meaning left to the owner
};
