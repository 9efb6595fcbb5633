// Fuzz target: the DWARF-2 reader run on the input as an ELF file, with the
// dump log on (written into the fuzzer's scratch directory), entering what
// it builds into an ELF reader's symbol table, whose types are then
// resolved. The reader ends a read it cannot satisfy by throwing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "binfile/ELFFile.h"
#include "binfile/dwarf/DwarfLog.h"
#include "binfile/dwarf/DwarfMain.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SilenceStandardOutput();
    static const std::string logPath = fuzz::TempFile::Directory() + "/dwarf.log";
    DwarfLogSetPath(logPath.c_str());
    fuzz::TempFile input(data, size, "input.elf");
    ELFFile file(input.Path());
    file.Open();
    file.CreateSections();
    file.SortSections();
    try {
        DwarfCurrentFile = &file;
        DwarfDumpSwitch = true;
        const char *const argv[3] = {"zavdwarf", "-a", input.Path()};
        DwarfMain(3, argv);
        file.symbols.ResolveTypes();
    } catch (...) {
    }
    DwarfCurrentFile = nullptr;
    DwarfDumpSwitch = false;
    return 0;
}
