// ViewCast: the safe way for a command to use view operations on the
// workspace's output, which may be a plain stream (the console's String,
// a socket stream, the discarding sink of a line without a caller).
#pragma once

#include "foundation/TStream.h"

// The output as a view of type V (TextView, HyperTextView, ListView, ...),
// or none when it is not one: view operations on a plain stream are then
// skipped by the caller.
template <typename V>
V *ViewCast(TStream *output)
{
    return dynamic_cast<V *>(output);
}
