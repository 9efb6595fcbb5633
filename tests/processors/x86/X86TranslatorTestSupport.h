// Helpers of the x86 translator tests: hex bytes, the two registry
// processors, and one translation with its pools printed compactly as
// "op/value/mask(a,b,c)" per micro-instruction, joined by "; ".
#pragma once

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/PoolAllocator.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ircore/TempCounter.h"
#include "processors/ProcessorRegistry.h"
#include "processors/TranslationPools.h"
#include "processors/x86/X86Processor.h"
#include "tests/support/MicroCodePrinter.h"

namespace x86test {

inline X86Processor &Cpu(bool is64)
{
    return *static_cast<X86Processor *>(is64 ? GetX86_64Processor() : GetX86Processor());
}

// "83 c0 10" -> bytes.
inline std::vector<uint8_t> Hex(const char *text)
{
    std::vector<uint8_t> out;
    int nibbles = 0;
    unsigned byte = 0;
    for (const char *p = text; *p; ++p) {
        int v = -1;
        if (*p >= '0' && *p <= '9')
            v = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            v = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            v = *p - 'A' + 10;
        if (v < 0)
            continue;
        byte = (byte << 4) | static_cast<unsigned>(v);
        if (++nibbles % 2 == 0) {
            out.push_back(static_cast<uint8_t>(byte));
            byte = 0;
        }
    }
    return out;
}

// Micro-instructions as "op/value/mask(a,b,c)", "{k}" after the op when a
// compare kind is set. Locations: register by name, constant in decimal
// (hex from 256 on), temporary "tN" counted from the first of the
// translation, named place 'name'; a memory place as "[...]:size".
inline MicroCodePrinter Printer(X86Processor &cpu)
{
    MicroCodeStyle style = MicroCodeStyle::Numbered(&cpu);
    style.memorySizeAfter = true;
    style.showCompareKind = true;
    return MicroCodePrinter(style);
}

inline std::string Show(X86Processor &cpu, const Location *loc, int tempBase)
{
    return Printer(cpu).LocationText(loc, tempBase);
}

// Pools and record of one translation.
struct Translation {
    TranslationPools pools{"test.x86.nodes", "test.x86.locs"};
    PoolAllocator &nodes = pools.nodes;
    PoolAllocator &locs = pools.locs;
    InsnCode code;
    X86Processor &cpu;
    int tempBase = 0;
    bool answer = false;

    explicit Translation(bool is64, uint64_t address = 0x401000) : cpu(Cpu(is64))
    {
        code.address = Address(address);
        cpu.nodePool = &nodes;
        cpu.locPool = &locs;
        tempBase = gTempCounter;
    }
    ~Translation() { Release(); }

    // Translates the bytes (given exactly, so that reading past them shows).
    void Run(const std::vector<uint8_t> &bytes)
    {
        Release();
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
        if (!bytes.empty())
            memcpy(exact.get(), bytes.data(), bytes.size());
        tempBase = gTempCounter;
        answer = cpu.GenerateCode(code, exact.get(), static_cast<uint16_t>(bytes.size()), &nodes, &locs);
    }
    // Translates a text as the decoder would give it.
    bool RunText(const char *text, int length = 2)
    {
        Release();
        Instruction insn;
        insn.address = code.address;
        insn.mode = cpu.is64 ? 64 : 32;
        snprintf(insn.text, sizeof insn.text, "%s", text);
        insn.SplitOperands();
        code.length = length;
        tempBase = gTempCounter;
        return cpu.TranslateInsn(code, insn);
    }

    // "op/value/mask(a,b,c)" per micro-instruction ("{k}" after the op
    // when a compare kind is set), joined by "; ".
    std::string Text() const
    {
        return Printer(cpu).CodeText(code, tempBase);
    }

    // Drops the record's micro-code (its records stay in the pools).
    void Release() { code.items.RemoveAll(); }
};

} // namespace x86test
