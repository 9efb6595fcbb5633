// The DWARF reader's dump log.
#include "binfile/dwarf/DwarfLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "binfile/dwarf/DwarfMain.h"
#include "foundation/RegularFile.h"

namespace {
FILE *gDwarfLogFile;
const char kDwarfLogPath[] = "/tmp/d2.out";
std::string &LogPath()
{
    static std::string path = kDwarfLogPath;
    return path;
}

// Opens the log for writing, emptied. The path lies in a directory anyone
// may write to: a symbolic link, FIFO or device planted there is refused.
FILE *OpenLog()
{
    return OpenRegularFile(LogPath().c_str(), "w", nullptr, false);
}
} // namespace

void DwarfLog(const char *format, ...)
{
    if (!DwarfDumpSwitch)
        return;
    if (!gDwarfLogFile)
        gDwarfLogFile = OpenLog();
    if (!gDwarfLogFile)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(gDwarfLogFile, format, args);
    va_end(args);
}

void DwarfLogClose()
{
    if (gDwarfLogFile) {
        fclose(gDwarfLogFile);
        gDwarfLogFile = nullptr;
    }
}

void DwarfLogSetPath(const char *path)
{
    DwarfLogClose();
    LogPath() = path ? path : kDwarfLogPath;
}
