// Builders of the DWARF reader. For now they keep only the tree of entries
// right: the entries that have children are opened with no data, so the
// stack of open entries is what the symbol and type builders will see.
// Entering modules, types, functions and variables into the symbol table of
// DwarfCurrentFile replaces these bodies.
#include "binfile/dwarf/DwarfBuilders.h"

#include "binfile/dwarf/DwarfReader.h"

namespace {
// Opens the current entry with no data when its abbreviation has children.
void OpenWhenChildren(DwarfReader &reader)
{
    if (!reader.noChildren)
        reader.OpenEntry(nullptr);
}
}

void DwarfOnCompileUnit(DwarfReader &) {}
void DwarfOnBaseType(DwarfReader &) {}
void DwarfOnPointerType(DwarfReader &) {}
void DwarfOnStructType(DwarfReader &reader) { OpenWhenChildren(reader); }
void DwarfOnUnionType(DwarfReader &reader) { OpenWhenChildren(reader); }
void DwarfOnEnumType(DwarfReader &reader) { OpenWhenChildren(reader); }
void DwarfOnTypedef(DwarfReader &) {}
void DwarfOnConstType(DwarfReader &) {}
void DwarfOnArrayType(DwarfReader &reader) { OpenWhenChildren(reader); }
void DwarfOnSubrange(DwarfReader &) {}
void DwarfOnMember(DwarfReader &) {}
void DwarfOnEnumerator(DwarfReader &) {}
void DwarfOnInheritance(DwarfReader &) {}
void DwarfOnSubprogram(DwarfReader &reader) { OpenWhenChildren(reader); }
void DwarfOnVariable(DwarfReader &) {}
void DwarfOnFormalParameter(DwarfReader &) {}
void DwarfEndUnit(DwarfReader &) {}
