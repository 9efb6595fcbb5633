// The name tables of the PE dumps.
#include "binfile/PeNames.h"

#include <cstddef>

namespace {

// Looked up by exact match. Machine word 0 has its own row and gives "UNKNOWN", while a word with
// no row, such as 0x1234, gives "?".
const PeCodeName kMachines[] = {
    {0, "UNKNOWN"},      {0x1D3, "AM33"},     {0x8664, "AMD64"},      {0x1C0, "ARM"},
    {0xEBC, "EBC"},      {0x14C, "I386"},     {0x200, "IA64"},        {0x9041, "M32R"},
    {0x266, "MIPS16"},   {0x366, "MIPSFPU"},  {0x466, "MIPSFPU16"},   {0x1F0, "POWERPC"},
    {0x1F1, "POWERPCFP"}, {0x166, "R4000"},   {0x1A2, "SH3"},         {0x1A3, "SH3DSP"},
    {0x1A6, "SH4"},      {0x1A8, "SH5"},      {0x1C2, "THUMB"},       {0x169, "WCEMIPSV2"},
};

// Codes 4, 5, 6 and 8 have no row, so PeSubsystemName(5) gives "?" rather than a name.
const PeCodeName kSubsystems[] = {
    {0, "UNKNOWN"},          {1, "NATIVE"},  {2, "WINDOWS_GUI"},
    {3, "WINDOWS_CUI"},      {7, "POSIX_CUI"}, {9, "WINDOWS_CE_GUI"},
    {10, "EFI_APPLICATION"}, {11, "EFI_BOOT_SERVICE_DRIVER"}, {12, "EFI_RUNTIME_DRIVER"},
    {13, "EFI_ROM"},         {14, "XBOX"},
};

// Types 6, 7 and 8 have no row and fall to "?".
const PeCodeName kRelocationTypes[] = {
    {0, "ABSOLUTE"}, {1, "HIGH"},         {2, "LOW"},             {3, "HIGHLOW"},
    {4, "HIGHADJ"},  {5, "MIPS_JMPADDR"}, {9, "MIPS_JMPADDR16"},  {10, "DIR64"},
};

// Bit 0x40 has no row, so Flags drops it without a trace when it is set.
const PeFlagName kCharacteristics[] = {
    {0x1, "RELOCS_STRIPPED"},         {0x2, "EXECUTABLE_IMAGE"},   {0x4, "LINE_NUMS_STRIPPED"},
    {0x8, "LOCAL_SYMS_STRIPPED"},     {0x10, "AGGRESSIVE_WS_TRIM"}, {0x20, "LARGE_ADDRESS_AWARE"},
    {0x80, "BYTES_REVERSED_LO"},      {0x100, "32BIT_MACHINE"},    {0x200, "DEBUG_STRIPPED"},
    {0x400, "REMOVABLE_RUN_FROM_SWAP"}, {0x800, "NET_RUN_FROM_SWAP"}, {0x1000, "SYSTEM"},
    {0x2000, "DLL"},                  {0x4000, "UP_SYSTEM_ONLY"},  {0x8000, "BYTES_REVERSED_HI"},
};

const PeFlagName kDllCharacteristics[] = {
    {0x40, "DYNAMIC_BASE"}, {0x80, "FORCE_INTEGRITY"}, {0x100, "NX_COMPATIBLE"}, {0x200, "NO_ISOLATION"},
    {0x400, "NO_SEH"},      {0x800, "NO_BIND"},        {0x2000, "WDM_DRIVER"},   {0x8000, "TERMINAL_SERVER_AWARE"},
};

// Scans the rows in order and returns the name of the first row whose code equals `code`. The
// returned pointers are string literals, so callers may keep them.
template <size_t N> const char *Lookup(const PeCodeName (&table)[N], uint32_t code)
{
    for (const PeCodeName &row : table)
        if (row.code == code)
            return row.name;
    return "?";
}

// Adds the name of each row whose bit is set in `value`, in table order. Bits without a row are
// ignored, so 0 or an unnamed bit gives an empty String. For example, 0x2002 gives
// "EXECUTABLE_IMAGE|DLL", because the 0x2 row comes before the 0x2000 row.
template <size_t N> String Flags(const PeFlagName (&table)[N], uint32_t value)
{
    String names;
    bool first = true;
    for (const PeFlagName &row : table) {
        if (!(value & row.bit))
            continue;
        // The separator goes only before the second and later names, so the result never starts or
        // ends with "|".
        if (!first)
            names.Append("|");
        names.Append(row.name);
        first = false;
    }
    return names;
}

} // namespace

const char *PeMachineName(uint32_t machine) { return Lookup(kMachines, machine); }

const char *PeSubsystemName(uint32_t subsystem) { return Lookup(kSubsystems, subsystem); }

const char *PeRelocationTypeName(uint32_t type) { return Lookup(kRelocationTypes, type); }

String PeCharacteristicsNames(uint32_t value) { return Flags(kCharacteristics, value); }

String PeDllCharacteristicsNames(uint32_t value) { return Flags(kDllCharacteristics, value); }
