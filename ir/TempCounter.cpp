// The global temporary counter.
#include "ir/TempCounter.h"

int gTempCounter = 0;
