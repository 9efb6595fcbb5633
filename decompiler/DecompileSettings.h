// Settings of the decompilation commands that outlive one command: the
// optimisation level that "zav", "decompile" and the graphical program's
// options dialog share, and the switches of the comments printed before a
// procedure.
#pragma once

#include <cstdint>

// The optimisation level of every later decompilation; 9 at start.
// Written by "set-opt-level", the "-O" option of "zav" and "decompile",
// and the options dialog of the graphical program.
extern int32_t gOptLevel;
// The header comments (callers, callees, blocks) before each procedure
// ("zav -v p"; cleared by the next "zav" or "proc-range").
extern uint8_t gShowProcHeader;
// The frame-usage report before each procedure ("zav -v f"; never
// cleared).
extern uint8_t gShowFrameReport;
