// Statistics: the counters of one decompilation (register and temporary
// nodes, statements, labels, gotos, blocks, nodes, assembly nodes, casts,
// declarations without a type) and the report that ends a decompiled
// program file.
#pragma once

#include <cstdint>

class TStream;

class Statistics {
public:
    Statistics() = default;

    // Every counter 0.
    void Clear() { *this = Statistics(); }
    // Adds the other record's counters, one by one (wrapping, never trapping).
    void Add(const Statistics &other);
    // "// Statistics:\n", one right-aligned line per counter and "\n".
    void Print(TStream &out) const;

    int32_t registerNodes = 0;
    int32_t tempNodes = 0;
    int32_t statements = 0;
    int32_t labels = 0;       // also counted by printing label statements
    int32_t gotos = 0;
    int32_t blocks = 0;
    int32_t nodes = 0;
    int32_t asmNodes = 0;
    int32_t casts = 0;
    int32_t unknownTypes = 0; // declarations whose type is missing
};

// Adds 1 to a counter, wrapping instead of overflowing.
inline void CountOne(int32_t &counter)
{
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}
