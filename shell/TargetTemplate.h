// TargetTemplate: the contents of a target environment file (".zse"): the
// signature and type declaration files of one platform.
#pragma once

#include "foundation/GrowableArray.h"
#include "foundation/String.h"

// What one target environment file says about a platform. The name, cpu
// and os texts are kept but nothing reads them.
class TargetTemplate {
public:
    TargetTemplate() = default;
    TargetTemplate(const TargetTemplate &) = delete;
    TargetTemplate &operator=(const TargetTemplate &) = delete;
    // Deletes the type-file paths, then the signature-file paths, each from
    // the last to the first.
    virtual ~TargetTemplate();

    String name;
    String cpu;
    String os;
    GrowableArray<String *> signatureFiles; // owned full paths, in file order
    GrowableArray<String *> typeFiles;      // owned full paths, in file order
};

// True when a file name taken from a target environment or project file
// stays inside the directory it is joined to: no ".." component, no drive
// letter and no backslash. A leading "/" is allowed, as the name is always
// joined behind a directory and "/".
bool IsContainedFileName(const char *name);
