// The DWARF reader's dump log.
#include "binfile/dwarf/DwarfLog.h"

#include <cstdarg>
#include <cstdio>

#include "binfile/dwarf/DwarfMain.h"

namespace {
FILE *gDwarfLogFile;
const char kDwarfLogPath[] = "/tmp/d2.out";
}

void DwarfLog(const char *format, ...)
{
    if (!DwarfDumpSwitch)
        return;
    if (!gDwarfLogFile)
        gDwarfLogFile = fopen(kDwarfLogPath, "w");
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
