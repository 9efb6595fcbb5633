// The printing switches, off at start-up.
#include "ir/PrintSwitches.h"

uint8_t gShowLiveness = 0;
uint8_t gStatementAddresses = 0;
uint8_t gShowBlocks = 0;
uint8_t gBlockLabels = 0;
uint8_t gListOrder = 0;
