// Fuzz target: an executable file opened through format detection and
// analysed by the workspace's project as "open" does (sections, library
// names, file map with its symbols, imports, exports and debug information,
// then the whole-file analysis), every dump of its format run over it,
// every type it defined printed, and every procedure the analysis found
// decompiled at level 9 and printed, as "decompile" does. A procedure whose
// decompilation throws is what "decompile" reports as an exception line,
// not a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>

#include "binfile/BinaryFile.h"
#include "binfile/ELFFile.h"
#include "binfile/ElfDump.h"
#include "binfile/FormatDetection.h"
#include "binfile/MacFile.h"
#include "binfile/PeDump.h"
#include "binfile/Type.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "decompiler/ProcList.h"
#include "foundation/String.h"
#include "fuzz/FuzzSupport.h"
#include "processors/Processor.h"
#include "processors/UnknownCPU.h"
#include "shell/Project.h"
#include "shell/Workspace.h"

namespace {

// Every procedure of the file with an address, decompiled, printed and
// freed one after another.
void DecompileEvery(BinaryFile *file, fuzz::NullStream &out)
{
    const ProcList *procs = ProcList::ForFile(file->symbols);
    for (int i = 0; i < procs->Count(); ++i) {
        Proc *proc = procs->At(i);
        if (!proc || proc->Entry().IsZero())
            continue;
        String text;
        try {
            proc->Decompile(file, 9);
            PrepareOutput(*proc, proc->Analysis());
            proc->Print(text);
        } catch (...) {
        }
        proc->FreeAnalysis();
        out.length += text.Length();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SilenceStandardOutput();
    fuzz::TempFile input(data, size);
    Project &project = *gWorkspace.project;
    project.Clear();
    BinaryFile *opened = OpenBinaryFile(input.Path(), &project);
    if (!opened)
        return 0;
    // The processor the file names, else one of its own, as "open" gives
    // it; the project owns the file from here on.
    opened->processor = gWorkspace.FindProcessor(opened->GetCpuName());
    if (!opened->processor) {
        UnknownCPU *unknown = new UnknownCPU;
        project.fileProcessors.Append(unknown);
        opened->processor = unknown;
    }
    opened->processor->SetFileByteOrder(opened->bigEndian != 0);
    project.AnalyzeFile(opened);
    BinaryFile *file = project.MainFile();
    if (file != opened) { // the analysis let go of it
        project.Clear();
        return 0;
    }

    fuzz::NullStream out;
    for (const char *arguments : {"-h", "-e", "-i", "-r", "-b", "-d", "-f", "-c", "-t", "-s"})
        RunPeDump(arguments, file, &out);
    for (const char *arguments : {"-h", "-y", "-t", "-ty", "-s", "-r", "-ys"})
        RunElfDump(arguments, file, &out);
    // The symbol dump before and after the header dump that loads it.
    for (const char *arguments : {"-t", "-h", "-t"})
        RunMacDump(arguments, file, out);
    if (auto *elf = dynamic_cast<ELFFile *>(file)) {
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
                RunElfDump(arguments, file, &out);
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

    DecompileEvery(file, out);
    project.Clear();
    return 0;
}
