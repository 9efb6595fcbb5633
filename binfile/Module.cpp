// Module: its source files.
#include "binfile/Module.h"

Module::~Module()
{
    // The line records belong to no table; they go with their source file.
    for (SourceFile *f : files)
        if (f)
            f->lines.all.DeleteAll();
    files.DeleteAll();
}

SourceFile *Module::AddSourceFile(const char *path)
{
    SourceFile *f = new SourceFile(this, path);
    if (!files.Append(f)) {
        delete f;
        return nullptr;
    }
    return f;
}

SourceFile *Module::Find(const char *path) const
{
    for (SourceFile *f : files)
        if (f && f->path == (path ? path : ""))
            return f;
    return nullptr;
}
