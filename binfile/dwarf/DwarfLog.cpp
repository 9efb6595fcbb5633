// The DWARF reader's dump log.
#include "binfile/dwarf/DwarfLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "binfile/dwarf/DwarfMain.h"

namespace {
FILE *gDwarfLogFile;
const char kDwarfLogPath[] = "/tmp/d2.out";
std::string &LogPath()
{
    static std::string path = kDwarfLogPath;
    return path;
}

// Opens the log for writing, truncated. The path lies in a directory
// anyone may write to: a symbolic link planted there is not followed.
FILE *OpenLog()
{
    int fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "w");
    if (!f)
        close(fd);
    return f;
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
