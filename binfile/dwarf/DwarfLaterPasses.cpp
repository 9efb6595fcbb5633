// Hook points of the passes that read the other DWARF sections: line-number
// programs (.debug_line), location expressions and lists (.debug_loc),
// address ranges (.debug_aranges), call-frame information (.debug_frame or
// .eh_frame) and macro information (.debug_macinfo). Until they are read,
// these read nothing: units yield no line records, every location is
// undetermined and no frame base comes from a location list.
#include "binfile/dwarf/DwarfReader.h"

// Header only: the unit's file-name table; otherwise the whole program.
void DwarfReader::ReadLineProgram(bool) {}

// Releases the unit's file-name table and line rows.
void DwarfReader::ReleaseUnitLines() {}

// Evaluates the attribute value just read (block buffer and length, form, value).
DwarfEvalEntry DwarfReader::EvaluateLocation()
{
    DwarfEvalEntry result = {};
    result.kind = kEvalUndetermined;
    return result;
}

// Looks a location list up by its .debug_loc offset.
bool DwarfReader::FindLocList(uint64_t, DwarfLocListEntry *, uint32_t *)
{
    return false;
}

// Reads .debug_loc into the section table's location-list table.
void DwarfReader::ReadLocLists() {}

void DwarfReader::ReadAranges() {}

void DwarfReader::ReadFrameInfo() {}

// Macro information at a .debug_macinfo offset.
void DwarfReader::ReadMacInfo(uint64_t) {}
