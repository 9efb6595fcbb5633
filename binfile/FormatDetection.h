// Format detection: the format probes, asked in a fixed order, and the
// reader built for the first that recognises a file; safe look-up of the
// files an executable names (shared libraries, program databases).
#pragma once

#include "foundation/String.h"

class BinaryFile;
class Project;

// One format probe and the reader it builds. A row whose probe is none
// stands for a reader not in the engine yet: it answers no.
struct FormatProbe {
    const char *format;                      // for tests and traces
    bool (*probe)(BinaryFile &probeFile);    // looks at the opened probe object
    BinaryFile *(*create)(const char *path, Project *project); // the reader, keeping the project
};

// Number of probes, and the probes in the order they are asked: PE, ELF,
// Mach-O, DJGPP, COFF. The order matters where formats overlap: a PE file
// begins with the DOS stub the DJGPP probe accepts, and a bare Intel 386
// COFF file that passes the PE probe is read by the PE reader.
constexpr int kFormatProbeCount = 5;
extern const FormatProbe kFormatProbes[kFormatProbeCount];

// Builds and opens the reader of the first probe that recognises the file
// at `path` and stores `project` in it; none when no probe does (or the
// path is not a regular file). The caller owns the reader.
BinaryFile *OpenBinaryFile(const char *path, Project *project);

// True when `path` names a regular file (not a directory, FIFO or device).
bool IsRegularFile(const char *path);

// The last component of a path a file names: the text after the last '/',
// '\\' or ':'.
const char *BareFileName(const char *path);

// Where a file that `mainPath` names (a shared library, a program
// database) is looked for: its bare file name in the directory of the main
// file, matched exactly, else without regard to case. True, with the path
// in `out`, when that names a regular file.
bool FindFileBeside(const char *mainPath, const char *name, String &out);
