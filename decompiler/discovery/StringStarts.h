// StringStarts: where the strings of a file start that an instruction's
// number may name: a string of more than a given count of characters
// (tab, line feed, carriage return and printable ASCII) ended by a 0
// within the file bytes of the section that holds the address, in a
// readable, writable or executable section with file bytes.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "decompiler/discovery/DataSpans.h"

class BinaryFile;
class Section;

class StringStarts {
public:
    // Strings of more than `longerThan` characters of the file.
    StringStarts(BinaryFile &file, int longerThan);

    // Whether such a string starts at the address. Each section's bytes
    // are read once, when a number first falls into it; a bit per byte is
    // kept.
    bool At(uint64_t address);

private:
    // The bits of the section, made on first use.
    const std::vector<uint64_t> &BitsOf(const Section *section);

    // The answer for a number without looking it up again: the same
    // numbers (stack offsets, the addresses of common data) come back
    // over and over. Direct-mapped by a hash of the number.
    struct Answer {
        uint64_t number = 0;
        uint8_t state = 0; // 0 none kept, 1 no string, 2 a string
    };
    static constexpr int kAnswerBits = 12;
    bool Find(uint64_t address);

    BinaryFile &file_;
    int longerThan_;
    DataSpans spans_;
    std::unordered_map<const Section *, std::vector<uint64_t>> bits_;
    // The two sections numbers fell into last (code and data alternate).
    const Section *lastSection_[2] = {};
    const std::vector<uint64_t> *lastBits_[2] = {};
    std::vector<Answer> answers_;
};
