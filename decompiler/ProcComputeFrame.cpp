// Single-assignment values: constants and import pointers held by
// temporaries written once go into their uses.
#include "decompiler/Proc.h"

bool Proc::ComputeFrame()
{
    return false;
}
