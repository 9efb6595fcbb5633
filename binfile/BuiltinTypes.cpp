// The builtin type table.
#include "binfile/BuiltinTypes.h"

// Rows run from "void" to "unsigned long long". The plain, signed and unsigned spellings of each
// width share one size and one mayTakeInt value.
const BuiltinTypeRow kBuiltinTypes[] = {
    {"void", 0, false},
    {"char", 1, false},
    {"signed char", 1, false},
    {"unsigned char", 1, false},
    {"short", 2, true},
    {"signed short", 2, true},
    {"unsigned short", 2, true},
    {"int", 4, false},
    {"signed int", 4, false},
    {"unsigned int", 4, false},
    {"long", 4, true},
    {"signed long", 4, true},
    {"unsigned long", 4, true},
    {"long long", 8, true},
    {"signed long long", 8, true},
    {"unsigned long long", 8, true},
};

// Counted from the array's byte size, so a row added to the table is counted with no other change.
const int kBuiltinTypeCount = sizeof(kBuiltinTypes) / sizeof(kBuiltinTypes[0]);
