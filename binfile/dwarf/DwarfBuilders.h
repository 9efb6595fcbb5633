// Builders: what the DWARF reader makes of each kind of entry once its
// attributes are in the attribute record: modules, types, members,
// functions, variables and parameters in the symbol table of
// DwarfCurrentFile. A builder of a tag whose entries have children opens
// the entry (DwarfReader::OpenEntry) with what it made.
#pragma once

#include <cstdint>

class DwarfReader;
class Module;
class Type;

void DwarfOnCompileUnit(DwarfReader &reader);
void DwarfOnBaseType(DwarfReader &reader);
void DwarfOnPointerType(DwarfReader &reader);
void DwarfOnStructType(DwarfReader &reader);
void DwarfOnUnionType(DwarfReader &reader);
void DwarfOnEnumType(DwarfReader &reader);
void DwarfOnTypedef(DwarfReader &reader);
void DwarfOnConstType(DwarfReader &reader);
void DwarfOnArrayType(DwarfReader &reader);
void DwarfOnSubrange(DwarfReader &reader);
void DwarfOnMember(DwarfReader &reader);
void DwarfOnEnumerator(DwarfReader &reader);
void DwarfOnInheritance(DwarfReader &reader);
void DwarfOnSubprogram(DwarfReader &reader);
void DwarfOnVariable(DwarfReader &reader);
void DwarfOnFormalParameter(DwarfReader &reader);

// One sorted row of a line-number program (the reader's line registers):
// a line record in the line table of the row's source file.
void DwarfOnLineRow(DwarfReader &reader);
// End of a unit: sorts the line tables of the current module and forgets it.
void DwarfEndUnit(DwarfReader &reader);
// End of a file's reading (also when it is abandoned): lets the symbol
// table re-index the types the builders named after creating them.
void DwarfEndFile(DwarfReader &reader);

// The type whose id is the .debug_info offset, made empty (kind 0, no name,
// size 0) and entered when there is none yet; none without a current file
// or for an offset no id can hold.
Type *DwarfTypeAt(uint64_t offset);
// DwarfTypeAt (DW_AT_type) of the current entry, none without DW_AT_type.
Type *DwarfTypeOf(DwarfReader &reader);

// Builder state, one set per process.
extern Module *DwarfCurrentModule;       // the module of the unit being read
extern int32_t DwarfCurrentLanguage;     // DW_AT_language of the unit, -1 without one
extern uint32_t DwarfUnnamedModuleCount; // numbers MODULE_%d; never reset
extern uint32_t DwarfUnnamedMemberCount; // numbers field_%d; reset per type
