// StringBytes: the bytes a string of the program is taken to be made of,
// for the strings the analysis finds and those the decompiler names.
#pragma once

#include <cstdint>

// A character of a string: printable ASCII, tab, line feed or carriage
// return.
inline bool IsStringByte(uint8_t b) { return b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 126); }
