// Stand-in maker while this processor is not in the build: it answers
// none, so the workspace passes over it. The processor's own source file
// defines the maker when the processor is built, and this file goes.
#include "processors/ProcessorRegistry.h"

Processor *CreateMIPSProcessor() { return nullptr; }
