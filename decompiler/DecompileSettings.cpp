// Settings of the decompilation commands.
#include "decompiler/DecompileSettings.h"

int32_t gOptLevel = 9;
