// The storage places of a variable.
#pragma once

#include "binfile/Symbol.h"
#include "ircore/Location.h"

// The first storage place of a variable; none for no variable, or one
// without a place.
inline Location *FirstLocation(const Variable *variable)
{
    const VarLocation *first = variable && !variable->locations.IsEmpty() ? variable->locations.At(0) : nullptr;
    return first ? first->location : nullptr;
}
