// The built-in processors of the workspace's processor registry.
//
// Each row names a processor and the function that gives it. A row whose
// function is empty stands for a processor whose processor object is not
// in this build yet (the decoders exist, the Processor interface over them
// does not); it is skipped until its function is filled in:
//   x86_64  GetX86_64Processor      static object
//   x86     GetX86Processor         static object
//   MIPS    CreateMIPSProcessor     made here, once
//   MIPSLE  CreateMIPSLEProcessor   made here, once
//   PowerPC GetPPCProcessor         static object
//   m68k    GetM68kProcessor        static object
//   Sparc   GetSparcProcessor       static object
//   ARM     GetARMProcessor         static object
#include "shell/ProcessorRegistry.h"

#include "shell/Workspace.h"

namespace {

// One processor of the registry: its name and where it comes from.
struct BuiltinProcessor {
    const char *name;
    Processor *(*get)(); // none while the processor is not in this build
};

const BuiltinProcessor kBuiltinProcessors[] = {
    {"x86_64", nullptr},
    {"x86", nullptr},
    {"MIPS", nullptr},
    {"MIPSLE", nullptr},
    {"PowerPC", nullptr},
    {"m68k", nullptr},
    {"Sparc", nullptr},
    {"ARM", nullptr},
};

} // namespace

void RegisterBuiltinProcessors(Workspace &workspace)
{
    for (const BuiltinProcessor &row : kBuiltinProcessors)
        if (row.get)
            if (Processor *processor = row.get())
                workspace.AddProcessor(processor);
}

// No processor object carries a name in this build; when the Processor
// class arrives this reads its name text.
const char *ProcessorNameText(const Processor *) { return nullptr; }
