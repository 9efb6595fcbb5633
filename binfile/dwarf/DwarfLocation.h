// DwarfLocation: the storage Location of the current entry's DW_AT_location,
// and what it needs of the file's processor.
#pragma once

#include <cstdint>

class DwarfReader;
class Location;

// A new Location for the current entry (the caller owns it), or none when
// the entry has neither DW_AT_location nor DW_AT_ranges.
Location *DwarfLocation(DwarfReader &reader);

// The stack-pointer register of DwarfCurrentFile's processor; 0 without one.
int DwarfStackPointerRegister();
// The register of DwarfCurrentFile's processor that a DWARF register number
// names; -1 without a processor or when it has no such register.
int DwarfProcessorRegister(uint64_t dwarfNumber);
// Bytes of that register (its width / 8); 0 when the processor lacks it.
uint8_t DwarfRegisterSize(int reg);
// The pointer size of DwarfCurrentFile's processor; without a processor
// (or one that does not say), 8 in a 64-bit ELF file and 4 otherwise.
int DwarfPointerSize();
// Where processor register `reg` points after a standard prologue, counted
// from the stack pointer at the function's entry, when it is the frame
// pointer of a processor whose calls push the return address: the frame
// pointer is pushed right below it and then set to the stack pointer, so
// it lies one pointer size below. False for any other register or
// processor (their frame registers lie wherever the frame's size puts
// them).
bool DwarfFramePointerAtEntry(int reg, int64_t &offset);
// Bytes of an address in the file being read: 8 for ELF64, else 4.
unsigned DwarfFileAddressSize();
