// DwarfLocation: the storage Location of the current entry's DW_AT_location,
// and what it needs of the file's processor.
#pragma once

class DwarfReader;
class Location;

// A new Location for the current entry (the caller owns it), or none when
// the entry has neither DW_AT_location nor DW_AT_ranges.
Location *DwarfLocation(DwarfReader &reader);

// The stack-pointer register of DwarfCurrentFile's processor; 0 without one.
int DwarfStackPointerRegister();
// The pointer size of DwarfCurrentFile's processor; without a processor
// (or one that does not say), 8 in a 64-bit ELF file and 4 otherwise.
int DwarfPointerSize();
// Bytes of an address in the file being read: 8 for ELF64, else 4.
unsigned DwarfFileAddressSize();
