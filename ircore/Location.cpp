// Location: printing, comparison and copying of storage places.
#include "ircore/Location.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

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

void Location::Print(String &out) const {
    char buf[64];
    String addr;
    const char *text = buf;
    uint32_t low = static_cast<uint32_t>(value);
    switch (kind) {
    case kLocNowhere: text = "<nowhere>"; break;
    case kLocRegister: std::snprintf(buf, sizeof buf, "r%d", reg); break;
    case kLocAbsolute: address.ToString(addr); text = addr.Text(); break;
    case kLocRegOffset: std::snprintf(buf, sizeof buf, "r%d+%" PRId64, reg, value); break;
    case kLocConstant: std::snprintf(buf, sizeof buf, "%" PRId64 "%s", value, size == 8 ? "L" : ""); break;
    case kLocName: text = name.IsEmpty() ? "<expr>" : name.Text(); break;
    case kLocFrame: std::snprintf(buf, sizeof buf, "_cfa_%x", low); break;
    case kLocGotSlot: std::snprintf(buf, sizeof buf, "_got[0x%x]", low); break;
    case kLocTemp: std::snprintf(buf, sizeof buf, "_t%d", static_cast<int32_t>(low)); break;
    default: text = "<unknown-location>"; break;
    }
    if (flags & kLocMemory) {
        String wrapped("_m[ ");
        wrapped << text << " ]";
        out.Assign(wrapped.Text());
    } else {
        String copy(text); // `text` may point into `out` itself
        out.Assign(copy.Text());
    }
}

int Location::CompareByValue(const void *a, const void *b) {
    const Location *la = *static_cast<const Location *const *>(a);
    const Location *lb = *static_cast<const Location *const *>(b);
    if (la->value < lb->value) return -1;
    return la->value > lb->value ? 1 : 0;
}
