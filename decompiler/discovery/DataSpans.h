// DataSpans: the extents of a file's sections that may hold strings and
// other data an instruction can name, joined where they touch or overlap,
// for a quick answer to a number far from all of them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class BinaryFile;

class DataSpans {
public:
    DataSpans() = default;
    // The sections and the file-map regions of the file that are readable,
    // writable or executable and hold file bytes.
    explicit DataSpans(const BinaryFile &file);

    // Whether the value may lie in one of the sections.
    bool MayHold(uint64_t value) const;

private:
    std::vector<std::pair<uint64_t, uint64_t>> spans_; // start, end (saturated)
};
