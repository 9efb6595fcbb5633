// GlibcCompiler: the compiler model of programs started by the GNU C
// library's start-up code (_start), which hands the address of main to
// __libc_start_main. Recognising that code at the entry point finds main in
// a program without symbols.
#pragma once

#include "foundation/Address.h"
#include "processors/CompilerInfo.h"

class Processor;

// The instruction sets whose start-up code the model reads.
enum class GlibcStartup {
    kX86,     // i386: main is the last word pushed before the call
    kX86_64,  // main in rdi
    kArm,     // main in r0 (ARM state)
    kMips,    // main in a0
    kPowerPC, // r8 points at the start-up addresses: main is the second
    kM68k,    // main is the last long word pushed before the call
    kSparc,   // main in o0
};

// The model: labels main as a procedure entry when the entry point holds
// the start-up code. It finds no procedures by prologue.
class GlibcCompiler : public CompilerInfo {
public:
    GlibcCompiler(const char *name, Processor *cpu, GlibcStartup startup)
        : CompilerInfo(name), cpu_(cpu), startup_(startup)
    {}

    // Reads the start-up code at the entry; when it passes the address of
    // code to __libc_start_main as main, that address becomes a procedure
    // entry (a label named "main" where no symbol is; the symbols already
    // there keep their names). True when the start-up was recognised.
    bool AnalyzeEntry(Address entry, BinaryFile *file) override;
    // The address the start-up code at the entry passes on as main, read
    // without changing anything; false when the code is not the start-up.
    bool FindMain(Address entry, BinaryFile *file, Address &main) const;

private:
    Processor *cpu_;       // decodes the instruction lengths and transfers
    GlibcStartup startup_; // which start-up code to expect
};
