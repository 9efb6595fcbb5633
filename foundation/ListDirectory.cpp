// Directory listing over POSIX opendir/readdir.
#include "foundation/ListDirectory.h"

#include <dirent.h>

bool ListDirectory(const char *path, GrowableArray<String *> &names)
{
    DIR *dir = path ? opendir(path) : nullptr;
    if (!dir)
        return false;
    while (const dirent *entry = readdir(dir)) {
        String *name = new String(entry->d_name);
        if (!names.Append(name))
            delete name; // "out of memory" reported
    }
    closedir(dir);
    return true;
}
