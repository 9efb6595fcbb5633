// Makers of the processors that are not built yet: each answers none, so
// the workspace passes over it. A processor's own source file takes over
// its maker when the processor is built; its line here goes then.
#include "processors/ProcessorRegistry.h"

Processor *GetX86_64Processor() { return nullptr; }
Processor *GetX86Processor() { return nullptr; }
Processor *CreateMIPSProcessor() { return nullptr; }
Processor *CreateMIPSLEProcessor() { return nullptr; }
Processor *GetPPCProcessor() { return nullptr; }
Processor *GetM68kProcessor() { return nullptr; }
Processor *GetSparcProcessor() { return nullptr; }
Processor *GetARMProcessor() { return nullptr; }
