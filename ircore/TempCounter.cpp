// The global temporary counter.
#include "ircore/TempCounter.h"

int gTempCounter = 0;
