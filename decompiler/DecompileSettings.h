// Settings of the decompilation commands that outlive one command: the
// optimisation level that "zav", "decompile" and the graphical program's
// options dialog share.
#pragma once

#include <cstdint>

// The optimisation level of every later decompilation; 9 at start.
// Written by "set-opt-level", the "-O" option of "zav" and "decompile",
// and the options dialog of the graphical program.
extern int32_t gOptLevel;
