// PeNames: the name tables of the PE dumps: machines, subsystems, file and
// DLL characteristics and base relocation types.
#pragma once

#include <cstdint>

#include "foundation/String.h"

// One row of a code table: {code, name}.
struct PeCodeName {
    uint32_t code;
    const char *name;
};

// One row of a flag table: {bit, name}.
struct PeFlagName {
    uint32_t bit;
    const char *name;
};

// Name of a COFF machine word ("I386", "AMD64" ...); "?" when unknown.
const char *PeMachineName(uint32_t machine);
// Name of an optional-header subsystem ("WINDOWS_CUI" ...); "?" when unknown.
const char *PeSubsystemName(uint32_t subsystem);
// Name of a base relocation type ("HIGHLOW", "DIR64" ...); "?" when unknown.
const char *PeRelocationTypeName(uint32_t type);
// The names of the file-header characteristics set in `value`, in table
// order, joined by "|".
String PeCharacteristicsNames(uint32_t value);
// The same for the optional header's DLL characteristics.
String PeDllCharacteristicsNames(uint32_t value);
