// DwarfRelocations: the debug sections of a relocatable ELF object read with
// their relocations applied. In an object, the references from one section
// into another (string offsets, line-program offsets, code addresses) are
// only complete once the relocations against them are applied: with RELA
// relocations the section itself holds zeros there.
#pragma once

#include <cstdint>
#include <cstdio>

#include "binfile/dwarf/ByteStream.h"

struct DwarfSectionTable;

// Applies the REL and RELA relocations aimed at every debug section the
// reader reads (those of the table and .debug_loc) to copies of those
// sections, kept in table.relocated. The header and section list are those
// DwarfMain read. Returns false when a relocation type of the processor is
// not known here: the object's debug information must then stay unread (a
// line in the trace log says why). Relocations that point outside their
// section or name a symbol outside the symbol table are left out.
bool DwarfApplyRelocations(DwarfSectionTable &table, FILE *file, uint64_t fileSize);

// A stream over one section: over the relocated copy when there is one,
// else over the file.
ByteStream *DwarfOpenSectionStream(const DwarfSectionTable &table, FILE *file, int32_t index, uint64_t offset,
                                   uint64_t size, ByteStream::ErrorCallback onError);

// Index of the location-list section: an exact ".debug_loc" first, else the
// first whose name begins with it; -1 when there is none.
int DwarfFindLocSection();
