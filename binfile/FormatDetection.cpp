// Format detection and the look-up of the files an executable names.
#include "binfile/FormatDetection.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "binfile/BinaryFile.h"
#include "binfile/COFFFile.h"
#include "binfile/DJGPPFile.h"
#include "binfile/ELFFile.h"
#include "binfile/MacFile.h"
#include "binfile/PECoffFile.h"
#include "foundation/GrowableArray.h"
#include "foundation/ListDirectory.h"

namespace {

// Builds a reader of type T for the path, keeping the project.
template <typename T>
BinaryFile *Create(const char *path, Project *project)
{
    T *reader = new T(path);
    reader->project = project;
    return reader;
}

} // namespace

const FormatProbe kFormatProbes[kFormatProbeCount] = {
    {"PE", PECoffFile::Probe, Create<PECoffFile>},
    {"ELF", ELFFile::Probe, Create<ELFFile>},
    {"Mach-O", MacFile::Probe, Create<MacFile>},
    {"DJGPP", DJGPPFile::Probe, Create<DJGPPFile>},
    {"COFF", COFFFile::Probe, Create<COFFFile>},
};

BinaryFile *OpenBinaryFile(const char *path, Project *project)
{
    // A FIFO or device would block or never end; a directory has no bytes.
    if (!path || !IsRegularFile(path))
        return nullptr;
    BinaryFile *probeFile = new BinaryFile(path);
    for (int row = 0; row < kFormatProbeCount; ++row) {
        const FormatProbe &probe = kFormatProbes[row];
        if (!probe.probe || !probe.create || !probe.probe(*probeFile))
            continue;
        delete probeFile;
        BinaryFile *reader = probe.create(path, project);
        reader->Open(); // a reader that cannot read its headers stays empty
        return reader;
    }
    delete probeFile;
    return nullptr;
}

bool IsRegularFile(const char *path)
{
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

const char *BareFileName(const char *path)
{
    const char *bare = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            bare = p + 1;
    return bare;
}

bool FindFileBeside(const char *mainPath, const char *name, String &out)
{
    if (!mainPath || !name)
        return false;
    const char *bare = BareFileName(name);
    if (!*bare || strcmp(bare, ".") == 0 || strcmp(bare, "..") == 0)
        return false;
    // The directory of the main file, with its trailing '/'.
    String directory(mainPath);
    const char *slash = strrchr(mainPath, '/');
    directory.Truncate(slash ? static_cast<int>(slash - mainPath) + 1 : 0);

    out = directory.Text();
    out.Append(bare);
    if (IsRegularFile(out.Text()))
        return true;

    // Windows names its libraries without regard to case.
    GrowableArray<String *> names;
    bool found = false;
    if (ListDirectory(directory.IsEmpty() ? "." : directory.Text(), names)) {
        for (int i = 0; i < names.Count() && !found; ++i) {
            if (strcasecmp(names.At(i)->Text(), bare) != 0)
                continue;
            out = directory.Text();
            out.Append(names.At(i)->Text());
            found = IsRegularFile(out.Text());
        }
    }
    for (int i = 0; i < names.Count(); ++i)
        delete names.At(i);
    return found;
}
