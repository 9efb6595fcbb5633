// Location: the storage place of a value in the intermediate representation
// (register, absolute address, register plus offset, constant, name, frame
// offset, GOT slot or temporary).
#pragma once

#include <cstdint>

#include "foundation/Address.h"
#include "foundation/String.h"
#include "ircore/PlaceName.h"

// Kinds of storage place. The numbers are fixed: translators and the
// decompiler build and test them by number.
enum LocationKind : uint32_t {
    kLocNowhere = 0,
    kLocRegister = 1,
    kLocAbsolute = 2,
    kLocRegOffset = 3,
    kLocConstant = 4,
    kLocName = 5,
    kLocFrame = 6,
    kLocGotSlot = 7,
    kLocTemp = 8,
};

// Flag bits of a location.
enum LocationFlags : uint8_t {
    kLocMemory = 0x01,     // the location denotes the memory at this place
    kLocDereffed = 0x02,   // a memory reference made into an explicit dereference
    // A temporary made of a part whose write clears the rest of its
    // register (x86_64's 32-bit registers): read whole, its value is
    // zero-extended.
    kLocZeroExtends = 0x04,
    // A temporary that holds the value of a floating-point register (the
    // register renamed or split into temporaries).
    kLocFloat = 0x08,
    // A temporary that holds the flags (a web of the flags register
    // renamed): what it holds is a compare's operands, not a number.
    kLocFlagsValue = 0x10,
};

// One storage place. Copied by value, or kept in a procedure's location pool.
class Location {
public:
    Location() = default;
    Location(uint32_t kind, const Address &address) : kind(kind), address(address) {}
    // A new place has no name to let go of: only a named one copies its name.
    Location(const Location &other)
        : kind(other.kind), reg(other.reg), size(other.size), flags(other.flags), aux(other.aux),
          value(other.value), address(other.address)
    {
        if (other.name.HasBuffer())
            name.Assign(other.name.Text());
    }
    Location &operator=(const Location &other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }

    // Assigns this location into `target` and returns it.
    Location *CopyTo(Location *target) const {
        *target = *this;
        return target;
    }

    // Same place: by kind, register, value, address or name (size, flags
    // and aux never count). Nowhere and GOT slots are never equal.
    bool Equals(const Location *other) const;
    // Replaces the content of `out` with the printed form.
    void Print(String &out) const;

    // qsort comparison of two `Location *` elements by their value, ascending.
    static int CompareByValue(const void *a, const void *b);

    // The five small fields share the first eight bytes, and the name is
    // one pointer: 32 bytes a record (a procedure keeps hundreds of
    // thousands of locations in its pools).
    uint16_t kind = kLocNowhere; // LocationKind
    uint16_t reg = 0;    // register number (register, register plus offset)
    uint8_t size = 0;    // bytes of the value; 0 when not given
    uint8_t flags = 0;   // LocationFlags
    int16_t aux = 0;     // with kLocDereffed: bytes the former memory access read
    int64_t value = 0;   // offset, constant, frame offset, slot offset or temporary number
    Address address;     // absolute address
    PlaceName name;      // named place

private:
    void CopyFrom(const Location &other);
};
