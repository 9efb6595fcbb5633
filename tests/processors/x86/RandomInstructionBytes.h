// Random byte strings shaped like instructions, for comparing a shortcut
// with the decoder over many cases.
#pragma once

#include <cstddef>
#include <cstdint>

// A fixed-seed generator: the same strings at every run.
class RandomInstructionBytes {
public:
    explicit RandomInstructionBytes(uint32_t seed) : seed_(seed) {}

    // Fills `n` bytes: random, with a REX byte or a prefix in front now and
    // then, and opcodes of either map.
    void Fill(uint8_t *bytes, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            bytes[i] = Next();
        size_t at = 0;
        const uint8_t lead = Next();
        if (lead < 64)
            bytes[at++] = static_cast<uint8_t>(0x40 | (lead & 0x0F));
        else if (lead < 72)
            bytes[at++] = static_cast<uint8_t>("\x66\x67\xF0\xF2\xF3\x2E\x64\x0F"[lead - 64]);
        if (Next() < 96 && at < n)
            bytes[at++] = 0x0F;
    }

private:
    uint8_t Next()
    {
        seed_ = seed_ * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed_ >> 16);
    }

    uint32_t seed_;
};
