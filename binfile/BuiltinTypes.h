// The builtin C types every symbol table starts from; the declaration
// parser reads the same table.
#pragma once

#include <cstdint>

// One builtin integer (or void) type.
struct BuiltinTypeRow {
    const char *name;
    uint16_t size;    // bytes; 0 for void
    bool mayTakeInt;  // may be followed by "int" ("short int", "long int" ...)
};

// "void" .. "unsigned long long"; "long" is 4 bytes whatever the file's word size.
extern const BuiltinTypeRow kBuiltinTypes[];
extern const int kBuiltinTypeCount;
