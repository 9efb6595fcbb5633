// Settings of the decompilation commands.
#include "decompiler/DecompileSettings.h"

int32_t gOptLevel = 9;
uint8_t gShowProcHeader = 0;
uint8_t gShowFrameReport = 0;
