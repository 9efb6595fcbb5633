// Opening files by name only when they are regular files: a FIFO, device,
// socket or directory named where the program reads or writes a file is
// refused at once instead of blocking the open, never ending, or writing
// into something that is not a file.
#pragma once

#include <cstdio>

// How OpenRegularFile fared.
enum class FileOpenResult {
    Opened,     // a regular file, now open
    Missing,    // could not be opened (absent, no permission, no name...)
    NotRegular, // exists but is a FIFO, device, socket or directory
};

// Opens `path` with a standard I/O mode: "r" or "rb" read an existing file;
// "w" or "wb" create or empty one; "a" or "ab" create one or append to it.
// The open itself never waits, and the type is checked on the open file,
// so the path cannot be swapped between check and use; nothing is emptied
// before the check. With `followLinks` false a symbolic link as the last
// component is refused (for fixed names in shared directories). The result
// is written to `result` when given.
FILE *OpenRegularFile(const char *path, const char *mode, FileOpenResult *result = nullptr,
                      bool followLinks = true);

// True when `path` exists and is not a regular file (a FIFO, device,
// socket or directory); false when it is one or does not exist.
bool IsSpecialFile(const char *path);
