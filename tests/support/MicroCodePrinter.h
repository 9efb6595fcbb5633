// Compact text of translated micro-code for the processor tests.
//
// Two layouts: numbered, "op/value/mask(a,b,c)" per micro-instruction, and
// named, "add/32!15 r3,r1,0x10" (op name, value, flags mask when set,
// operands); both join the micro-instructions with "; " and leave out the
// operands after the last one given. Absolute addresses read "@0x10004". How locations read (register names,
// constants, sizes, memory) is set per processor in the style.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "ircore/InsnCode.h"

class Location;
class Processor;
struct MicroInstruction;

// How the printer writes locations and micro-instructions.
struct MicroCodeStyle {
    // A size is written as ":N" after a location when it differs from the
    // usual one of its kind; kSizeNotShown leaves it out always.
    static constexpr int kSizeNotShown = -1;

    // Register names: this function, else the processor's register ("?"
    // when it has none by that number), else "rN".
    std::function<std::string(int reg)> registerName;
    Processor *processor = nullptr;

    const char *constantPrefix = ""; // "#" before constants
    uint64_t hexFrom = 256;          // magnitudes from here on in hexadecimal
    bool negativeHex = true;         // false: negative constants always decimal
    bool quoteNames = false;         // named places as 'name'
    int registerUsualSize = kSizeNotShown;
    int otherUsualSize = kSizeNotShown;  // of constants, temporaries and names
    bool memorySizeAfter = false;        // memory as "[x]:size" rather than "[x]"

    bool named = false;             // named layout ("add/32!15 a,b") or numbered
    bool showCompareKind = false;   // "{k}" after the op when set

    // "op/value/mask(a,b,c)" with register names from the processor,
    // constants in decimal below 256, names quoted.
    static MicroCodeStyle Numbered(Processor *processor);
    // "name/value!mask a,b,c" with register names from the function,
    // constants in decimal up to 9, names as they are.
    static MicroCodeStyle Named(std::function<std::string(int reg)> registerName);
};

// Writes micro-code in a style; temporaries are counted from tempBase
// ("t1" is the temporary tempBase + 1).
class MicroCodePrinter {
public:
    explicit MicroCodePrinter(MicroCodeStyle style) : style_(std::move(style)) {}

    std::string LocationText(const Location *loc, int64_t tempBase) const;
    std::string MicroText(const MicroInstruction &m, int64_t tempBase) const;
    std::string CodeText(const InsnCode &code, int64_t tempBase) const;

    // The name of a micro-instruction op in the named layout ("?" unknown).
    static const char *OpName(uint32_t op);

private:
    MicroCodeStyle style_;
};

