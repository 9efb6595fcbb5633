// Fuzz target: a settings file read and looked up as the programs do
// (sections, keys, numbers, nested section selection).
#include <cstddef>
#include <cstdint>

#include "foundation/IniFile.h"
#include "foundation/String.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::TempFile input(data, size, "input.ini");
    IniFile ini;
    if (!ini.Read(input.Path()))
        return 0;
    String value;
    int32_t number = 0;
    for (const char *section : {"Debug", "Settings", "", "[", "a"}) {
        if (!ini.FindSection(section))
            continue;
        for (const char *key : {"level", "trace", "", "=", "dumpD2", "a"}) {
            ini.GetString(key, value);
            ini.GetInt(key, number);
        }
    }
    for (int i = 0; i < IniFile::kMaxDepth + 2; ++i)
        ini.PushSection(i % 2 ? "a" : "Debug");
    ini.GetInt("a", number);
    for (int i = 0; i < IniFile::kMaxDepth + 2; ++i)
        ini.PopSection();
    ini.GetString("level", value);
    return 0;
}
