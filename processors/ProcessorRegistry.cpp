// The registry order of the processors and the exact-name lookup.
#include "processors/ProcessorRegistry.h"

#include <cstring>

#include "processors/Processor.h"

const ProcessorMaker kProcessorMakers[kRegisteredProcessorCount] = {
    GetX86_64Processor, GetX86Processor, CreateMIPSProcessor, CreateMIPSLEProcessor,
    GetPPCProcessor,    GetM68kProcessor, GetSparcProcessor,  GetARMProcessor,
};

const char *const kProcessorNames[kRegisteredProcessorCount] = {
    "x86_64", "x86", "MIPS", "MIPSLE", "PowerPC", "m68k", "Sparc", "ARM",
};

void AppendRegisteredProcessors(GrowableArray<Processor *> &list)
{
    for (ProcessorMaker make : kProcessorMakers)
        if (Processor *processor = make())
            list.Append(processor);
}

Processor *FindProcessorByName(const GrowableArray<Processor *> &list, const char *name)
{
    if (!name)
        return nullptr;
    // A SPARC V8+ file (what 32-bit SPARC compilers make by default) holds
    // 32-bit SPARC code: the SPARC processor reads it.
    if (std::strcmp(name, "Sparc32Plus") == 0)
        name = "Sparc";
    for (Processor *processor : list)
        if (processor && processor->name.Buffer() && processor->name == name)
            return processor;
    return nullptr;
}
