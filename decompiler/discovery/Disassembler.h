// Disassembler: the lines of the disassembly listing for one instruction:
// its comment and symbol lines, the source lines that map to it, its label
// with the addresses that branch to it, and the instruction line itself
// with a hypertext link on every address it names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Address.h"
#include "foundation/GrowableArray.h"

class BinaryFile;
class CodeWalker;
class TStream;

// What the listing reads of the project beyond the listed file: every
// loaded file (their line tables give the source lines) and the code walker
// of the main file (labels and cross references).
struct DisasmSources {
    const GrowableArray<BinaryFile *> *files = nullptr; // none: no source lines
    const CodeWalker *walker = nullptr;                  // none: no label lines
};

// The columns and extra lines of a listing.
struct DisasmSwitches {
    bool offsets = true;    // " %08X: " file offset
    bool addresses = true;  // " %s: " target address
    bool bytes = true;      // the instruction bytes, padded to the longest instruction
    bool source = true;     // source lines from the line tables
    bool microcode = false; // the instruction's intermediate code instead of its text
};

// A listing generator; it keeps nothing between calls.
class Disassembler {
public:
    Disassembler() = default;
    virtual ~Disassembler() = default;

    // Lists the instruction at the file offset, appending at most
    // `linesLeft` lines to `out`. `address` gets the address of the offset;
    // `length` the instruction's length (at least 1, on every path);
    // `lastSourceLine` the number of the last source line shown (-1 at the
    // start of a page). `options` is carried into every "dis" link.
    // Answers the number of lines written minus one (the lines before the
    // instruction line); on the two failures ("Offset not mapped to a
    // section.", "No max instruction length. Is Cpu defined?") 1.
    int Disassemble(BinaryFile *file, const DisasmSources &sources, uint32_t offset, Address &address,
                    int linesLeft, TStream &out, int &length, int &lastSourceLine, const char *options,
                    const DisasmSwitches &switches);
};

// Copies `text` into `target` with every "@" doubled, a tab as a blank,
// bytes 32 to 126 as they are and every other byte as "."; the target is
// NUL-terminated and must hold 2 * strlen(text) + 1 bytes. Answers the
// number of characters written; a null text writes nothing and answers 0.
int MakePrintable(char *target, const char *text);
