// The registers a procedure returns its result in: the processor's integer
// result register and, where it has one, its floating-point result
// register, each as its widest alias.
#pragma once

class Function;
class Processor;

// The widest alias of the integer result register; -1 when the processor
// names no result register.
int IntegerResultRoot(Processor &cpu);

// The widest alias of the floating-point result register (x86_64's xmm0,
// the x87's fp0, m68k's fp0, PowerPC's f1, SPARC's f0); -1 when the
// processor has none in its register list.
int FloatResultRoot(Processor &cpu);

// The register that holds the other word of an 8-byte result whose first
// register is `first` (i386's edx with eax; the register after it
// elsewhere: PowerPC's r4 with r3, m68k's d1 with d0, SPARC's o1 with o0);
// -1 on a processor whose registers hold 8 bytes.
int ResultPairSecond(Processor &cpu, int first);

// The register a call of the declared function leaves its integer result
// in: the result register `reg`, or the wider register holding it when
// the declared result is that wide (x86_64's rax for a pointer or a long,
// where the result register is eax). A declared pointer is as wide as the
// processor's addresses.
int DeclaredResultRegister(Processor &cpu, int reg, const Function *declared);
