// Floating-point values known while the procedure is analysed: an integer
// constant that the code moves or combines as a floating-point value, and a
// read of a constant from read-only data (a constant-pool entry), become
// floating-point constants, so that they print as the value the machine
// computes with (9100.5, not 0x40c1c64000000000 or *0x00400270).
#pragma once

#include <cstdint>

class BinaryFile;
class ExprNode;
class Proc;

// The bytes of a floating-point format of `size` bytes (4 or 8) as its
// value, the file's byte order already applied.
double FloatFromBits(uint64_t bits, int size);

// Whether an integer constant reinterpreted as a floating-point value of
// `size` bytes is one a program would write: zero, or a normal number
// that few decimal digits give back (12, or 6 for a float).
bool PlausibleFloatBits(uint64_t bits, int size);

// The `size` bytes at `address` when the address lies in a mapped section
// that is neither writable nor zero-filled, read in the file's byte order;
// false otherwise.
bool ReadOnlyBits(BinaryFile *file, uint64_t address, int size, uint64_t &bits);

// Rewrites every expression of the procedure (after the type analysis):
// beside a floating-point operand (a node typed float or double, or a
// floating-point register) of an assignment, an arithmetic operation or a
// comparison, an integer constant of a plausible bit pattern and a read
// from read-only data of the same width become floating-point constants;
// so does a read from read-only data that is typed floating point itself.
void FoldFloatConstants(Proc &proc);
