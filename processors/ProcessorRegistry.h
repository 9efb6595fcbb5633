// The processors the workspace registers, in registry order, and the
// exact-name lookup over a processor list.
#pragma once

#include "foundation/GrowableArray.h"

class Processor;

// The static processors (function-local statics, so that they exist
// whenever they are first asked for, whatever order static constructors
// run in) and the two MIPS processors, which are made once, on the first
// call, and kept in a global. Each answers none while its processor is not
// built.
Processor *GetX86_64Processor();
Processor *GetX86Processor();
Processor *CreateMIPSProcessor();
Processor *CreateMIPSLEProcessor();
Processor *GetPPCProcessor();
Processor *GetM68kProcessor();
Processor *GetSparcProcessor();
Processor *GetARMProcessor();

// A function that gives one registered processor (none when not built).
typedef Processor *(*ProcessorMaker)();

// Number of registered processors.
const int kRegisteredProcessorCount = 8;

// The makers in registry order: x86_64, x86, MIPS, MIPSLE, PowerPC, m68k,
// Sparc, ARM.
extern const ProcessorMaker kProcessorMakers[kRegisteredProcessorCount];
// The names of the registered processors, in the same order.
extern const char *const kProcessorNames[kRegisteredProcessorCount];

// Appends every processor that exists, in registry order (the workspace
// registers these). Call it once: the MIPS makers make their processors
// on the first call only.
void AppendRegisteredProcessors(GrowableArray<Processor *> &list);

// The first processor of the list, in list order, whose name equals `name`
// exactly (case-sensitive); processors without a name text and null
// entries are passed over. None when no name matches.
Processor *FindProcessorByName(const GrowableArray<Processor *> &list, const char *name);
