// Location: printing, comparison and copying of storage places.
#include "ircore/Location.h"

#include <cstring>

#include "foundation/NumberText.h"

// Assigns every field member by member. A source without a name buffer clears this name, so no
// earlier name survives the copy. operator= calls this only when the source is another object.
void Location::CopyFrom(const Location &other) {
    kind = other.kind;
    reg = other.reg;
    size = other.size;
    flags = other.flags;
    aux = other.aux;
    value = other.value;
    address = other.address;
    if (other.name.HasBuffer())
        name.Assign(other.name.Text());
    else
        name.Clear();
}

// Only kinds that appear in the switch can compare equal. kLocNowhere and kLocGotSlot reach the
// default, so a place of either kind is unequal even to itself.
bool Location::Equals(const Location *other) const {
    if (!other || kind != other->kind) return false;
    switch (kind) {
    case kLocRegister: return reg == other->reg;
    case kLocAbsolute: return address == other->address;
    case kLocRegOffset: return reg == other->reg && value == other->value;
    case kLocConstant:
    case kLocFrame:
    case kLocTemp: return value == other->value;
    case kLocName: return name.HasBuffer() && std::strcmp(name.Text(), other->name.Text()) == 0;
    default: return false;
    }
}

// buf always begins with "_m[ ". A memory place therefore prints buf from its start, and any other
// place prints from buf + 4, with no second copy needed.
void Location::Print(String &out) const {
    // The text is written after the "_m[ " a memory place starts with.
    static const char kMemory[] = "_m[ ";
    // The longest case, register plus offset, is 4 + 'r' + reg + '+' + an int64 + " ]" + '\0',
    // which stays well under 64 bytes.
    char buf[64];
    std::memcpy(buf, kMemory, 4);
    char *at = buf + 4;
    const char *text = nullptr; // a text of its own instead of buf's
    // Frame, GOT-slot and temporary places print only the low 32 bits of value.
    uint32_t low = static_cast<uint32_t>(value);
    switch (kind) {
    case kLocNowhere: text = "<nowhere>"; break;
    // For example, reg 3 gives "r3", or "_m[ r3 ]" when kLocMemory is set.
    case kLocRegister: *at++ = 'r'; at = WriteSigned(at, reg); break;
    case kLocAbsolute: {
        char addr[Address::kTextBytes];
        const int length = address.Format(addr);
        std::memcpy(at, addr, static_cast<size_t>(length));
        at += length;
        break;
    }
    case kLocRegOffset:
        *at++ = 'r';
        at = WriteSigned(at, reg);
        *at++ = '+';
        at = WriteSigned(at, value);
        break;
    case kLocConstant:
        at = WriteSigned(at, value);
        // An 8-byte constant gets a trailing L: value 5 with size 8 prints as "5L".
        if (size == 8)
            *at++ = 'L';
        break;
    case kLocName: text = name.IsEmpty() ? "<expr>" : name.Text(); break;
    case kLocFrame: std::memcpy(at, "_cfa_", 5); at = WriteHex(at + 5, low); break;
    case kLocGotSlot:
        std::memcpy(at, "_got[0x", 7);
        at = WriteHex(at + 7, low);
        *at++ = ']';
        break;
    case kLocTemp: *at++ = '_'; *at++ = 't'; at = WriteSigned(at, static_cast<int32_t>(low)); break;
    default: text = "<unknown-location>"; break;
    }
    // Cases that set no text were written into buf; text is set for nowhere, named and unknown
    // places.
    if (!text) {
        if (flags & kLocMemory) {
            std::memcpy(at, " ]", 2);
            at += 2;
        }
        *at = '\0';
        out.Assign(flags & kLocMemory ? buf : buf + 4);
    } else if (flags & kLocMemory) {
        String wrapped("_m[ ");
        wrapped << text << " ]";
        out.Assign(wrapped.Text());
    } else {
        String copy(text); // `text` may point into `out` itself
        out.Assign(copy.Text());
    }
}

// The elements are pointers, so each argument is a pointer to a Location pointer. Comparing with <
// and > instead of subtracting keeps int64 differences from overflowing the int result.
int Location::CompareByValue(const void *a, const void *b) {
    const Location *la = *static_cast<const Location *const *>(a);
    const Location *lb = *static_cast<const Location *const *>(b);
    if (la->value < lb->value) return -1;
    return la->value > lb->value ? 1 : 0;
}
