// Module and SourceFile: a compile unit or object module of a file, and
// the source files it is built from, each with its line table.
#pragma once

#include "binfile/LineTable.h"
#include "foundation/GrowableArray.h"
#include "foundation/String.h"

class BinaryFile;
class Module;

// One source file of a module.
class SourceFile {
public:
    SourceFile(Module *module, const char *path) : module(module), path(path) {}

    Module *module = nullptr; // the owner
    String path;
    LineTable lines;
};

// One compile unit or object module. Owns its source files.
class Module {
public:
    Module(BinaryFile *owner, const char *name) : owner(owner), name(name) {}
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    ~Module();

    // Makes a source file of this module and appends it.
    SourceFile *AddSourceFile(const char *path);
    // The first source file whose path is exactly `path`.
    SourceFile *Find(const char *path) const;

    BinaryFile *owner = nullptr; // not owned
    String name;
    GrowableArray<SourceFile *> files; // owned
};
