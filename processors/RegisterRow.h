// RegisterRow: one row of a processor's static register table, and the one
// fill that turns such a table into the processor's registers.
#pragma once

#include <cstdint>

#include "foundation/GrowableArray.h"

class Register;

// One register of a table; its number is its row.
struct RegisterRow {
    const char *name;
    uint16_t width;   // bits
    uint32_t flags;   // RegisterFlags
};

// Makes `store[i]` the register of `rows[i]` for each of the `count` rows
// (number = row, mask = 1 << (row % 64), kind 3 for a floating-point
// register and 2 otherwise, no alias) and appends it to `list`. A list that
// already starts with the store's first register holds them and is left as
// it is, so filling a processor's own list twice adds nothing. False when
// the list cannot grow (the registers appended so far stay).
bool FillRegisters(GrowableArray<Register *> &list, const RegisterRow *rows, int count, Register *store);
