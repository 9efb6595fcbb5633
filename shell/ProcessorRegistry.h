// The built-in processors the workspace registers, in their fixed order,
// and the one question the workspace asks of a processor: its name.
#pragma once

class Processor;
class Workspace;

// Registers the built-in processors with the workspace in the order
// x86_64, x86, MIPS, MIPSLE, PowerPC, m68k, Sparc, ARM. The two MIPS
// processors are made here; the others are static objects of their
// processor code. A processor whose code is not in this build is skipped.
void RegisterBuiltinProcessors(Workspace &workspace);

// The processor's name text, or none when it has no name text.
const char *ProcessorNameText(const Processor *processor);
