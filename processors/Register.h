// Register: one register of a processor with its alias chain, and
// RegisterValue, a register paired with a value.
#pragma once

#include <cstdint>

#include "foundation/String.h"
#include "foundation/TypedValue.h"

// Register flag bits (set by the processor's InitRegisters).
enum RegisterFlags : uint32_t {
    kRegStackPointer = 0x1,
    kRegFramePointer = 0x2,
    kRegProgramCounter = 0x4,
    kRegFloat = 0x8,
    kRegFlags = 0x10,
    // A write of it clears the rest of the register containing it (the
    // 32-bit registers of x86_64): it then holds the whole value.
    kRegZeroExtends = 0x20,
};

// One register. A register that a larger one contains names it as its
// alias ("al" -> "ax" -> "eax"); the data flow treats every register of a
// chain as the register at its end.
class Register {
public:
    // Longest alias chain followed; deeper (or cyclic) chains of a broken
    // table end there.
    static const int kMaxAliasDepth = 16;

    Register() = default;
    Register(const char *name, uint16_t width) : name(name), width(width) {}
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    // The end of the alias chain: the register that no other contains.
    Register *Root()
    {
        Register *r = this;
        for (int i = 0; i < kMaxAliasDepth && r->alias; ++i)
            r = r->alias;
        return r;
    }

    String name;
    int32_t kind = 0;          // 2 integer, 3 floating point (type kinds); 0 until set
    uint16_t width = 0;        // bits
    uint16_t bitOffset = 0;    // position inside the alias, from its most significant end
    int32_t number = 0;        // index in the processor's register list
    Register *alias = nullptr; // the larger register containing this one
    uint64_t mask = 0;         // 1 << (number % 64)
    uint32_t flags = 0;        // RegisterFlags
};

// A register with a value; made only by Processor::GetRegisters.
class RegisterValue {
public:
    explicit RegisterValue(Register *reg) : reg(reg) {}

    Register *reg = nullptr;
    TypedValue value;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
};
