// DataDumper: prints a variable of an executable file as a C-like
// initialiser, reading its value from the file through its type.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Address.h"

class BinaryFile;
class Section;
class TStream;
class Type;
class Variable;

// Writes into an output sink from one file; owns neither. Values are read
// in the file's byte order; bytes that the file does not hold for the
// address (zero-fill sections, the part of a value past its section's file
// bytes or past the end of the file) read as 0.
class DataDumper {
public:
    // Struct values nest at most this deep; deeper members print no value.
    static constexpr int kMaxNesting = 16;
    // Values one top-level value prints at most; members past the budget
    // are left out, so that wide nested types cannot print without end.
    static constexpr int kMaxValues = 4096;

    DataDumper(TStream &output, BinaryFile &file) : output(&output), file(&file) {}
    virtual ~DataDumper() {}
    DataDumper(const DataDumper &) = delete;
    DataDumper &operator=(const DataDumper &) = delete;

    // "TYPE NAME = VALUE;\n" (the type in full form when `full`); nothing
    // for a variable without a type.
    void PrintItem(const Variable &variable, bool full);
    // The value of the type at the address:
    //   integer 1, 2, 4     "0x%02x", "0x%04x", "0x%08x"
    //   integer 8           "0x" and the high and low halves as "%08x"
    //   floating point 4, 8 "%f", "%g"; 10, 12, 16 "size %d not supported for real"
    //   struct, class, union PrintAggregate
    //   other kinds and sizes, no type: nothing
    // "Not in a section!" when no section of the file holds the address.
    void PrintValue(Address address, const Type *type);
    // "{\n", "  .NAME = VALUE,\n" per member, "};\n". A type that is already
    // being printed (a cyclic type graph) or one nested too deep prints
    // nothing.
    void PrintAggregate(Address address, const Type *type);

    TStream *output;  // not owned
    BinaryFile *file; // not owned

private:
    // Reads `count` bytes (at most 8) of the value at the address in the
    // section into `bytes`, zeros where the file holds none.
    void ReadValueBytes(const Section &section, Address address, int count, uint8_t *bytes);
    // The `count` bytes as an unsigned number in the file's byte order.
    uint64_t Assemble(const uint8_t *bytes, int count) const;

    std::vector<const Type *> open_; // aggregates being printed, outermost first
    int budget_ = 0;                 // values left for the current top-level value
};
