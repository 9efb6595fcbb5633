// Condition-code letters of ARM instructions.
#include "processors/arm/ARMConditionTable.h"

const char kARMConditionLetters[33] = "EQNECSCCMIPLVSVCHILSGELTGTLEALNV";
