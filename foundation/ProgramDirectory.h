// The program directory: "." or the value of the environment variable
// ZAVBINDIR; the support and output directories are derived from it.
#pragma once

#include "foundation/String.h"

// The program directory, empty until InitProgramDirectory runs.
extern String gProgramDir;

// Keeps the program's arguments and sets gProgramDir to ZAVBINDIR when it
// is set (exactly as given), else to ".".
void InitProgramDirectory(int count, char **vector);
