// Hook points of the passes that read the other DWARF sections: line-number
// programs (.debug_line), address ranges (.debug_aranges), call-frame
// information (.debug_frame or .eh_frame) and macro information
// (.debug_macinfo). Until they are read, these read nothing: units yield no
// line records and no file names. (Location expressions and lists live in
// DwarfLocation.cpp and DwarfLocLists.cpp.)
#include "binfile/dwarf/DwarfReader.h"

// Header only: the unit's file-name table; otherwise the whole program.
void DwarfReader::ReadLineProgram(bool) {}

// Releases the unit's file-name table and line rows.
void DwarfReader::ReleaseUnitLines() {}

void DwarfReader::ReadAranges() {}

void DwarfReader::ReadFrameInfo() {}

// Macro information at a .debug_macinfo offset.
void DwarfReader::ReadMacInfo(uint64_t) {}
