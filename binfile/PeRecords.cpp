// The fixed tables of the PE records: data directories and debug types.
#include "binfile/PeRecords.h"

// Row i describes data directory i, so the order must match the directory indices (kPeDirDebug = 6
// is "Debug Table Index"). The value 0x10 in extraFlags is kSectInfo.
const PeDirectoryRow kPeDirectoryRows[kPeDirectoryCount] = {
    {"Export Table", "pe-dump -e", 0x10},
    {"Import Table", "pe-dump -i", 0x10},
    {"Resource Table", "pe-dump -r", 0x10},
    {"Exception Table", "pe-dump -x", 0},
    {"Certificate Table", "pe-dump -c", 0x10},
    {"Base Relocation Table", "pe-dump -b", 0},
    {"Debug Table Index", "pe-dump -d", 0x10},
    {"Architecture Index", "pe-dump -a", 0},
    {"Global Pointer Index", "pe-dump -g", 0},
    {"TLS Table", "pe-dump -l", 0},
    {"Load Config Table", "pe-dump -f", 0x10},
    {"Bound Import Index", "pe-dump -u", 0},
    {"IAT Index", "pe-dump -I", 0x10},
    {"Delay Import Descriptor", "pe-dump -D", 0},
    {"CLR Runtime Header", "pe-dump -C", 0},
};

namespace {
// Debug directory entry types by number.
const char *const kDebugTypeNames[] = {
    "UNKNOWN", "COFF",          "CODEVIEW", "FPO",     "MISC",       "EXCEPTION",
    "FIXUP",   "OMAP_TO_SRC",   "OMAP_FROM_SRC", "BORLAND", "RESERVED10", "CLSID",
};
} // namespace

// Uses the type number directly as an index into the table. Types 0 to 11 have names, so
// kDebugTypeCodeView (2) gives "CODEVIEW", and 12 or above gives "?".
const char *CodeName(uint32_t type)
{
    if (type < sizeof(kDebugTypeNames) / sizeof(kDebugTypeNames[0]))
        return kDebugTypeNames[type];
    return "?";
}
