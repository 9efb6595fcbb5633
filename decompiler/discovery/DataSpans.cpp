// DataSpans: the section extents a number may lie in.
#include "decompiler/discovery/DataSpans.h"

#include <algorithm>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"

DataSpans::DataSpans(const BinaryFile &file)
{
    // The sections and the file-map regions (an address is looked up
    // among the regions first).
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    // Skips null sections, sections with none of the read, write or execute flags, and zero-fill
    // sections, since those hold no file bytes. The end saturates rather than wrapping: a start of
    // 0xFFFFFFFFFFFFF000 with size 0x2000 ends at UINT64_MAX.
    auto add = [&spans](const Section *section) {
        if (!section || !(section->flags & (kSectRead | kSectWrite | kSectExecute)) ||
            (section->flags & kSectZeroFill))
            return;
        const uint64_t start = section->start.Value();
        const uint64_t size = section->size;
        spans.emplace_back(start, size > UINT64_MAX - start ? UINT64_MAX : start + size);
    };
    for (int i = 0; i < file.SectionCount(); ++i)
        add(file.SectionAt(i));
    for (int i = 0; i < file.fileMap.Count(); ++i)
        add(file.fileMap.At(i));
    std::sort(spans.begin(), spans.end());
    // After sorting by start, a span that starts at or before the last kept end joins it. For
    // example, [0x1000,0x2000) and [0x2000,0x3000) become [0x1000,0x3000).
    for (const auto &span : spans) {
        if (!spans_.empty() && span.first <= spans_.back().second)
            spans_.back().second = std::max(spans_.back().second, span.second);
        else
            spans_.push_back(span);
    }
}

bool DataSpans::MayHold(uint64_t value) const
{
    // The span just before the first one starting past the value is the only one that can hold it.
    // A saturated end also admits UINT64_MAX itself. With no spans, nothing is held.
    auto after = std::upper_bound(spans_.begin(), spans_.end(), value,
                                  [](uint64_t v, const std::pair<uint64_t, uint64_t> &span) { return v < span.first; });
    return after != spans_.begin() && (value < (after - 1)->second || (after - 1)->second == UINT64_MAX);
}
