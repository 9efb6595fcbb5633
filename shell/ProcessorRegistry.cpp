// The built-in processors of the workspace's processor registry, in their
// fixed order: x86_64, x86, MIPS, MIPSLE, PowerPC, m68k, Sparc, ARM. The
// makers come from the processors; one whose processor is not in this
// build answers none and is passed over.
#include "shell/ProcessorRegistry.h"

#include "processors/Processor.h"
#include "processors/ProcessorRegistry.h"
#include "shell/Workspace.h"

void RegisterBuiltinProcessors(Workspace &workspace)
{
    for (ProcessorMaker make : kProcessorMakers)
        if (make)
            if (Processor *processor = make())
                workspace.AddProcessor(processor);
}

const char *ProcessorNameText(const Processor *processor)
{
    return processor ? processor->name.Buffer() : nullptr;
}
