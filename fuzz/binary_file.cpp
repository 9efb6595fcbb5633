// Fuzz target: an executable file opened through format detection as
// "open" does (sections, library names, file map with its symbols, imports,
// exports and debug information), every dump of its format run over it, and
// every type it defined printed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>

#include "binfile/BinaryFile.h"
#include "binfile/ELFFile.h"
#include "binfile/ElfDump.h"
#include "binfile/FormatDetection.h"
#include "binfile/MacFile.h"
#include "binfile/PeDump.h"
#include "binfile/Type.h"
#include "foundation/String.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SilenceStandardOutput();
    fuzz::TempFile input(data, size);
    std::unique_ptr<BinaryFile> file(OpenBinaryFile(input.Path(), nullptr));
    if (!file)
        return 0;
    file->CreateSections();
    file->SortSections();
    file->LoadLibraryNames();
    file->BuildFileMap();

    fuzz::NullStream out;
    for (const char *arguments : {"-h", "-e", "-i", "-r", "-b", "-d", "-f", "-c", "-t", "-s"})
        RunPeDump(arguments, file.get(), &out);
    for (const char *arguments : {"-h", "-y", "-t", "-ty", "-s", "-r", "-ys"})
        RunElfDump(arguments, file.get(), &out);
    // The symbol dump before and after the header dump that loads it.
    for (const char *arguments : {"-t", "-h", "-t"})
        RunMacDump(arguments, file.get(), out);
    if (auto *elf = dynamic_cast<ELFFile *>(file.get())) {
        std::set<uint64_t> offsets;
        for (const ElfSectionHeader &sh : elf->SectionHeaders())
            offsets.insert(sh.sh_offset);
        int runs = 0;
        for (uint64_t offset : offsets) {
            if (++runs > 64)
                break;
            char arguments[40];
            for (const char *option : {"-t", "-s", "-r"}) {
                std::snprintf(arguments, sizeof arguments, "%s %llx", option,
                              static_cast<unsigned long long>(offset));
                RunElfDump(arguments, file.get(), &out);
            }
        }
    }

    String text;
    const GrowableArray<Type *> &types = file->symbols.types;
    for (int i = 0; i < types.Count(); ++i) {
        Type::Print(types.At(i), text, false, false);
        Type::Print(types.At(i), text, true, true);
        out.length += text.Length();
    }
    return 0;
}
