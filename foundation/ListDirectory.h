// Listing the entry names of a directory.
#pragma once

#include "foundation/GrowableArray.h"
#include "foundation/String.h"

// Appends every entry name of `path`, in the order the system gives them
// ("." and ".." included), to `names` as new Strings owned by the caller.
// False when the directory cannot be opened.
bool ListDirectory(const char *path, GrowableArray<String *> &names);
