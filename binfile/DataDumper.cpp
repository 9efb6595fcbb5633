// Prints variables of a file as C-like initialisers.
#include "binfile/DataDumper.h"

#include <algorithm>
#include <cstring>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "foundation/String.h"
#include "foundation/TStream.h"

void DataDumper::PrintItem(const Variable &variable, bool full)
{
    // Returning before any text is written means a variable without a type leaves no partial line,
    // not even its name.
    if (!variable.type)
        return;
    String text;
    Type::Print(variable.type, text, full, false);
    output->Append(text.Text());
    output->Append(" ");
    output->Append(variable.NameText());
    output->Append(" = ");
    PrintValue(variable.GetAddress(), variable.type);
    output->Append(";\n");
}

void DataDumper::ReadValueBytes(const Section &section, Address address, int count, uint8_t *bytes)
{
    // Zeroing first lets every early return below leave a value of 0, and a value cut short by its
    // section or by the end of the file ends in zero bytes.
    std::memset(bytes, 0, static_cast<size_t>(count));
    // A zero-fill section holds addresses but no file bytes.
    if (section.flags & kSectZeroFill)
        return;
    // into is the distance of the address from the section's start; an address at or past the
    // section's size reads as 0.
    uint64_t into = address.Value() - section.start.Value();
    if (into >= section.size)
        return;
    // The bytes the section and the file hold; the rest stay 0.
    uint64_t offset = uint64_t(section.fileOffset) + into;
    if (offset >= file->fileSize)
        return;
    // The read is limited by both the section's remaining size and the file's remaining bytes.
    // Example: a 4-byte value whose address lies 2 bytes before the end of the section's size
    // reads 2 bytes, and the other 2 stay 0.
    uint64_t available = std::min<uint64_t>(section.size - into, file->fileSize - offset);
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(count), available));
    // If the seek fails, the bytes keep the zeros set above.
    if (file->Seek(static_cast<uint32_t>(offset)))
        file->Read(bytes, n);
}

uint64_t DataDumper::Assemble(const uint8_t *bytes, int count) const
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        // In little-endian order byte i lands at bits 8*i; in big-endian order the first byte
        // lands highest. Example: bytes 12 34 as a 2-byte value give 0x3412 little-endian and
        // 0x1234 big-endian.
        int shift = file->bigEndian ? 8 * (count - 1 - i) : 8 * i;
        value |= uint64_t(bytes[i]) << shift;
    }
    return value;
}

void DataDumper::PrintValue(Address address, const Type *type)
{
    if (!type)
        return;
    // An empty open_ means a top-level value, so the budget is refilled. Inside an aggregate, a
    // spent budget prints nothing for the member. Each value costs one, aggregates included.
    if (open_.empty())
        budget_ = kMaxValues;
    else if (budget_ <= 0)
        return;
    --budget_;

    Section *section = file->FindSectionByAddress(address);
    if (!section) {
        output->Append("Not in a section!");
        return;
    }
    // Eight bytes hold the widest integer or floating-point value read here.
    uint8_t bytes[8];
    switch (type->kind) {
    case kTypeInteger:
        if (type->size == 1 || type->size == 2 || type->size == 4 || type->size == 8) {
            ReadValueBytes(*section, address, type->size, bytes);
            uint64_t value = Assemble(bytes, type->size);
            // The 8-byte case prints the high half and then the low half, each as 8 zero-padded
            // hex digits, because each %08x takes only an unsigned.
            if (type->size == 1)
                output->Printf("0x%02x", static_cast<unsigned>(value));
            else if (type->size == 2)
                output->Printf("0x%04x", static_cast<unsigned>(value));
            else if (type->size == 4)
                output->Printf("0x%08x", static_cast<unsigned>(value));
            else
                output->Printf("0x%08x%08x", static_cast<unsigned>(value >> 32), static_cast<unsigned>(value));
        }
        break;
    case kTypeFloat:
        if (type->size == 4) {
            ReadValueBytes(*section, address, 4, bytes);
            // The assembled bits are copied into a float with memcpy, so the file's byte order is
            // applied before the bits are read as IEEE values.
            uint32_t raw = static_cast<uint32_t>(Assemble(bytes, 4));
            float value;
            std::memcpy(&value, &raw, sizeof value);
            output->Printf("%f", static_cast<double>(value));
        } else if (type->size == 8) {
            ReadValueBytes(*section, address, 8, bytes);
            uint64_t raw = Assemble(bytes, 8);
            double value;
            std::memcpy(&value, &raw, sizeof value);
            output->Printf("%g", value);
        } else if (type->size == 10 || type->size == 12 || type->size == 16) {
            output->Printf("size %d not supported for real", type->size);
        }
        break;
    case kTypeStruct:
    case kTypeClass:
    case kTypeUnion:
        PrintAggregate(address, type);
        break;
    default:
        break;
    }
}

void DataDumper::PrintAggregate(Address address, const Type *type)
{
    // The nesting cap, and the refusal of a type already in open_, keep a self-referential type or
    // a very deep one from recursing without end.
    if (!type || static_cast<int>(open_.size()) >= kMaxNesting ||
        std::find(open_.begin(), open_.end(), type) != open_.end())
        return;
    // PrintAggregate can also be called directly, so it refills the budget itself when it starts a
    // top-level value.
    if (open_.empty())
        budget_ = kMaxValues;
    open_.push_back(type);
    output->Append("{\n");
    // The budget is checked before each member. A wide struct stops once kMaxValues values have
    // printed, and its closing "};" still prints.
    for (int i = 0; i < type->members.Count() && budget_ > 0; ++i) {
        const Member *member = type->members.At(i);
        if (!member)
            continue;
        output->Append("  .");
        output->Append(member->name.Text());
        output->Append(" = ");
        // member->offset is a byte offset from the aggregate's start, so each member is read at
        // its own address.
        PrintValue(address + static_cast<int64_t>(member->offset), member->type);
        output->Append(",\n");
    }
    output->Append("};\n");
    // Popping on the way out lets the same type appear again in a sibling member; only a type
    // nested inside itself is refused.
    open_.pop_back();
}
