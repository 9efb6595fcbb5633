// Builders: what the DWARF reader makes of each kind of entry once its
// attributes are in the attribute record: modules, types, members,
// functions, variables and parameters in the symbol table of
// DwarfCurrentFile. A builder of a tag whose entries have children opens
// the entry (DwarfReader::OpenEntry) with what it made.
#pragma once

class DwarfReader;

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

// End of a unit: sorts the line tables of the current module and forgets it.
void DwarfEndUnit(DwarfReader &reader);
